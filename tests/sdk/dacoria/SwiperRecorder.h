// Records what the driver tells its client, as lines of text, and whether each call came on
// the main thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "ApduRecorder.h"
#include "platform/core/RunLoop.h"
#include "sdk/dacoria/DCardSwiperAPIDelegate.h"

namespace dacoria::test {

// A test delegate that turns each callback into one line of text, and keeps the last card record
// and the last peripheral found for later steps.
class SwiperRecorder : public DCardSwiperAPIDelegate {
  public:
    // Kept in arrival order. Tests clear it between steps and compare whole lists or look for
    // exact lines.
    std::vector<std::string> events;
    Dictionary lastCard;
    // Tests pass this back to connect the reader.
    PeripheralRef lastFound;
    // Becomes false for good once any callback runs off the main thread.
    bool allOnMain = true;

    // Counts exact matches only, so "error 2 with a message" does not count as "error 2".
    int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
    bool has(const std::string& e) const { return count(e) > 0; }

    void dontStarBluetooth() override { add("off"); }
    void onFindBluetoothDevice(const PeripheralRef& p) override {
        lastFound = p;
        // A peripheral with no name is recorded as "found " with nothing after it.
        add("found " + p->name().value_or(""));
    }
    void onDidConnectBluetoothDevice(const PeripheralRef&) override { add("connected"); }
    void onDisconnectBluetoothDevice(const PeripheralRef&) override { add("disconnected"); }
    void onDetectCard() override { add("detect"); }
    void onWaitingForCard() override { add("waiting"); }
    void DCEMVReturnDeviceInfo(const Dictionary& d) override { add("info " + joined(d)); }
    void onDCEMVError(std::int32_t code, const std::optional<std::string>& message) override {
        // Only whether a message came is recorded, never its text.
        add("error " + std::to_string(code) + (message ? " with a message" : ""));
    }
    void onDCEMVPOSCancel() override { add("cancelled"); }
    void onDCEMVCardData(const Dictionary& d) override {
        lastCard = d;
        add("card");
    }
    void DCEMVBatteryLow(std::int32_t level) override { add("battery " + std::to_string(level)); }
    void onDCCardNumber(const std::string& n) override { add("number " + n); }
    void onDidLoadMainKey(bool ok) override { add(std::string("mainkey ") + (ok ? "yes" : "no")); }
    void onDidUpdateKey(bool ok) override { add(std::string("workkey ") + (ok ? "yes" : "no")); }
    void onEncryptPinBlock(const std::string& b) override { add("pin " + b); }
    void onDidGetDeviceKsn(const Dictionary&) override { add("ksn"); }
    void onDidGetMac(const std::string& m) override { add("mac " + m); }

  private:
    void add(std::string e) {
        // The thread is checked on every callback before the line is stored.
        if (!platform::RunLoop::isMainThread()) allOnMain = false;
        events.push_back(std::move(e));
    }
};

}  // namespace dacoria::test
