// A scriptable peripheral for unit tests of BLE clients: it records what the central
// writes and switches, answers reads from set values, and lets the test hold write
// confirmations, refuse writes, connections or notification switches, and run a script
// for each write.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ble/PeripheralServer.h"

namespace platform::ble {

class FakePeripheral : public PeripheralServer {
  public:
    struct Write {
        Uuid characteristic;
        Bytes data;
        WriteType type;
    };
    struct Subscription {
        Uuid characteristic;
        bool enabled;
    };
    // Runs on the radio's thread for every write that reaches the device.
    using Script = std::function<void(FakePeripheral& self, const Uuid& characteristic, ByteView data)>;

    FakePeripheral(Uuid identifier, std::optional<std::string> name, std::vector<ServiceSpec> services);

    std::vector<Write> writes() const;
    std::vector<Subscription> subscriptions() const;
    int connects() const;
    int disconnects() const;
    void clearRecords();

    // false: writes with response wait for completeWrite() (default true).
    void setConfirmWrites(bool confirm);
    // The next write with response is answered with `error`.
    void failNextWrite(Error error);
    // Notification switches are refused with `error` while it is set.
    void refuseSubscriptions(std::optional<Error> error);
    void acceptConnections(bool accept);
    void setReadValue(const Uuid& characteristic, Bytes value);
    void setScript(Script script);

  protected:
    bool onConnect() override;
    void onDisconnect() override;
    WriteReply onWrite(const Uuid& characteristic, ByteView data, WriteType type) override;
    ReadReply onRead(const Uuid& characteristic) override;
    std::optional<Error> onSubscribe(const Uuid& characteristic, bool enabled) override;

  private:
    mutable std::mutex mutex_;
    std::vector<Write> writes_;
    std::vector<Subscription> subscriptions_;
    int connects_ = 0;
    int disconnects_ = 0;
    bool confirmWrites_ = true;
    bool acceptConnections_ = true;
    std::optional<Error> nextWriteError_;
    std::optional<Error> subscribeError_;
    std::map<Uuid, Bytes> readValues_;
    Script script_;
};

}  // namespace platform::ble
