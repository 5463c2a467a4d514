#include "BleReaderDemo.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Redact.h"
#include "sdk/itavo/CommunicationCallBack.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/ItavoCommunicationManagerBase.h"
#include "sdk/itavo/Transactioninfo.h"
#include "sim/readers/itavo_ble/ItavoBleReader.h"

namespace mpos {
namespace {

// The reader the merchant has bound (its serial number is its advertised name).
constexpr const char* kBoundSerial = "KT0000000001";

class DemoListener : public itavo::CommunicationCallBack, public itavo::DeviceSearchListener {
  public:
    void discoverBLeDevice(const std::map<std::string, std::string>& device) override {
        std::lock_guard lock(mutex);
        const auto key = device.find("mainKey");
        if (key == device.end()) return;
        const auto name = device.find(key->second);
        if (name != device.end() && name->second == kBoundSerial) identifier = key->second;
    }
    void discoverComplete() override { searchEnded = true; }
    void onWaitingForCardSwipe() override { waiting = true; }
    void onDecodeCompleted(const std::string&, const std::string& ksn, const std::string& tracks, int, int, int,
                           const std::string&, const std::string& cardNumber, const std::string&,
                           const std::string& expiry, const std::string&, const std::string&, const std::string&,
                           int cardType, const std::string& serial, const std::string& emv,
                           const std::string&) override {
        std::lock_guard lock(mutex);
        card = cardNumber;
        this->expiry = expiry;
        this->ksn = ksn;
        ic = cardType == 1;
        sequence = serial;
        trackBytes = static_cast<int>(tracks.size() / 2);
        emvBytes = static_cast<int>(emv.size() / 2);
        read = true;
    }
    void onTimeout() override { failed = true; }
    void onError(int code, const std::string&) override {
        if (code != 0) failed = true;
    }
    void closeOk() override { closed = true; }

    std::atomic<bool> searchEnded{false}, waiting{false}, read{false}, failed{false}, closed{false};
    std::mutex mutex;
    std::string identifier, card, expiry, ksn, sequence;
    bool ic = false;
    int trackBytes = 0, emvBytes = 0;
};

}  // namespace

int runBleReaderDemo(std::ostream& out) {
    out << "== card reader over BLE: an emulated \"" << kBoundSerial << "\" reader advertises on the simulated radio\n";
    platform::RunLoop::bindMainThread();
    auto radio = platform::ble::SimulatedRadio::current();
    sim::itavo::ItavoBleReader::Options options;
    options.name = kBoundSerial;
    options.fragments = {1, 2, 3, 20, 45};
    auto reader = sim::itavo::ItavoBleReader::create(options);
    sim::itavo::ScriptedCard card;
    card.ic = true;
    reader->insertCard(card);
    radio->add(reader);

    // As the BLE reader adapter starts: the session (which waits for the central), logging on,
    // this application's reader kind, itself as listener, a 15-second search.
    itavo::ItavoCommunicationManagerBase& session = itavo::ItavoCommunicationManagerBase::getInstance();
    auto listener = std::make_shared<DemoListener>();
    session.setDebug(1);
    session.setDeviceKind(6);
    session.setCommunication(listener);
    session.searchDevices(listener, 15000);
    platform::RunLimits limits;
    limits.realLimit = std::chrono::seconds(20);
    auto identifier = [&] {
        std::lock_guard lock(listener->mutex);
        return listener->identifier;
    };
    if (!platform::runMainUntil([&] { return !identifier().empty() || listener->searchEnded; }, limits) ||
        identifier().empty()) {
        out << "   the bound reader was not found\n";
        radio->remove(reader);
        return 1;
    }
    out << "-> searchDevices (15,000 ms)\n<- discoverBLeDevice: " << kBoundSerial << ", identifier " << identifier()
        << "\n";

    const int opened = session.openDevice(identifier(), listener, 15000);
    if (opened != 0) {
        out << "   the link did not open\n";
        radio->remove(reader);
        return 1;
    }
    out << "-> openDevice (15,000 ms)\n<- link up\n";

    const std::size_t piecesBefore = reader->pieces().size();
    session.stat_EmvSwiper(1, 1, 1, 1, itavo::hexToBytes("83030000"), itavo::hexToBytes("0102030405060708"),
                           itavo::hexToBytes("303030303030303130303030"),
                           itavo::hexToBytes("000102030405060708090a0b0c0d0e0f"), 30, itavo::Transactioninfo());
    if (!platform::runMainUntil([&] { return listener->read || listener->failed; }, limits) || !listener->read) {
        out << "   the card was not read\n";
        session.closeDevice();
        radio->remove(reader);
        return 1;
    }
    {
        std::lock_guard lock(listener->mutex);
        out << "-> stat_EmvSwiper (02 A0) in " << reader->pieces().size() - piecesBefore
            << " pieces of at most 45 bytes; the reader waits for a card" << (listener->waiting ? " (reported)" : "")
            << "\n<- onDecodeCompleted: " << (listener->ic ? "IC card " : "card ")
            << platform::log::maskCardNumber(listener->card) << ", expiry " << listener->expiry.substr(0, 2) << "/"
            << listener->expiry.substr(2) << ", sequence " << listener->sequence << ", KSN " << listener->ksn << ", "
            << listener->trackBytes << " bytes of encrypted track data, " << listener->emvBytes
            << " bytes of field 55\n";
    }
    session.closeDevice();
    out << "-> closeDevice\n<- " << (listener->closed ? "closeOk" : "no closeOk") << "\n";
    session.setDebug(0);
    radio->remove(reader);
    return listener->closed ? 0 : 1;
}

}  // namespace mpos
