// A delegate of the central and its peripherals that records every callback as a line of
// text, and whether each ran where it should (the BLE tests of every radio share it).
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/CentralManager.h"
#include "platform/core/RunLoop.h"
#include "platform/text/Hex.h"

namespace platform::ble {

// Records each central and peripheral callback it receives as one short line of text, under a
// mutex so callbacks on any thread can append while the test thread reads. Every override funnels
// into add, which also runs the onExpectedThread predicate and lowers a flag the first time a
// callback runs elsewhere. Tests wait on these lines by exact text, so the formats are what they
// match: errorText gives an error's numeric code or "ok", a missing name prints as "-", and values
// print as hex. Discovered peripherals are also kept so a test can take the latest one and drive
// it further.
inline std::string errorText(const std::optional<Error>& error) { return error ? std::to_string(error->code) : "ok"; }

class Recorder : public CentralManagerDelegate, public PeripheralDelegate {
  public:
    // Checked on every recorded callback; it defaults to the main run loop thread, and a test that
    // hands the central a queue replaces it before any callback can arrive.
    std::function<bool()> onExpectedThread = [] { return RunLoop::isMainThread(); };

    void centralManagerDidUpdateState(CentralManager& central) override {
        add(std::string("state ") + managerStateName(central.state()));
    }
    void centralManagerDidDiscoverPeripheral(CentralManager&, const std::shared_ptr<Peripheral>& peripheral,
                                             const AdvertisementData& adv, int rssi) override {
        {
            // The peripheral is stored before its line is added, so a test that has seen the
            // discover line and then calls lastFound gets this peripheral or a later one.
            std::lock_guard lock(mutex_);
            found_.push_back(peripheral);
        }
        // An unnamed advertisement prints as "discover - -60".
        add("discover " + adv.localName.value_or("-") + " " + std::to_string(rssi));
    }
    void centralManagerDidConnectPeripheral(CentralManager&, const std::shared_ptr<Peripheral>& p) override {
        add("connect " + p->name().value_or("-"));
    }
    void centralManagerDidFailToConnectPeripheral(CentralManager&, const std::shared_ptr<Peripheral>&,
                                                  const std::optional<Error>& error) override {
        add("fail " + errorText(error));
    }
    void centralManagerDidDisconnectPeripheral(CentralManager&, const std::shared_ptr<Peripheral>& p,
                                               const std::optional<Error>& error) override {
        // Unlike errorText, no error prints "none", so a cancel ("disconnect none") stays distinct
        // from a device reason code 0 ("disconnect 0").
        add("disconnect " + (error ? std::to_string(error->code) : std::string("none")));
    }
    void centralManagerDidRetrievePeripherals(CentralManager&,
                                              const std::vector<std::shared_ptr<Peripheral>>& list) override {
        add("retrieved " + std::to_string(list.size()));
    }
    void centralManagerDidRetrieveConnectedPeripherals(CentralManager&,
                                                       const std::vector<std::shared_ptr<Peripheral>>& list) override {
        add("connected " + std::to_string(list.size()));
    }
    void peripheralDidDiscoverServices(const std::shared_ptr<Peripheral>& p,
                                       const std::optional<Error>& error) override {
        // Prints how many services the peripheral holds in total, not how many this call found;
        // the error argument is not recorded.
        add("services " + std::to_string(p->services().size()));
    }
    void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<Peripheral>&,
                                                        const std::shared_ptr<Service>& service,
                                                        const std::optional<Error>&) override {
        // Lists every characteristic the service holds so far, so two separate discoveries end in
        // one line naming both.
        std::string line = "characteristics";
        for (const auto& c : service->characteristics()) {
            std::string uuid = c->UUID().UUIDString();
            // A short UUID string such as "2A27" is kept whole; a full one keeps characters 9 to
            // 12, so "49535343-8841-43F4-..." prints "8841".
            line += " " + (uuid.size() == 4 ? uuid : uuid.substr(9, 4));
        }
        add(line);
    }
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<Peripheral>&,
                                                   const std::shared_ptr<Characteristic>& c,
                                                   const std::optional<Error>& error) override {
        // On error only the code prints; otherwise the characteristic's current value, so bytes
        // 0xAB 0xCD give "value ABCD".
        add("value " + (error ? errorText(error) : text::toHex(c->value())));
    }
    void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<Peripheral>&,
                                                  const std::shared_ptr<Characteristic>&,
                                                  const std::optional<Error>& error) override {
        add("written " + errorText(error));
    }
    void peripheralDidUpdateNotificationStateForCharacteristic(const std::shared_ptr<Peripheral>&,
                                                               const std::shared_ptr<Characteristic>& c,
                                                               const std::optional<Error>& error) override {
        // Shows the characteristic's state after the callback, not the state asked for, so a
        // refused switch-off reads "notifying on" followed by the code.
        add(std::string("notifying ") + (c->isNotifying() ? "on " : "off ") + errorText(error));
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        // A copy taken under the lock, which callers can inspect while callbacks keep appending.
        return events_;
    }
    int count(const std::string& event) const {
        std::lock_guard lock(mutex_);
        // Only whole, exactly equal lines count.
        return static_cast<int>(std::count(events_.begin(), events_.end(), event));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        // Only the lines are cleared; found peripherals and the thread flag keep their values.
        events_.clear();
    }
    std::shared_ptr<Peripheral> lastFound() const {
        std::lock_guard lock(mutex_);
        return found_.empty() ? nullptr : found_.back();
    }
    // Once false it stays false; clear does not reset it.
    bool allOnExpectedThread() const { return onThread_; }

  private:
    void add(std::string event) {
        // The flag is only ever lowered, so a single callback off the expected thread is enough to
        // fail the check.
        if (!onExpectedThread()) onThread_ = false;
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::shared_ptr<Peripheral>> found_;
    // Atomic because callback threads write it and the test reads it without taking the mutex.
    std::atomic<bool> onThread_{true};
};

}  // namespace platform::ble
