// A private D-Bus bus for tests: a dbus-daemon of its own on a socket in a fresh temporary
// folder, ended with the object. Stand-in services join it: our own (in process) or
// python3-dbusmock's templates (a child process each, or started by the bus when first called). A plain client plays
// any other program on the bus.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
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
    // Ends the mocks started so far, those the bus started among them.
    void stopMocks();
    // Has the bus start the template as `busName`'s service the first time a client calls it (a
    // service file of the bus's own), as a desktop's services are started on demand. False (and
    // error()) when the bus did not take the file.
    bool activatableTemplate(const std::string& name, const std::string& busName, const std::string& parameters);

    // Whether `busName` has an owner on this bus right now.
    bool hasOwner(const std::string& busName);
    // The unique name of `busName`'s owner; empty when it has none.
    std::string owner(const std::string& busName);
    // Ends the daemon: every connection breaks, as when the machine's bus goes away.
    void stopDaemon();

  private:
    bool makeActivatable(const std::string& busName, const std::vector<std::string>& args);
    bool spawnMock(std::vector<std::string> args, const std::string& busName);

    std::string folder_;
    std::string address_;
    std::string error_;
    pid_t daemon_ = -1;
    std::vector<pid_t> mocks_;
};

// A client of the bus that owns no name: what any program on the machine may send. Its messages
// reach the bus in the order they are sent.
class Client {
  public:
    explicit Client(const std::string& address);
    std::string uniqueName() const { return connection_->getUniqueName(); }
    // Emits `interface`.`member` from `path` with the arguments `fill` writes: to every client
    // whose rules match, or to `destination` alone.
    void signal(const std::string& path, const std::string& interface, const std::string& member,
                const std::function<void(sdbus::Signal&)>& fill, const std::string& destination = "");
    // Sends the signal as any program could, to every client whose rules match and to each other
    // client alone, and returns once every other client has taken it in (has answered a ping
    // sent after it).
    void spoof(const std::string& path, const std::string& interface, const std::string& member,
               const std::function<void(sdbus::Signal&)>& fill);
    // Returns once every other client has handled what reached it before (has answered a ping).
    void settle() { ping(others()); }
    // The unique names of the other clients on the bus.
    std::vector<std::string> others();
    // Calls a method and waits for its reply.
    template <typename... Args>
    void call(const std::string& destination, const std::string& path, const std::string& interface,
              const std::string& method, const Args&... args) {
        auto proxy = sdbus::createProxy(*connection_, destination, path);
        proxy->callMethod(method).onInterface(interface).withArguments(args...);
    }

  private:
    void ping(const std::vector<std::string>& clients);

    std::unique_ptr<sdbus::IConnection> connection_;
};

}  // namespace platform::dbus::testing
