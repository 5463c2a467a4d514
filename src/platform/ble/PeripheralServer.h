// The device side of the simulated radio: an emulated peripheral with its identity, its
// advertisement and a GATT database, and the hooks through which it serves one central's
// link. Reader emulators derive from it. The hooks run on the radio's thread; the actions
// (notify, disconnect, completeWrite) may be called from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/Types.h"
#include "platform/ble/Uuid.h"
#include "platform/core/Clock.h"
#include "platform/text/Bytes.h"

namespace platform::ble {

class SimulatedRadio;

struct CharacteristicSpec {
    Uuid uuid;
    std::uint8_t properties = 0;  // CharacteristicProperties bits
    Bytes value;                  // what a read answers unless onRead says otherwise
};

struct ServiceSpec {
    Uuid uuid;
    std::vector<CharacteristicSpec> characteristics;
};

// How the device answers a write with response.
struct WriteReply {
    enum class Kind { answered, later };
    Kind kind = Kind::answered;
    std::optional<Error> error;

    static WriteReply ok() { return {}; }
    static WriteReply failed(Error error) { return {Kind::answered, std::move(error)}; }
    // The confirmation follows when the device calls completeWrite().
    static WriteReply deferred() { return {Kind::later, std::nullopt}; }
};

struct ReadReply {
    Bytes value;
    std::optional<Error> error;
};

class PeripheralServer : public std::enable_shared_from_this<PeripheralServer> {
  public:
    // `name` none: the device advertises without a name.
    PeripheralServer(Uuid identifier, std::optional<std::string> name, std::vector<ServiceSpec> services);
    virtual ~PeripheralServer() = default;
    PeripheralServer(const PeripheralServer&) = delete;
    PeripheralServer& operator=(const PeripheralServer&) = delete;

    const Uuid& identifier() const { return identifier_; }
    const std::vector<ServiceSpec>& services() const { return services_; }

    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name);
    // The older identifier text a central shows for this device (default: the identifier's
    // canonical text; empty for a device never connected on older phones, until its first link).
    std::string legacyUuid() const;
    void setLegacyUuid(std::string text);
    bool advertising() const { return advertising_.load(); }
    void setAdvertising(bool advertising) { advertising_.store(advertising); }
    int rssi() const { return rssi_.load(); }
    void setRssi(int rssi) { rssi_.store(rssi); }
    // Time from a connection request to the link (default none).
    Duration connectDelay() const;
    void setConnectDelay(Duration delay);

    // True while a central holds a link to this device.
    bool connected() const { return connected_.load(); }

    // Sends `value` on `characteristic` to the linked central, when it has switched
    // notifications on there; otherwise the value is lost.
    void notify(const Uuid& characteristic, Bytes value);
    // Ends the link from the device's side; the central sees the error of `code`.
    void disconnect(int code = kDisconnectPeripheralDisconnected);
    // Confirms the oldest write answered with WriteReply::deferred().
    void completeWrite(std::optional<Error> error = std::nullopt);

  protected:
    // A central asks for a link; false refuses it (the central sees a failed connection).
    virtual bool onConnect() { return true; }
    // The link ended, for any reason.
    virtual void onDisconnect() {}
    virtual WriteReply onWrite(const Uuid& characteristic, ByteView data, WriteType type) { return WriteReply::ok(); }
    virtual ReadReply onRead(const Uuid& characteristic);
    // An error refuses the change.
    virtual std::optional<Error> onSubscribe(const Uuid& characteristic, bool enabled) { return std::nullopt; }

  private:
    friend class SimulatedRadio;
    std::shared_ptr<SimulatedRadio> radio() const;

    const Uuid identifier_;
    const std::vector<ServiceSpec> services_;
    mutable std::mutex mutex_;
    std::optional<std::string> name_;
    std::string legacyUuid_;
    Duration connectDelay_{0};
    std::weak_ptr<SimulatedRadio> radio_;  // set by SimulatedRadio::add
    std::atomic<bool> advertising_{true};
    std::atomic<int> rssi_{-60};
    std::atomic<bool> connected_{false};  // written on the radio's thread
};

}  // namespace platform::ble
