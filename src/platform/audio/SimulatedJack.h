// The simulated headset jack, the default audio backend. What the phone plays reaches the
// device model plugged into the jack (as signed 16-bit samples with their start time); what
// the device model plays comes back to the phone's input queues at their rate and format.
// Each direction has a line model (gain, DC offset, noise, clipping, delay). Taps capture
// both directions for tests; fault knobs make any operation fail on demand.
//
//     auto jack = SimulatedJack::shared();
//     jack->plug(reader);                       // route "HeadsetInOut", route change reason 1
//     jack->setLine(Direction::toPhone, {.gain = 0.3, .noise = 400});
//     auto tap = jack->tap();                   // records until dropped
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioFormat.h"
#include "platform/core/Clock.h"

namespace platform::audio {

class SimulatedJack;

// A device plugged into the jack (an emulated reader).
class JackDevice {
  public:
    virtual ~JackDevice() = default;
    // The route the phone reports while this device is plugged.
    virtual std::string routeName() const { return "HeadsetInOut"; }
    // The phone's output reached the device: interleaved samples of `format`'s channels
    // (8-bit output scaled to 16 bits), the first sounding at `at`, after the line model.
    // Called on the output queue's thread; the device may answer with SimulatedJack::play.
    virtual void heard(const AudioFormat& format, std::span<const std::int16_t> samples, Instant at) = 0;
    // The phone's output is quiet from `at` on (its queue stopped, paused or ran dry).
    virtual void outputSilent(Instant at) {}
    virtual void plugged(SimulatedJack& jack) {}
    virtual void unplugged() {}
};

enum class Direction { toDevice, toPhone };

// What a line does to the samples on their way, in this order: gain, DC offset, Gaussian
// noise (standard deviation in 16-bit units), clipping at ±clip, then 16-bit saturation;
// `delay` shifts them later in time.
struct LineModel {
    double gain = 1.0;
    double dcOffset = 0.0;
    double noise = 0.0;
    double clip = 32767.0;
    Duration delay{};
    std::uint32_t seed = 1;  // the noise is the same from run to run
};

// Both directions as they crossed the jack while the tap was alive.
class JackTap {
  public:
    struct Stream {
        AudioFormat format;                 // of the last buffer
        std::vector<std::int16_t> samples;  // interleaved, in order
    };
    // What the phone played, before the line (16-bit interleaved).
    Stream played() const;
    // What the phone's input queues recorded, after the line.
    Stream recorded() const;
    void clear();

  private:
    friend class SimulatedJack;
    void addPlayed(const AudioFormat& format, std::span<const std::int16_t> samples);
    void addRecorded(const AudioFormat& format, std::span<const std::int16_t> samples);
    mutable std::mutex mutex_;
    Stream played_;
    Stream recorded_;
};

class SimulatedJack final : public AudioBackend, public std::enable_shared_from_this<SimulatedJack> {
  public:
    // The process-wide jack behind the default backend.
    static std::shared_ptr<SimulatedJack> shared();

    // Plugs a device (unplugging any other first); the route changes with reason 1.
    void plug(std::shared_ptr<JackDevice> device);
    // Unplugs the device; the route changes with reason 2. Nothing when none is plugged.
    void unplug();
    std::shared_ptr<JackDevice> device() const;
    // Replaces the route name (none: the plugged device's, or "Speaker" when none).
    void setRouteOverride(std::optional<std::string> name);
    void setInputChannels(int channels);

    void setLine(Direction direction, const LineModel& line);
    LineModel line(Direction direction) const;

    // The device plays `samples` (mono, at `sampleRate`) from `at` on (not before now); the
    // line toward the phone applies. Input queues of another rate hear them resampled.
    void play(std::span<const std::int16_t> samples, double sampleRate, Instant at);
    // The format of the newest running input queue (what the device should play at).
    std::optional<AudioFormat> inputFormat() const;

    // Raises an audio interruption (began) or its end at the audio session.
    void interrupt(bool began);

    // Makes the next `times` calls of `op` fail with `code` (times < 0: until cleared).
    void failNext(AudioOperation op, int code, int times = 1);
    void clearFailures();

    // Starts a capture of both directions; it records until the last reference is dropped.
    std::shared_ptr<JackTap> tap();

    // Unplugs without notifying, and forgets lines, failures, pending device audio and
    // taps (tests start from a clean jack).
    void reset();

    // AudioBackend
    std::string name() const override { return "simulated"; }
    std::string routeName() const override;
    int inputChannelCount() const override;
    AudioStatus failure(AudioOperation op) override;
    AudioStatus openOutput(const AudioFormat& format, std::unique_ptr<OutputStream>& out) override;
    AudioStatus openInput(const AudioFormat& format, std::unique_ptr<InputStream>& out) override;
    void setObservers(RouteObserver route, InterruptionObserver interruption) override;

  private:
    class Output;
    class Input;
    struct Segment {
        Instant start;
        double rate = 0.0;
        std::vector<std::int16_t> samples;
        Instant end() const;
    };
    struct LineState {
        LineModel model;
        std::mt19937 rng{1};
        std::normal_distribution<double> normal{0.0, 1.0};
    };

    void deliverToDevice(const AudioFormat& format, std::span<const std::uint8_t> bytes, Instant at);
    void deviceSilent(Instant at);
    void recordInto(const AudioFormat& format, std::span<std::uint8_t> out, Instant at);
    static void applyLine(LineState& line, std::span<std::int16_t> samples);
    void notifyRoute(RouteChangeReason reason);

    mutable std::mutex mutex_;
    std::shared_ptr<JackDevice> device_;
    std::optional<std::string> routeOverride_;
    int inputChannels_ = 1;
    LineState toDevice_;
    LineState toPhone_;
    std::deque<Segment> segments_;
    std::vector<AudioFormat> inputs_;  // formats of the open input queues, newest last
    std::map<AudioOperation, std::deque<int>> failures_;
    std::map<AudioOperation, int> failAlways_;
    std::vector<std::weak_ptr<JackTap>> taps_;
    // A recording's working buffers, kept from one recording to the next.
    std::vector<double> mixed_;
    std::vector<std::int16_t> recorded_, interleaved_;
    RouteObserver routeObserver_;
    InterruptionObserver interruptionObserver_;
};

}  // namespace platform::audio
