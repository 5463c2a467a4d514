/*
 * Connects the audio queues to an ALSA sound device. AlsaBackend::open loads an optional
 * configuration file into a shared Config, checks that the device opens for both playback and
 * capture, and only then builds the backend. openOutput and openInput each open their own
 * nonblocking PCM with that same Config and set its format. Output writes a silence cushion before
 * the first burst after open or after each silence() call, then writes whole frames; input starts
 * capture at open and reads whole frames into a buffer first filled with silence. Both transfer
 * loops wait at most ioTimeoutMs for a device that is not ready, and pass other errors to
 * snd_pcm_recover.
 */
#include "platform/audio/AlsaBackend.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/log/Log.h"

namespace platform::audio {

// Owns the loaded tree and deletes it when its last owner goes, so streams that are still open
// keep the tree alive after the backend is destroyed.
struct AlsaBackend::Config {
    snd_config_t* tree = nullptr;  // none: the system's configuration
    ~Config() {
        if (tree) snd_config_delete(tree);
    }
};

namespace {

// ALSA prints its own diagnostics to stderr; they go to the log instead.
void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    log::debug("audio") << "alsa: " << function << ": " << text;
}

// Installs the handler once per process, however many threads open devices, and runs before every
// open so the handler is in place before ALSA first reports anything.
void quietAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(alsaError); });
}

// Only -EBUSY gets its own code, so a device held by another program can be told apart from one
// that is absent or misnamed. For example, -EBUSY on "hw:1" for playback gives kAudioDeviceBusy
// with the text: audio device "hw:1" (playback): busy, another program is using it.
AudioStatus deviceStatus(int err, const std::string& device, const char* stream) {
    const std::string what = std::string("audio device \"") + device + "\" (" + stream + "): ";
    if (err == -EBUSY) return {kAudioDeviceBusy, what + "busy, another program is using it"};
    return {kAudioNoDevice, what + snd_strerror(err)};
}

// Closes the handle when it leaves scope; openPcm sets it back to null on failure, so a failed
// open is never closed.
struct Pcm {
    snd_pcm_t* pcm = nullptr;
    ~Pcm() {
        if (pcm) snd_pcm_close(pcm);
    }
};

// Opens `device` without blocking (a busy device answers at once instead of waiting).
AudioStatus openPcm(const std::string& device, snd_pcm_stream_t stream, AlsaBackend::Config& config, Pcm& out) {
    quietAlsa();
    const char* name = stream == SND_PCM_STREAM_PLAYBACK ? "playback" : "capture";
    // snd_pcm_open_lconf looks the device name up in the loaded tree rather than in the system
    // configuration.
    int err = config.tree ? snd_pcm_open_lconf(&out.pcm, device.c_str(), stream, SND_PCM_NONBLOCK, config.tree)
                          : snd_pcm_open(&out.pcm, device.c_str(), stream, SND_PCM_NONBLOCK);
    if (err < 0) {
        out.pcm = nullptr;
        return deviceStatus(err, device, name);
    }
    return {};
}

AudioStatus configure(Pcm& pcm, const AudioFormat& format, const std::string& device) {
    // Any encoding other than signed16 is set up as U8; S16_LE matches the little-endian layout of
    // SampleEncoding::signed16.
    const snd_pcm_format_t sampleFormat =
        format.encoding == SampleEncoding::signed16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
    // A single call sets interleaved read/write access, the channel count and the rounded rate,
    // allows ALSA to resample (the 1), and asks for about 500000 µs of latency. For example, a
    // rate of 44100.4 Hz is requested as 44100.
    const int err =
        snd_pcm_set_params(pcm.pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(format.channels),
                           static_cast<unsigned>(std::lround(format.sampleRate)), 1, 500000);
    if (err < 0)
        return {kAudioBadArgument,
                "audio device \"" + device + "\" does not take " + format.describe() + ": " + snd_strerror(err)};
    return {};
}

