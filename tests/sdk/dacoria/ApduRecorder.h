// Records every report of the command layer as a line of text ("error 2 7", "waiting", ...).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sdk/dacoria/DCAPDUDelegete.h"

namespace dacoria::test {

// Turns each delegate callback of the command layer into one short text in `events`, so a test can
// compare a whole sequence of reports with a single vector. Callbacks that carry a dictionary
// flatten it through joined into comma-separated key=value pairs, in the dictionary's own
// iteration order. The card data and the card-reader kind are also kept whole in lastCard and
// lastKind, so fields can be checked one by one. count tallies exact matches of one text, and
// tests clear events between phases to see only new reports.
inline std::string joined(const Dictionary& d) {
    std::string out;
    for (const auto& [k, v] : d) out += (out.empty() ? "" : ",") + k + "=" + v;
    return out;
}

// Every override only appends to events or stores its argument and calls nothing back, so the
// order in events is the order of the delegate calls.
class ApduRecorder : public DCAPDUDelegete {
  public:
    std::vector<std::string> events;
    // Replaced on each onDCEMVCardData, so it holds only the latest read.
    Dictionary lastCard;
    Dictionary lastKind;

    // Matches whole texts only, so counting "error 2 7" does not count "error 2 70".
    int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }

    // A peripheral with no advertised name is recorded as "found " with a trailing space.
    void onFindBluetoothDevice(const PeripheralRef& p) override { events.push_back("found " + p->name().value_or("")); }
    void onDidConnectBluetoothDevice(const PeripheralRef&) override { events.push_back("connected"); }
    void onDisconnectBluetoothDevice(const PeripheralRef&) override { events.push_back("disconnected"); }
    void onDidGetDeviceKsn(const Dictionary&) override { events.push_back("ksn"); }
    void DCEMVReturnDeviceInfo(const Dictionary& d) override { events.push_back("info " + joined(d)); }
    void onDetectCard() override { events.push_back("detect"); }
    void onDCEMVCardData(const Dictionary& d) override {
        lastCard = d;
        events.push_back("card");
    }
    void onDidOnlyReturnCardNumber(const std::string& n) override { events.push_back("number " + n); }
    void onEncryptPinBlock(const std::string& b) override { events.push_back("pin " + b); }
    void onReturnICNumberFromTrack(const std::string& n) override { events.push_back("icnumber " + n); }
    void onDidGetMac(const std::string& m) override { events.push_back("mac " + m); }
    void onDidCancelCard() override { events.push_back("cancelled"); }
    void onOpenCardReader(const Dictionary& d) override {
        lastKind = d;
        events.push_back("kind " + joined(d));
    }
    void onAfterOpenCardReader() override { events.push_back("open"); }
    void onIfReadCard() override { events.push_back("ifread"); }
    // Both numbers are printed in decimal, e.g. onResponse(5, 5) gives "error 5 5".
    void onResponse(std::int32_t code, std::int32_t detail) override {
        events.push_back("error " + std::to_string(code) + " " + std::to_string(detail));
    }
    void returnElectric(const std::string& r) override { events.push_back("battery " + r); }
    void dontStarBluetooth() override { events.push_back("off"); }
    void onWaitingForCard() override { events.push_back("waiting"); }
    void onDidLoadMainKey(bool ok) override { events.push_back(std::string("mainkey ") + (ok ? "yes" : "no")); }
    void onDidUpdateKey(bool ok) override { events.push_back(std::string("workkey ") + (ok ? "yes" : "no")); }
};

}  // namespace dacoria::test
