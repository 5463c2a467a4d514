#include "ReaderDemo.h"

#include <atomic>
#include <mutex>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Redact.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"

namespace mpos {
namespace {

class DemoListener : public itavo::SwiperStateChangedListener {
  public:
    void onDevicePlugged() override { plugged = true; }
    void onDeviceKind(int k) override { kind = k; }
    void onWaitingForCardSwipe() override { waiting = true; }
    void onDecodeCompleted(const std::string&, const std::string& ksn, const std::string& tracks, int, int t2, int,
                           const std::string&, const std::string& cardNumber, const std::string&,
                           const std::string& expiry, const std::string&, const std::string&, const std::string&, int,
                           const std::string&, const std::string&, const std::string&) override {
        std::lock_guard lock(mutex);
        card = cardNumber;
        this->expiry = expiry;
        this->ksn = ksn;
        trackBytes = static_cast<int>(tracks.size() / 2);
        track2 = t2;
        read = true;
    }
    void dataArrive(itavo::SwiperResult*, int status) override {
        if (status < 0) failed = true;
    }
    std::atomic<bool> plugged{false}, waiting{false}, read{false}, failed{false};
    std::atomic<int> kind{-1};
    std::mutex mutex;
    std::string card, expiry, ksn;
    int trackBytes = 0, track2 = 0;
};

}  // namespace

int runReaderDemo(std::ostream& out) {
    out << "== card reader: an emulated Itavo reader is plugged into the simulated audio jack\n";
    platform::RunLoop::bindMainThread();
    auto jack = platform::audio::SimulatedJack::shared();
    platform::audio::installBackend(jack);
    sim::itavo::ItavoAudioReader::Options options;
    const auto key = itavo::f2f_mackey8();
    std::copy(key.begin(), key.end(), options.macKey.begin());
    auto reader = std::make_shared<sim::itavo::ItavoAudioReader>(options);
    jack->plug(reader);

    itavo::vcom& session = itavo::vcom::getInstance();
    auto listener = std::make_shared<DemoListener>();
    session.setEventListener(listener);
    session.open();
    session.setCommmunicatinMode(2);
    out << "   route \"" << platform::audio::AudioSession::shared().routeName() << "\", headset "
        << (session.hasHeadset() ? "present" : "missing") << "\n";

    platform::RunLimits limits;
    limits.realLimit = std::chrono::seconds(20);
    session.StopRec();
    session.getTerminalType();
    session.StartRec();
    if (!platform::runMainUntil([&] { return listener->kind >= 0 || listener->failed; }, limits) ||
        listener->kind < 0) {
        out << "   the reader did not answer getTerminalType\n";
        return 1;
    }
    out << "-> getTerminalType (09 1B, 4 kbaud audio)\n<- onDeviceKind: " << listener->kind << "\n";

    platform::runMainFor(std::chrono::milliseconds(300), std::chrono::milliseconds(400));
    session.StopRec();
    session.startDetector(0, itavo::hexToBytes("0102030405060708"), {}, 20);
    session.StartRec();
    if (!platform::runMainUntil([&] { return listener->read || listener->failed; }, limits) || !listener->read) {
        out << "   the card was not read\n";
        return 1;
    }
    std::lock_guard lock(listener->mutex);
    out << "-> startDetector (02 03): the reader waits for a swipe" << (listener->waiting ? " (reported)" : "")
        << "\n<- onDecodeCompleted: card " << platform::log::maskCardNumber(listener->card) << ", expiry "
        << listener->expiry.substr(0, 2) << "/" << listener->expiry.substr(2) << ", KSN " << listener->ksn << ", "
        << listener->trackBytes << " bytes of encrypted track data\n";
    session.StopRec();
    session.close();
    session.setEventListener(nullptr);
    jack->unplug();
    return 0;
}

}  // namespace mpos
