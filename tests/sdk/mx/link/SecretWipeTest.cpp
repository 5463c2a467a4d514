// A PIN going out and a typed password coming in leave no copy behind in the transports: every
// block the audio link or the BLE transport lets go of while a frame passes is searched for the
// secret, in clear and (on the audio link) as the waveform that plays it.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/Clock.h"
#include "platform/core/TestLoop.h"
#include "platform/device/DeviceInfo.h"
#include "platform/store/Sandbox.h"
#include "sdk/mx/link/Crc8.h"
#include "sdk/mx/link/NVBluetoothSocket.h"
#include "sdk/mx/link/NVCentralManager.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/link/NVWaveData.h"
#include "sdk/mx/link/PolledRead.h"
#include "sdk/mx/model/Wipe.h"
#include "tests/sdk/mx/SecretResidue.h"
#include "tests/sdk/mx/link/AudioLinkFixtures.h"
#include "tests/sdk/mx/link/BareBleReader.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {
namespace {

using namespace std::chrono_literals;
namespace ble = platform::ble;

// Sixteen bytes that appear nowhere else.
const Bytes kSecret = {'p', 'i', 'n', ':', '2', '7', '1', '8', 0xE2, 0x81, 0x9B, 0x45, 0x90, 0x3C, 0x66, 0xD1};

// `size` bytes (no STX among them) with the secret at `at`.
Bytes carrying(std::size_t size, std::size_t at) {
    Bytes b(size, 0x41);
    std::copy(kSecret.begin(), kSecret.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

// `pad` filler bytes, then the first `n` bytes of the secret (the rest comes in a later piece).
Bytes secretHead(std::size_t pad, std::size_t n) {
    Bytes b(pad, 0x41);
    b.insert(b.end(), kSecret.begin(), kSecret.begin() + static_cast<std::ptrdiff_t>(n));
    return b;
}

// --- The audio link

Bytes audioFrame(std::uint8_t flags, const Bytes& payload) {
    Bytes f{0xA5, static_cast<std::uint8_t>(flags | ((payload.size() + 1) >> 8)),
            static_cast<std::uint8_t>(payload.size() + 1), 0x11};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(crc8Maxim(ByteView(f).subspan(1)));
    f.push_back(0x5A);
    return f;
}

// The secret as the modem plays it: its bits' cycles, least significant bit first.
Bytes modulatedSecret() {
    NVFSKAudioBitData bits;
    Bytes wave;
    for (std::uint8_t byte : kSecret)
        for (int i = 0; i < 8; ++i) {
            const Bytes& cycle = bits.fillAudioData((byte >> i) & 1);
            wave.insert(wave.end(), cycle.begin(), cycle.end());
        }
    return wave;
}

// An engine that plays nothing and keeps every waveform it is handed (its own copies, let go of
// by the test once the watch is over).
class HoldingCore : public IdleAudioCore {
  public:
    void sendCommand(Bytes waveform) override {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(waveform));
    }
    std::size_t waveforms() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    void wipeHeld() {
        std::lock_guard lock(mutex_);
        for (auto& wave : held_) wipeBytes(wave);
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Bytes> held_;
};

const Bytes kAck0 = hexBytes("A5 20 01 11 93 5A");
const Bytes kAck1 = hexBytes("A5 30 01 11 D9 5A");

struct AudioRig {
    AudioRig() {
        port->initialized();
        port->setListener(listener);
        port->start();
        platform::runMainFor(20ms);
    }
    // Waits until `n` waveforms in all have been handed to the engine.
    void played(std::size_t n) {
        ASSERT_TRUE(platform::runMainUntil([&] { return core->waveforms() >= n; }));
    }
    void complete() {
        port->onAudioSendCompleted();
        platform::runMainFor(20ms);
    }
    void receive(const Bytes& frame) {
        port->onReceivedMessage(frame);
        platform::runMainFor(20ms);
    }

    std::shared_ptr<HoldingCore> core = std::make_shared<HoldingCore>();
    std::shared_ptr<NVAudioPort> port = std::make_shared<NVAudioPort>(core);
    std::shared_ptr<LinkListener> listener = std::make_shared<LinkListener>();
};

TEST(SecretWipe, TheAudioLinkLeavesNoCopyOfAFrameItSentOrReceived) {
    ASSERT_TRUE(SecretResidue::available()) << "needs a sanitizer build";
    platform::RunLoop::bindMainThread();
    platform::ScopedClock scoped(std::make_shared<platform::VirtualClock>());

    // Every buffer of the test's that holds the secret is made before a watch and kept after it.
    const Bytes shortRequest = carrying(120, 50);
    const Bytes longRequest = carrying(600, 300);  // in the second of three segments
    const Bytes straddling = carrying(600, 242);   // across the first two segments
    const Bytes answer = audioFrame(0x10, carrying(40, 10));
    const Bytes answerHead = audioFrame(0x90, secretHead(22, 8));  // the secret runs on into the tail
    const Bytes answerTail = audioFrame(0x00, Bytes(kSecret.begin() + 8, kSecret.end()));
    const Bytes cutOff = audioFrame(0x90, carrying(30, 5));  // more would follow
    const Bytes readerFrame = audioFrame(0x00, {7});
    const Bytes modulated = modulatedSecret();
    const Bytes other = Bytes(10, 0x42);

    struct Case {
        const char* name;
        std::function<void(AudioRig&)> exchange;
    };
    const std::vector<Case> cases = {
        {"a request in one frame, answered with the secret",
         [&](AudioRig& r) {
             r.port->sendCommand(shortRequest);
             r.played(1);
             r.complete();
             r.receive(kAck0);
             r.receive(answer);
             r.played(2);
             r.complete();
         }},
        {"a request in three segments",
         [&](AudioRig& r) {
             r.port->sendCommand(longRequest);
             for (std::size_t i = 0; i < 3; ++i) {
                 r.played(i + 1);
                 r.complete();
                 r.receive(i % 2 == 0 ? kAck0 : kAck1);
             }
         }},
        {"a request whose secret spans two segments, stopped after the first",
         [&](AudioRig& r) {
             r.port->sendCommand(straddling);
             r.played(1);
             r.complete();
             r.receive(kAck0);
             r.played(2);
             r.port->stop();
         }},
        {"a request played again when unanswered",
         [&](AudioRig& r) {
             r.port->sendCommand(shortRequest);
             r.played(1);
             r.complete();
             platform::runMainFor(1s);
             r.played(2);
             r.complete();
             platform::runMainFor(1s);
         }},
        {"a request queued behind an acknowledgement",
         [&](AudioRig& r) {
             r.receive(readerFrame);
             r.played(1);
             r.port->sendCommand(shortRequest);
             r.complete();
             r.played(2);
             r.complete();
             r.receive(kAck0);
         }},
        {"an answer in two segments with the secret across them",
         [&](AudioRig& r) {
             r.port->sendCommand(other);
             r.played(1);
             r.complete();
             r.receive(kAck0);
             r.receive(answerHead);
             r.receive(answerTail);
             r.complete();
             r.complete();
         }},
        {"an answer cut off before its end, then the next request",
         [&](AudioRig& r) {
             r.port->sendCommand(other);
             r.played(1);
             r.complete();
             r.receive(kAck0);
             r.receive(cutOff);
             r.complete();
             r.port->sendCommand(other);
             r.played(3);
             r.complete();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = std::make_unique<AudioRig>();
        auto listener = rig->listener;
        auto core = rig->core;
        {
            SecretResidue watch({kSecret, modulated});
            c.exchange(*rig);
            rig->port->stop();
            rig.reset();  // the link lets go of everything it held
            platform::runMainFor(50ms);
            EXPECT_EQ(watch.disarm(), 0) << "a block of " << watch.lastHitSize() << " bytes held the secret";
        }
        core->wipeHeld();
        std::lock_guard lock(listener->mutex);
        for (auto& message : listener->messages) wipeBytes(message);
    }
    platform::RunLoop::main().clear();
}

// --- The BLE transport

constexpr const char* kReaderId = "3F9A1C27-5B84-4D0E-9A6C-1E7B2D48F035";

TEST(SecretWipe, TheBleTransportLeavesNoCopyOfAFrameItSentOrReceived) {
    ASSERT_TRUE(SecretResidue::available()) << "needs a sanitizer build";
    platform::RunLoop::bindMainThread();
    ble::ScopedRadio radio;
    platform::store::ScopedSandbox sandbox;
    VirtualTime time;
    NVDataQueue::sharedQueue().clear();
    auto central = NVCentralManager::create();
    NVCentralManager::installShared(central);
    ASSERT_TRUE(driveUntil([&] { return central->currentCentralManagerState() != 0; }))
        << "the central never reported a state";
    auto reader = std::make_shared<BareBleReader>(kReaderId, false);
    radio->add(reader);
    ASSERT_TRUE(driveUntil([&] { return central->blePeripheralArray().size() == 1; })) << "the reader was never listed";
    auto socket = std::make_shared<NVBluetoothSocket>(kReaderId, central);
    ASSERT_TRUE(socket->canConnect());
    socket->connect();
    ASSERT_TRUE(driveUntil([&] { return socket->connPeripheral() && socket->connPeripheral()->connectedFinish(); }))
        << "the link never became ready";
    auto peripheral = socket->connPeripheral();

    // Chunks of 20 bytes never hold the whole secret: it spans a chunk boundary in every frame.
    const Bytes frame = carrying(45, 28);
    const Bytes longFrame = carrying(200, 95);
    const Bytes next = Bytes(30, 0x42);
    const Bytes typedHead = secretHead(10, 10);  // the secret runs on into the second notification
    const Bytes typedTail = Bytes(kSecret.begin() + 10, kSecret.end());
    Bytes read;
    auto written = [&](int n) { return driveUntil([&] { return reader->writes() >= n; }); };

    struct Case {
        const char* name;
        std::function<void()> exchange;
    };
    const std::vector<Case> cases = {
        {"a send paced in chunks",
         [&] {
             const int before = reader->writes();
             peripheral->setSendData(frame);
             EXPECT_TRUE(written(before + 3)) << "the frame's three chunks were not all written";
         }},
        {"a send written at once below system 8",
         [&] {
             platform::device::ScopedDeviceValues seven([] {
                 auto v = platform::device::DeviceInfo::values();
                 v.systemVersion = "7.1";
                 return v;
             }());
             (void)NVPeripheral::create();  // reads the system version
             const int before = reader->writes();
             peripheral->setSendData(frame);
             EXPECT_TRUE(written(before + 3)) << "the frame's three chunks were not all written";
             platform::device::DeviceInfo::reset();
             (void)NVPeripheral::create();
         }},
        {"a send dropped for a newer one",
         [&] {
             const int before = reader->writes();
             peripheral->setSendData(longFrame);
             peripheral->setSendData(next);
             EXPECT_TRUE(written(before + 2)) << "the newer send's two chunks were not written";
             platform::runMainFor(100ms);
         }},
        {"a typed password notified in two values and read",
         [&] {
             reader->notifyPhone(typedHead);
             reader->notifyPhone(typedTail);
             auto& queue = NVDataQueue::sharedQueue();
             ASSERT_TRUE(driveUntil([&] { return queue.size() == 26; })) << "the two notifications did not arrive";
             auto got = pollRead(queue, 26, 0, 2, nullptr);
             ASSERT_TRUE(got);
             read = std::move(*got);
         }},
        {"a send cut off by closing the link",
         [&] {
             peripheral->setSendData(longFrame);
             socket->close();
             platform::runMainFor(100ms);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretResidue watch({kSecret});
        c.exchange();
        platform::runMainFor(50ms);
        EXPECT_EQ(watch.disarm(), 0) << "a block of " << watch.lastHitSize() << " bytes held the secret";
    }
    EXPECT_EQ(read, carrying(26, 10));
    wipeBytes(read);
    NVCentralManager::installShared(nullptr);
    central.reset();
    platform::runMainFor(100ms, 3min);
    platform::RunLoop::main().clear();
    NVDataQueue::sharedQueue().clear();
}

// --- The link engine

// An input the user may stop whose body carries a secret.
class SecretInput : public ExampleValues<Command<SecretInput, NVAbortableDeviceCommand>> {
  public:
    static constexpr CommandCode kCode{"E1F0"};
    using Response = ExampleResponse;
    static constexpr auto instructionFields() { return MX_EXAMPLE_FIELDS; }
    bool carriesSecret() const override { return true; }
    bool stillWanted() const override { return wanted; }
    bool wanted = true;
};

// A secret input stopped before its write (aborted, or no longer wanted) is never sent, and the
// frame the engine packed for it goes like a written one: wiped.
TEST(SecretWipe, TheEngineLeavesNoCopyOfASecretFrameItDidNotSend) {
    ASSERT_TRUE(SecretResidue::available()) << "needs a sanitizer build";
    platform::RunLoop::bindMainThread();
    VirtualTime time;
    Loopback link;
    for (bool aborted : {true, false}) {
        SCOPED_TRACE(aborted ? "aborted" : "no longer wanted");
        auto input = std::make_shared<SecretInput>();
        input->count = 1;
        input->data = kSecret;
        input->label = "AB";
        if (aborted) {
            input->abort();
        } else {
            input->wanted = false;
        }
        ResponsePtr response;
        {
            SecretResidue watch({kSecret});
            response = link.connection->send(input, 5.0, nullptr);
            EXPECT_EQ(watch.disarm(), 0) << "a block of " << watch.lastHitSize() << " bytes held the secret";
        }
        EXPECT_TRUE(std::dynamic_pointer_cast<NVCancelResponse>(response));
    }
    EXPECT_EQ(link.reader->requestCount("E1F0"), 0u);
}

}  // namespace
}  // namespace mx::test
