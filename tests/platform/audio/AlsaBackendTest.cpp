// The ALSA backend without hardware: a test-only ALSA configuration whose device writes
// playback to a file and reads capture from a file.
#include "platform/audio/AlsaBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "platform/audio/AudioQueue.h"
#include "platform/core/TestLoop.h"
#include "tests/platform/audio/AudioTestSupport.h"

namespace platform::audio::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own directory, named from the random seed and the test name, holding an ALSA
// configuration. There mpos_jack is an asymmetric device: playback passes through a file plugin
// over a null device into played.raw, and capture reads from capture.raw. TearDown reinstalls the
// simulated jack as the backend before the base teardown, then removes the directory.
class AlsaFileDevice : public JackFixture {
  protected:
    void SetUp() override {
        JackFixture::SetUp();
        dir_ = fs::temp_directory_path() /
               ("mpos-alsa-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        std::ofstream(dir_ / "capture.raw").flush();  // nothing to capture unless a test writes it
        std::ofstream(dir_ / "asound.conf")
            << "pcm.mpos_jack {\n  type asym\n"
            << "  playback.pcm { type file slave.pcm { type null } file \"" << (dir_ / "played.raw").string()
            << "\" format \"raw\" }\n"
            << "  capture.pcm { type file slave.pcm { type null } file \"/dev/null\" infile \""
            << (dir_ / "capture.raw").string() << "\" format \"raw\" }\n}\n";
    }
    void TearDown() override {
        installBackend(SimulatedJack::shared());
        JackFixture::TearDown();
        fs::remove_all(dir_);
    }
    // Points the backend at the test configuration and its mpos_jack device, with cushionSeconds
    // set to 0.
    AlsaBackend::Options options() const {
        AlsaBackend::Options o;
        o.device = "mpos_jack";
        o.configFile = (dir_ / "asound.conf").string();
        o.cushionSeconds = 0;
        return o;
    }
    // Reads a file as 16-bit samples in native byte order. The count is the byte size over two, so
    // an odd trailing byte is dropped.
    std::vector<std::int16_t> readSamples(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    fs::path dir_;
};

// Plays `wave` in 735-sample buffers on the installed backend and waits for the end.
void playThrough(const std::vector<std::int16_t>& wave) {
    std::size_t position = 0;
    std::unique_ptr<OutputQueue> queue;
    // Copies up to 735 more samples into the buffer and enqueues it again. Once the wave is used
    // up it calls stop(false) instead of enqueueing, which ends the run that the final wait looks
    // for.
    auto fill = [&](OutputQueue& q, AudioBuffer& b) {
        if (position >= wave.size()) return (void)q.stop(false);
        const std::size_t n = std::min<std::size_t>(735, wave.size() - position);
        std::copy_n(wave.begin() + static_cast<long>(position), n, b.samples16());
        b.byteSize = n * 2;
        position += n;
        (void)q.enqueueBuffer(&b);
    };
    ASSERT_TRUE(OutputQueue::create(AudioFormat::signed16(16000), fill, queue).isOk());
    // Three 1470-byte buffers of 735 samples each are primed by calling fill directly before
    // start. A 2000-sample wave fills them with 735, 735 and 530 samples, so the next callback
    // stops the queue.
    for (int i = 0; i < 3; ++i) {
        AudioBuffer* b = nullptr;
        ASSERT_TRUE(queue->allocateBuffer(1470, b).isOk());
        fill(*queue, *b);
    }
    ASSERT_TRUE(queue->start().isOk());
    ASSERT_TRUE(runMainUntil([&] { return !queue->isRunning(); }));
}

// The alternating full-scale wave first plays on the simulated jack, whose tap records exactly the
// played samples. It then plays on the ALSA backend, where the file device's output must equal
// what the tap heard, and the route is reported as HeadsetInOut.
TEST_F(AlsaFileDevice, PlaybackWritesWhatTheSimulatedJackHears) {
    std::vector<std::int16_t> wave(2000);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<std::int16_t>(i % 2 ? 32767 : -32767);
    auto tap = jack_->tap();
    playThrough(wave);
    ASSERT_EQ(tap->played().samples, wave);

    std::shared_ptr<AudioBackend> alsa;
    const AudioStatus opened = AlsaBackend::open(options(), alsa);
    ASSERT_TRUE(opened.isOk()) << opened.text();
    installBackend(alsa);
    EXPECT_EQ(AudioSession::shared().routeName(), "HeadsetInOut");
    playThrough(wave);
    EXPECT_EQ(readSamples(dir_ / "played.raw"), tap->played().samples);
}

// capture.raw holds the ramp 1 to 2000 as raw samples. At 8000 Hz each 3200-byte buffer holds 1600
// samples, and the test waits for at least 3200 samples. The first 2000 must be the ramp and the
// rest zeros, since the device gives silence once the file is used up.
TEST_F(AlsaFileDevice, CaptureDeliversTheDevicesSamplesThenSilence) {
    std::vector<std::int16_t> ramp(2000);
    std::iota(ramp.begin(), ramp.end(), 1);
    std::ofstream(dir_ / "capture.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(ramp.data()), static_cast<std::streamsize>(ramp.size() * 2));
    std::shared_ptr<AudioBackend> alsa;
    ASSERT_TRUE(AlsaBackend::open(options(), alsa).isOk());
    installBackend(alsa);

    std::vector<std::int16_t> recorded;
    std::unique_ptr<InputQueue> queue;
    ASSERT_TRUE(InputQueue::create(
                    AudioFormat::signed16(8000),
                    [&](InputQueue& q, AudioBuffer& b, Instant, std::uint32_t n) {
                        recorded.insert(recorded.end(), b.samples16(), b.samples16() + n);
                        (void)q.enqueueBuffer(&b);
                    },
                    queue, RunLoop::currentHandle())
                    .isOk());
    for (int i = 0; i < 3; ++i) {
        AudioBuffer* b = nullptr;
        ASSERT_TRUE(queue->allocateBuffer(3200, b).isOk());
        ASSERT_TRUE(queue->enqueueBuffer(b).isOk());
    }
    ASSERT_TRUE(queue->start().isOk());
    ASSERT_TRUE(runMainUntil([&] { return recorded.size() >= 3200; }));
    // Destroying the queue first keeps later callbacks from appending while the vectors are
    // compared.
    queue.reset();
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), recorded.begin()));
    EXPECT_TRUE(std::all_of(recorded.begin() + 2000, recorded.begin() + 3200, [](auto s) { return s == 0; }));
}