// Waits until the device can move audio; a device that stays silent for `timeoutMs` failed.
AudioStatus waitReady(snd_pcm_t* pcm, int timeoutMs, const std::string& device) {
    // The result is positive when the device is ready, 0 when the timeout ran out, and negative
    // for a stream error.
    const int ready = snd_pcm_wait(pcm, timeoutMs);
    if (ready == 0) return {kAudioIoFailed, "audio device \"" + device + "\" stopped answering"};
    // A stream error such as an xrun is first handed to snd_pcm_recover, quietly (the 1). It
    // becomes a failure only if recovery fails; otherwise the caller retries the transfer.
    if (ready < 0 && snd_pcm_recover(pcm, ready, 1) < 0)
        return {kAudioIoFailed, "audio device \"" + device + "\": " + snd_strerror(ready)};
    return {};
}

class AlsaOutput final : public OutputStream {
  public:
    AlsaOutput(std::shared_ptr<AlsaBackend::Config> config, AlsaBackend::Options options, const AudioFormat& format)
        : config_(std::move(config)), options_(std::move(options)), format_(format) {}

    AudioStatus open() {
        if (auto opened = openPcm(options_.device, SND_PCM_STREAM_PLAYBACK, *config_, pcm_); !opened.isOk())
            return opened;
        return configure(pcm_, format_, options_.device);
    }

    AudioStatus play(std::span<const std::uint8_t> bytes, Instant) override {
        if (!sounding_) {
            sounding_ = true;
            // The cushion is cushionSeconds of frames. For example, 0.05 s at 8000 Hz is 400
            // frames, which is 800 bytes for s16 mono. A rate of 0 s gives 0 frames and no
            // cushion.
            const auto frames = static_cast<std::size_t>(std::lround(options_.cushionSeconds * format_.sampleRate));
            if (frames > 0) {
                std::vector<std::uint8_t> cushion(frames * static_cast<std::size_t>(format_.bytesPerFrame()),
                                                  format_.encoding == SampleEncoding::unsigned8 ? 0x80 : 0);
                if (auto written = write(cushion); !written.isOk()) return written;
            }
        }
        return write(bytes);
    }

    // Only re-arms the cushion for the next play; the PCM itself is not touched.
    void silence(Instant) override { sounding_ = false; }

