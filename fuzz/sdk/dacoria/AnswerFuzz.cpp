// Notification values from the reader into the driver: answer reassembly, the dispatcher,
// the TLV reader and the card dictionary and records. Input: a control byte (bit 0: the next
// read only fetches the card number; bit 1: the next device-information answer is a plain
// query), a byte giving the notification size (1 to 64), then the bytes the reader sends.
// Before each answer the driver has a frame waiting, so answers take the main path.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "sdk/dacoria/DCAPDU.h"
#include "sdk/dacoria/DCAnswerReassembler.h"
#include "sdk/dacoria/DCCommon.h"

namespace {

// Takes every report; the card dictionary is read through to its end.
class Listener : public dacoria::DCAPDUDelegete {
  public:
    std::size_t seen = 0;
    void onFindBluetoothDevice(const dacoria::PeripheralRef&) override {}
    void onDidConnectBluetoothDevice(const dacoria::PeripheralRef&) override {}
    void onDisconnectBluetoothDevice(const dacoria::PeripheralRef&) override {}
    void onDidGetDeviceKsn(const dacoria::Dictionary&) override {}
    void DCEMVReturnDeviceInfo(const dacoria::Dictionary& d) override { seen += d.size(); }
    void onDetectCard() override {}
    void onDCEMVCardData(const dacoria::Dictionary& d) override {
        for (const auto& [k, v] : d) seen += k.size() + v.size();
    }
    void onDidOnlyReturnCardNumber(const std::string& n) override { seen += n.size(); }
    void onEncryptPinBlock(const std::string& b) override { seen += b.size(); }
    void onReturnICNumberFromTrack(const std::string&) override {}
    void onDidGetMac(const std::string&) override {}
    void onDidCancelCard() override {}
    void onOpenCardReader(const dacoria::Dictionary& d) override { seen += d.size(); }
    void onAfterOpenCardReader() override {}
    void onIfReadCard() override {}
    void onResponse(std::int32_t, std::int32_t) override {}
    void returnElectric(const std::string& r) override { seen += r.size(); }
    void dontStarBluetooth() override {}
    void onWaitingForCard() override {}
    void onDidLoadMainKey(bool) override {}
    void onDidUpdateKey(bool) override {}
};

struct Driver {
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<dacoria::DCAPDU> apdu = dacoria::DCAPDU::create();
    Driver() {
        platform::log::setMinimumLevel(platform::log::Level::error);  // a frame without a reader is refused loudly
        platform::RunLoop::bindMainThread();
        apdu->setDelegate(listener);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Driver driver;
    if (size < 2) return 0;
    auto& apdu = *driver.apdu;
    if (data[0] & 1) apdu.onlyReadCardNumber();
    if (data[0] & 2) apdu.OnlyReadDeviceInfo();
    const std::size_t piece = data[1] % 64 + 1;
    platform::ByteView stream(data + 2, size - 2);

    (void)dacoria::DCCommon::ResolveTLV(stream);
    dacoria::DCAnswerReassembler reassembler([&](platform::ByteView payload) {
        apdu.IfReadCard();  // a frame waits for this answer
        apdu.onReceiveCommandResult(static_cast<std::int32_t>(payload.size()), payload);
    });
    for (std::size_t at = 0; at < stream.size(); at += piece)
        reassembler.receive(stream.subspan(at, std::min(piece, stream.size() - at)));
    // Also straight to the dispatcher, as a payload.
    apdu.IfReadCard();
    apdu.onReceiveCommandResult(static_cast<std::int32_t>(stream.size()), stream);
    apdu.clearReadState();
    platform::RunLoop::main().drain();
    return 0;
}
