#include "DacoriaDemo.h"

#include <memory>
#include <set>
#include <string>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Redact.h"
#include "sdk/dacoria/DCardSwiperAPI.h"
#include "sim/readers/dacoria/DacoriaReader.h"

namespace mpos {
namespace {

class DemoListener : public dacoria::DCardSwiperAPIDelegate {
  public:
    dacoria::PeripheralRef found;
    bool connected = false;
    bool waiting = false;
    std::optional<dacoria::Dictionary> card;
    std::optional<int> error;

    void onFindBluetoothDevice(const dacoria::PeripheralRef& p) override {
        if (p->name() == sim::dacoria::DacoriaReader::kName) found = p;
    }
    void onDidConnectBluetoothDevice(const dacoria::PeripheralRef&) override { connected = true; }
    void onWaitingForCard() override { waiting = true; }
    void onDCEMVCardData(const dacoria::Dictionary& d) override { card = d; }
    void onDCEMVError(std::int32_t code, const std::optional<std::string>&) override { error = code; }
};

// A dictionary entry as the demo may show it: card numbers masked, tracks, chip data, the
// expiry and the PSAM number hidden behind their length.
std::string shown(const std::string& key, const std::string& value) {
    using platform::log::Sensitivity;
    static const std::set<std::string> hidden = {"encTrack",      "encTrack2",  "encTrackAll", "encICAll",
                                                 "emv55DataInfo", "expiryDate", "psamNo"};
    if (key == "cardNum" || key == "pan") return platform::log::maskCardNumber(value);
    if (hidden.count(key)) return platform::log::redact(value, Sensitivity::track);
    return value;
}

}  // namespace

int runDacoriaDemo(std::ostream& out) {
    auto reader = std::make_shared<sim::dacoria::DacoriaReader>();
    platform::ble::SimulatedRadio::current()->add(reader);
    auto listener = std::make_shared<DemoListener>();
    auto api = dacoria::DCardSwiperAPI::sharedDCEMV();
    api->setDelegate(listener);

    out << "== Dacoria BLE reader (emulated, on the simulated radio)\n";
    if (!platform::runMainUntil([&] { return listener->found != nullptr; })) {
        out << "  no reader found\n";
        return 1;
    }
    out << "  found " << listener->found->name().value_or("") << " (" << listener->found->identifier().UUIDString()
        << ")\n";
    api->connectBluetoothDevice(listener->found);
    if (!platform::runMainUntil([&] { return listener->connected || listener->error; }) || !listener->connected) {
        out << "  connection failed\n";
        return 1;
    }
    out << "  connected; swiping a card for 12.34 yuan\n";
    api->startPOS("DEMO0000000001", "000001", 12.34, 1);
    if (!platform::runMainUntil([&] { return listener->card || listener->error; }) || !listener->card) {
        out << "  card read failed" << (listener->error ? " with error " + std::to_string(*listener->error) : "")
            << "\n";
        return 1;
    }
    out << "  card dictionary:\n";
    for (const auto& [key, value] : *listener->card) out << "    " << key << ": " << shown(key, value) << "\n";
    api->disConnect();
    return 0;
}

}  // namespace mpos