  private:
    AudioStatus write(std::span<const std::uint8_t> bytes) {
        const auto frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
        std::size_t done = 0;
        // Trailing bytes that do not make a whole frame are not written.
        const std::size_t total = bytes.size() / frameBytes;
        while (done < total) {
            // snd_pcm_writei may take fewer frames than asked for, so `done` advances only by the
            // count it returns.
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm_.pcm, bytes.data() + done * frameBytes, total - done);
            // On the nonblocking handle, -EAGAIN means no room yet: wait up to ioTimeoutMs, then
            // retry the same frames.
            if (n == -EAGAIN) {
                if (auto ready = waitReady(pcm_.pcm, options_.ioTimeoutMs, options_.device); !ready.isOk())
                    return ready;
                continue;
            }
            if (n < 0) {
                if (snd_pcm_recover(pcm_.pcm, static_cast<int>(n), 1) < 0)
                    return {kAudioIoFailed,
                            "audio device \"" + options_.device + "\": " + snd_strerror(static_cast<int>(n))};
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

    std::shared_ptr<AlsaBackend::Config> config_;
    AlsaBackend::Options options_;
    AudioFormat format_;
    Pcm pcm_;
    bool sounding_ = false;
};

class AlsaInput final : public InputStream {
  public:
    AlsaInput(std::shared_ptr<AlsaBackend::Config> config, AlsaBackend::Options options, const AudioFormat& format)
        : config_(std::move(config)), options_(std::move(options)), format_(format) {}

    AudioStatus open() {
        if (auto opened = openPcm(options_.device, SND_PCM_STREAM_CAPTURE, *config_, pcm_); !opened.isOk())
            return opened;
        if (auto configured = configure(pcm_, format_, options_.device); !configured.isOk()) return configured;
        // Capture starts here, so the device is already collecting before the first record call.
        snd_pcm_start(pcm_.pcm);
        return {};
    }

    AudioStatus record(std::span<std::uint8_t> out, Instant) override {
        // What the device does not deliver (a capture file at its end) stays silence.
        std::fill(out.begin(), out.end(), format_.encoding == SampleEncoding::unsigned8 ? 0x80 : 0);
        const auto frameBytes = static_cast<std::size_t>(format_.bytesPerFrame());
        const std::size_t total = out.size() / frameBytes;
        std::size_t done = 0;
        while (done < total) {
            const snd_pcm_sframes_t n = snd_pcm_readi(pcm_.pcm, out.data() + done * frameBytes, total - done);
            if (n == -EAGAIN) {
                if (auto ready = waitReady(pcm_.pcm, options_.ioTimeoutMs, options_.device); !ready.isOk())
                    return ready;
                continue;
            }
            if (n < 0) {
                if (snd_pcm_recover(pcm_.pcm, static_cast<int>(n), 1) < 0)
                    return {kAudioIoFailed,
                            "audio device \"" + options_.device + "\": " + snd_strerror(static_cast<int>(n))};
                // Recovery leaves a capture stream prepared but not running, so it is started
                // again before the read is retried.
                snd_pcm_start(pcm_.pcm);
                continue;
            }
            // Zero frames means nothing more is coming; the rest of `out` keeps the silence
            // written above.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return {};
    }

  private:
    std::shared_ptr<AlsaBackend::Config> config_;
    AlsaBackend::Options options_;
    AudioFormat format_;
    Pcm pcm_;
};

}  // namespace

AlsaBackend::AlsaBackend(Options options, std::shared_ptr<Config> config)
    : options_(std::move(options)), config_(std::move(config)) {}

AlsaBackend::~AlsaBackend() = default;

AudioStatus AlsaBackend::open(const Options& options, std::shared_ptr<AudioBackend>& out) {
    // `out` is cleared first, so every failure path leaves it empty.
    out.reset();
    quietAlsa();
    auto config = std::make_shared<Config>();
    if (!options.configFile.empty()) {
        snd_input_t* input = nullptr;
        if (snd_input_stdio_open(&input, options.configFile.c_str(), "r") < 0)
            return {kAudioNoDevice, "ALSA configuration \"" + options.configFile + "\" cannot be read"};
        // The file is loaded into an empty top node; the Config destructor frees that node even
        // when loading fails.
        snd_config_top(&config->tree);
        const int err = snd_config_load(config->tree, input);
        snd_input_close(input);
        if (err < 0)
            return {kAudioBadArgument, "ALSA configuration \"" + options.configFile + "\": " + snd_strerror(err)};
    }
    // Each probe handle closes at the end of its iteration; the streams open their own handles
    // later.
    for (auto stream : {SND_PCM_STREAM_PLAYBACK, SND_PCM_STREAM_CAPTURE}) {
        Pcm probe;
        if (auto opened = openPcm(options.device, stream, *config, probe); !opened.isOk()) return opened;
    }
    // Uses plain new because the constructor is private, which rules out make_shared.
    out.reset(new AlsaBackend(options, std::move(config)));
    return {};
}

AudioStatus AlsaBackend::openOutput(const AudioFormat& format, std::unique_ptr<OutputStream>& out) {
    auto stream = std::make_unique<AlsaOutput>(config_, options_, format);
    if (auto opened = stream->open(); !opened.isOk()) return opened;
    out = std::move(stream);
    return {};
}

AudioStatus AlsaBackend::openInput(const AudioFormat& format, std::unique_ptr<InputStream>& out) {
    auto stream = std::make_unique<AlsaInput>(config_, options_, format);
    if (auto opened = stream->open(); !opened.isOk()) return opened;
    out = std::move(stream);
    return {};
}

}  // namespace platform::audio
