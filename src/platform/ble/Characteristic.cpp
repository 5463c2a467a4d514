// Discovered services and characteristics.
#include "platform/ble/Characteristic.h"

namespace platform::ble {

Bytes Characteristic::value() const {
    std::lock_guard lock(mutex_);
    // A copy is made under the lock, so a reader on another thread never sees a value half
    // replaced.
    return value_;
}

bool Characteristic::isNotifying() const {
    std::lock_guard lock(mutex_);
    return notifying_;
}

void Characteristic::setValue(Bytes value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
}

void Characteristic::setNotifying(bool notifying) {
    std::lock_guard lock(mutex_);
    notifying_ = notifying;
}

std::vector<std::shared_ptr<Characteristic>> Service::characteristics() const {
    std::lock_guard lock(mutex_);
    // A snapshot: characteristics added after this call do not show in the returned vector.
    return characteristics_;
}

std::shared_ptr<Characteristic> Service::add(const std::shared_ptr<Service>& self, Uuid uuid, std::uint8_t properties) {
    std::lock_guard lock(mutex_);
    // A UUID already present returns the existing object, and the properties given on this later
    // call are ignored.
    for (const auto& c : characteristics_)
        if (c->UUID() == uuid) return c;
    // Service does not derive from enable_shared_from_this, so the caller passes its own
    // shared_ptr for the characteristic's weak back-reference.
    characteristics_.push_back(std::make_shared<Characteristic>(uuid, properties, self));
    return characteristics_.back();
}

std::shared_ptr<Characteristic> Service::find(const Uuid& uuid) const {
    std::lock_guard lock(mutex_);
    for (const auto& c : characteristics_)
        if (c->UUID() == uuid) return c;
    return nullptr;
}

}  // namespace platform::ble
