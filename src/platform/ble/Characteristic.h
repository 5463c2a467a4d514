// A service and a characteristic of a peripheral, as the central has discovered them. The
// radio fills them in on the central's callback queue, just before it tells the delegate.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ble/Uuid.h"
#include "platform/text/Bytes.h"

namespace platform::ble {

class Peripheral;
class Service;
class Radio;
class SimulatedRadio;

class Characteristic {
  public:
    const Uuid& UUID() const { return uuid_; }
    // CharacteristicProperties bits.
    std::uint8_t properties() const { return properties_; }
    // The value last read or notified; empty before any.
    Bytes value() const;
    bool isNotifying() const;
    std::shared_ptr<Service> service() const { return service_.lock(); }

    Characteristic(Uuid uuid, std::uint8_t properties, std::weak_ptr<Service> service)
        : uuid_(uuid), properties_(properties), service_(std::move(service)) {}

  private:
    friend class Radio;
    friend class SimulatedRadio;
    void setValue(Bytes value);
    void setNotifying(bool notifying);

    const Uuid uuid_;
    const std::uint8_t properties_;
    const std::weak_ptr<Service> service_;
    mutable std::mutex mutex_;
    Bytes value_;
    bool notifying_ = false;
};

class Service {
  public:
    const Uuid& UUID() const { return uuid_; }
    // The characteristics discovered so far, in the order of discovery.
    std::vector<std::shared_ptr<Characteristic>> characteristics() const;
    std::shared_ptr<Peripheral> peripheral() const { return peripheral_.lock(); }

    Service(Uuid uuid, std::weak_ptr<Peripheral> peripheral) : uuid_(uuid), peripheral_(std::move(peripheral)) {}

  private:
    friend class Radio;
    friend class SimulatedRadio;
    friend class Peripheral;
    // The characteristic with `uuid`, added when it is new.
    std::shared_ptr<Characteristic> add(const std::shared_ptr<Service>& self, Uuid uuid, std::uint8_t properties);
    std::shared_ptr<Characteristic> find(const Uuid& uuid) const;

    const Uuid uuid_;
    const std::weak_ptr<Peripheral> peripheral_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Characteristic>> characteristics_;
};

}  // namespace platform::ble