// Opening a name the configuration lacks fails with kAudioNoDevice, names the device in quotes and
// leaves the output pointer empty. A missing configuration file fails the same way. Through
// installBackend the simulated backend stays current, and an unknown backend kind gives
// kAudioBadArgument.
TEST_F(AlsaFileDevice, AMissingDeviceIsAClearErrorAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    std::shared_ptr<AudioBackend> alsa;
    auto o = options();
    o.device = "mpos_no_such_device";
    const AudioStatus missing = AlsaBackend::open(o, alsa);
    EXPECT_EQ(missing.code(), kAudioNoDevice);
    EXPECT_NE(missing.message().find("\"mpos_no_such_device\""), std::string::npos) << missing.message();
    EXPECT_FALSE(alsa);
    o.configFile = (dir_ / "absent.conf").string();
    EXPECT_EQ(AlsaBackend::open(o, alsa).code(), kAudioNoDevice);
    // Through the settings: nothing changes when the device is missing.
    BackendSettings settings{"alsa", "mpos_no_such_device", (dir_ / "asound.conf").string()};
    EXPECT_EQ(installBackend(settings).code(), kAudioNoDevice);
    EXPECT_EQ(currentBackend()->name(), "simulated");
    EXPECT_EQ(installBackend(BackendSettings{"pulse", "", ""}).code(), kAudioBadArgument);
    // Nothing waits for the device to appear: a wait would take far longer than this guard.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "opening a missing device waited for it";
}

}  // namespace
}  // namespace platform::audio::test
