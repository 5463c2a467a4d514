// A private D-Bus bus for tests: a dbus-daemon of its own on a socket in a fresh temporary
// folder, ended with the object. Stand-in services join it: our own (in process) or
// python3-dbusmock's templates (a child process each).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dbus/Bus.h"

namespace platform::dbus::testing {

class PrivateBus {
  public:
    // Starts the daemon; address() is empty when it could not be started (error() says why).
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    const std::string& error() const { return error_; }
    // Settings that point a backend at this bus.
    BusSettings settings() const { return {BusKind::system, address_}; }

    // Starts `/usr/bin/python3 -m dbusmock --template <name> [-p <json parameters>]` on this bus and
    // waits until `busName` is owned. False (and error()) when it did not come up.
    bool startTemplate(const std::string& name, const std::string& busName, const std::string& parameters = "");
    // Starts `/usr/bin/python3 -m dbusmock <busName> <path> <interface>` (a bare mock object to fill
    // through its AddMethod/AddProperties calls) and waits until `busName` is owned.
    bool startMock(const std::string& busName, const std::string& path, const std::string& interface);
    // Ends the mocks started so far.
    void stopMocks();

    // Whether `busName` has an owner on this bus right now.
    bool hasOwner(const std::string& busName);

  private:
    bool spawnMock(std::vector<std::string> args, const std::string& busName);

    std::string folder_;
    std::string address_;
    std::string error_;
    pid_t daemon_ = -1;
    std::vector<pid_t> mocks_;
};

}  // namespace platform::dbus::testing
