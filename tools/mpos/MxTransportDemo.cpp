#include "MxTransportDemo.h"

#include <string>

#include "DemoReader.h"

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/core/TestLoop.h"
#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/link/NVAudioPortConnector.h"
#include "sdk/mx/link/NVAudioPortHelper.h"
#include "sdk/mx/link/NVBlueToothV100Connection.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxBleReader.h"

namespace mpos {
namespace {

constexpr const char* kReaderId = "4D58A1E0-7C2B-4F15-9E36-0B8D5A2C71F4";

std::string hex(mx::ByteView bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Whether the reader has heard the phone acknowledge the last data frame it sent (the phone's
// acknowledgements are the six-byte frames of the link's type 11).
bool heardLastAcknowledgement(const sim::MxAudioReader& audio) {
    using Direction = sim::MxAudioReader::TraceEntry::Direction;
    const auto trace = audio.trace();
    for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
        if (it->frame.size() < 4 || it->frame[3] != 0x11) continue;
        if (it->direction == Direction::heard && it->frame.size() == 6) return true;
        if (it->direction == Direction::sent && it->frame.size() > 6) return false;
    }
    return false;
}

// Keeps the launch event the executor's launch listener hears (on the main loop).
class LaunchListener : public mx::NVDeviceEventListener {
  public:
    void onEvent(const mx::EventPtr& event) override {
        launch = std::dynamic_pointer_cast<mx::NVDeviceLaunchEvent>(event);
    }
    std::shared_ptr<mx::NVDeviceLaunchEvent> launch;
};

}  // namespace

int runMxAudioDemo(std::ostream& out) {
    out << "== MX-series reader on the simulated audio jack: power-on, launch, cancel-and-reset (1D08)\n";
    // The SDK's open gives the reader 3 s of clock time to answer the power-on, and the answer is
    // audio through the jack and the emulator's threads. The open blocks the main thread, so the
    // part runs on a virtual clock that follows the threads: it moves only while every thread is
    // idle or waits on it, and the time-outs hold however busy the machine is. The part's own
    // waits are for what it shows, with a minute of real time as a guard against a hang.
    FollowedPartClock followedTime;
    const auto limits = guardLimits();
    auto jack = platform::audio::SimulatedJack::shared();
    platform::audio::installBackend(jack);
    auto reader = sim::MxReaderEmulator::create();
    auto audio = sim::MxAudioReader::create(reader);
    jack->plug(audio);
    platform::runMainUntil(mx::NVAudioPortHelper::isDevicePresent, limits);
    out << "  reader present: " << (mx::NVAudioPortHelper::isDevicePresent() ? "yes" : "no") << "\n";

    auto launched = std::make_shared<LaunchListener>();
    auto executor = mx::NVDefaultDeviceExecutor::initWithConnector(
        std::make_shared<mx::NVAudioPortConnector>(std::make_shared<mx::NVMXPayloadSerializer>()),
        mx::NVAudioPortV100ConnParams(), nullptr, launched);
    if (!executor) {
        out << "  the reader did not answer the power-on\n";
        jack->unplug();
        return 1;
    }
    if (!platform::runMainUntil([&] { return launched->launch != nullptr; }, limits)) {
        out << "  the launch event did not reach its listener\n";
        executor->destroy();
        jack->unplug();
        return 1;
    }
    const auto& info = launched->launch->userInfo();
    if (auto it = info.find(mx::kNVDeviceLaunchDataInfo); it != info.end())
        out << "  " << launched->launch->eventName() << ": launch frame " << hex(it->second) << "\n";
    mx::ResponsePtr response = executor->invoke(std::make_shared<mx::NVCmdCancelAndReset>(), 10);
    const bool ok = response && response->isSuccess();
    if (ok && !platform::runMainUntil([&] { return heardLastAcknowledgement(*audio); }, limits))
        out << "  the reader did not hear the phone acknowledge its answer\n";
    for (const auto& e : audio->trace()) {
        if (e.direction == sim::MxAudioReader::TraceEntry::Direction::dropped) continue;
        const bool toReader = e.direction == sim::MxAudioReader::TraceEntry::Direction::heard;
        out << "  " << (toReader ? "phone -> reader  " : "reader -> phone  ") << hex(e.frame) << "\n";
    }
    out << "  answer: " << (ok ? "success" : "failure") << "\n";
    executor->destroy();
    jack->unplug();
    platform::runMainFor(std::chrono::milliseconds(100), limits.realLimit);
    return ok ? 0 : 1;
}

int runMxBleDemo(std::ostream& out) {
    out << "== MX-series reader on the simulated radio: cancel-and-reset (1D08) in 20-byte pieces\n";
    auto reader = sim::MxReaderEmulator::create();
    auto device = sim::MxBleReader::create(reader, platform::ble::Uuid::UUIDWithString(kReaderId));
    platform::ble::SimulatedRadio::current()->add(device);
    auto executor = mx::NVDefaultDeviceExecutor::initWithConnector(
        std::make_shared<mx::NVBlueToothConnector>(nullptr, std::make_shared<mx::NVMXPayloadSerializer>()),
        mx::NVBlueToothV100ConnParams(std::string(kReaderId)), nullptr);
    if (!executor) {
        out << "  no connection to the reader " << kReaderId << "\n";
        return 1;
    }
    out << "  connected to " << kReaderId << " (" << device->name().value_or("no name") << ")\n";
    mx::ResponsePtr response = executor->invoke(std::make_shared<mx::NVCmdCancelAndReset>(), 10);
    for (const auto& chunk : device->chunks()) out << "  phone -> reader  " << hex(chunk.data) << "\n";
    for (const auto& value : device->notified()) out << "  reader -> phone  " << hex(value) << "\n";
    const bool ok = response && response->isSuccess();
    out << "  answer: " << (ok ? "success" : "failure") << "\n";
    executor->destroy();
    platform::ble::SimulatedRadio::current()->remove(device);
    return ok ? 0 : 1;
}

}  // namespace mpos
