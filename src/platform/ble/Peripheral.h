// A remote peripheral as one central sees it: its identity, name and link state, the GATT
// operations (discovery, read, write with or without response, notifications) and the
// delegate that receives their results. Each peripheral belongs to the central that found
// or retrieved it; its callbacks arrive on that central's queue. Operations may be called
// from any thread; without a link they do nothing.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/Characteristic.h"
#include "platform/ble/Types.h"
#include "platform/ble/Uuid.h"
#include "platform/text/Bytes.h"

namespace platform::ble {

class CentralManager;
class Peripheral;

// Delegate selectors that share their first keyword are named by their first two.
// Every method is optional.
class PeripheralDelegate {
  public:
    virtual ~PeripheralDelegate() = default;

    virtual void peripheralDidDiscoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                               const std::optional<Error>& error) {}
    virtual void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<Peripheral>& peripheral,
                                                                const std::shared_ptr<Service>& service,
                                                                const std::optional<Error>& error) {}
    // A read answered or a notification arrived; the value is the characteristic's value().
    virtual void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<Peripheral>& peripheral,
                                                           const std::shared_ptr<Characteristic>& characteristic,
                                                           const std::optional<Error>& error) {}
    // The confirmation of a write with response.
    virtual void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<Peripheral>& peripheral,
                                                          const std::shared_ptr<Characteristic>& characteristic,
                                                          const std::optional<Error>& error) {}
    virtual void peripheralDidUpdateNotificationStateForCharacteristic(
        const std::shared_ptr<Peripheral>& peripheral, const std::shared_ptr<Characteristic>& characteristic,
        const std::optional<Error>& error) {}
};

class Peripheral : public std::enable_shared_from_this<Peripheral> {
  public:
    Peripheral(Uuid identifier, std::string legacyUuid, std::weak_ptr<CentralManager> central);

    // The identifier, stable for this device on this phone; UUIDString() is its
    // upper-case canonical text.
    const Uuid& identifier() const { return identifier_; }
    // The older identifier's text form: empty, or a text that ends in the 36-character UUID.
    // A peripheral that had none gets one once it has been linked.
    std::string UUID() const;
    std::optional<std::string> name() const;
    void setName(std::optional<std::string> name);
    PeripheralState state() const;
    // "<identifier> (<name>)", for log lines.
    std::string description() const;

    std::shared_ptr<PeripheralDelegate> delegate() const;
    void setDelegate(std::weak_ptr<PeripheralDelegate> delegate);

    // The services discovered since the link came up.
    std::vector<std::shared_ptr<Service>> services() const;

    // Nothing for all services.
    void discoverServices(std::optional<std::vector<Uuid>> serviceUUIDs);
    void discoverCharacteristics(std::optional<std::vector<Uuid>> characteristicUUIDs,
                                 const std::shared_ptr<Service>& service);
    void readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic);
    // A write with response is confirmed through peripheralDidWriteValueForCharacteristic;
    // one without response is not.
    void writeValue(Bytes data, const std::shared_ptr<Characteristic>& characteristic, WriteType type);
    void setNotifyValue(bool enabled, const std::shared_ptr<Characteristic>& characteristic);
    // The longest value one write of `type` carries on this link: 512 bytes with response,
    // the link's MTU less 3 without (20 until the link says otherwise).
    std::size_t maximumWriteValueLength(WriteType type) const;

  private:
    friend class Radio;
    friend class SimulatedRadio;
    friend class CentralManager;
    void setState(PeripheralState state);
    void setUUID(std::string legacyUuid);
    std::shared_ptr<Service> addService(const Uuid& uuid);
    std::shared_ptr<Characteristic> findCharacteristic(const Uuid& uuid) const;
    void clearServices();

    const Uuid identifier_;
    const std::weak_ptr<CentralManager> central_;
    mutable std::mutex mutex_;
    std::string legacyUuid_;
    std::optional<std::string> name_;
    PeripheralState state_ = PeripheralState::disconnected;
    std::weak_ptr<PeripheralDelegate> delegate_;
    std::vector<std::shared_ptr<Service>> services_;
    std::size_t maximumWithoutResponse_ = 20;
};

}  // namespace platform::ble
