// The simulated jack: device model, line models, taps and fault knobs.
#include "platform/audio/SimulatedJack.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// `v` rounded half away from zero into 16 bits (what std::lround and a clamp give, NaN the lowest),
// without a call into the maths library for each sample.
std::int16_t saturate(double v) {
    // The negated comparison also catches NaN, because every comparison with NaN is false.
    // Example: 2.5 becomes whole 2 with rest 0.5, so it rounds to 3; -2.5 rounds to -3.
    if (!(v > -32768.0)) return -32768;
    if (v >= 32767.0) return 32767;
    auto whole = static_cast<std::int32_t>(v);  // toward zero
    const double rest = v - whole;              // exact
    // The bools turn into 0 or 1, so this adds 1, subtracts 1, or leaves `whole` unchanged.
    whole += (rest >= 0.5) - (rest <= -0.5);
    return static_cast<std::int16_t>(whole);
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// The frame nearest to `d` after a start, at `rate`. Counted in whole nanoseconds where the
// rate is a whole number, so that the buffers of one recording, which start whole frames
// apart, take whole frames apart: a rounding that went one way for one buffer and the other
// way for the next would drop or repeat a sample at the border, a phase jump in the middle
// of what the device plays.
std::int64_t nearestFrame(Duration d, double rate) {
    // A fractional rate, or a rate above 1e7, falls back to floating-point rounding.
    if (rate != std::floor(rate) || rate > 1e7) return std::llround(seconds(d) * rate);
    constexpr std::int64_t kNanos = 1'000'000'000;
    // Example: d = 1 ms (1,000,000 ns) at 44100 gives 44,100,000,000 + 500,000,000 =
    // 44,600,000,000, which divides to frame 44.
    const std::int64_t scaled = d.count() * static_cast<std::int64_t>(rate) + kNanos / 2;
    std::int64_t frame = scaled / kNanos;
    // Integer division truncates toward zero, so negative values are moved down to give a floor.
    // Example: d = -1 ms at 44100 gives -43,600,000,000, which divides to -43 and is adjusted to
    // -44, the value nearest -44.1.
    if (scaled % kNanos != 0 && scaled < 0) --frame;
    return frame;
}

}  // namespace

// --- JackTap

JackTap::Stream JackTap::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

JackTap::Stream JackTap::recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

void JackTap::clear() {
    std::lock_guard lock(mutex_);
    played_ = {};
    recorded_ = {};
}

void JackTap::addPlayed(const AudioFormat& format, std::span<const std::int16_t> samples) {
    std::lock_guard lock(mutex_);
    // The format is overwritten by the latest call while the samples keep piling up, so a stream
    // holds the sound of every buffer since the last clear.
    played_.format = format;
    played_.samples.insert(played_.samples.end(), samples.begin(), samples.end());
}

void JackTap::addRecorded(const AudioFormat& format, std::span<const std::int16_t> samples) {
    std::lock_guard lock(mutex_);
    recorded_.format = format;
    recorded_.samples.insert(recorded_.samples.end(), samples.begin(), samples.end());
}

// --- Streams

class SimulatedJack::Output final : public OutputStream {
  public:
    // The stream holds a shared_ptr to the jack, which keeps the jack alive as long as the stream
    // lives.
    Output(std::shared_ptr<SimulatedJack> jack, const AudioFormat& format) : jack_(std::move(jack)), format_(format) {}
    AudioStatus play(std::span<const std::uint8_t> bytes, Instant at) override {
        jack_->deliverToDevice(format_, bytes, at);
        return {};
    }
    void silence(Instant at) override { jack_->deviceSilent(at); }

  private:
    std::shared_ptr<SimulatedJack> jack_;
    AudioFormat format_;
};

class SimulatedJack::Input final : public InputStream {
  public:
    Input(std::shared_ptr<SimulatedJack> jack, const AudioFormat& format) : jack_(std::move(jack)), format_(format) {
        std::lock_guard lock(jack_->mutex_);
        // Each open input registers its format, and inputFormat() reports the most recently opened
        // one.
        jack_->inputs_.push_back(format_);
    }
    ~Input() override {
        std::lock_guard lock(jack_->mutex_);
        auto it = std::find(jack_->inputs_.rbegin(), jack_->inputs_.rend(), format_);
        // Searching from the back removes the latest matching entry, so two inputs with equal
        // formats each remove exactly one; `std::next(it).base()` turns the reverse iterator into
        // the forward one for the same element.
        if (it != jack_->inputs_.rend()) jack_->inputs_.erase(std::next(it).base());
    }
    AudioStatus record(std::span<std::uint8_t> out, Instant at) override {
        jack_->recordInto(format_, out, at);
        return {};
    }

  private:
    std::shared_ptr<SimulatedJack> jack_;
    AudioFormat format_;
};

// --- SimulatedJack

Instant SimulatedJack::Segment::end() const {
    // The end is rounded up to a whole nanosecond. Example: 441 samples at 44100 gives 10,000,000
    // ns.
    return start + std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(samples.size() * 1e9 / rate)));
}

std::shared_ptr<SimulatedJack> SimulatedJack::shared() {
    // Never destroyed: queue threads may still reach it while the process ends.
    static auto* jack = new std::shared_ptr<SimulatedJack>(std::make_shared<SimulatedJack>());
    return *jack;
}

void SimulatedJack::plug(std::shared_ptr<JackDevice> device) {
    if (!device) return;
    // The old device is unplugged first, so its oldDeviceUnavailable report comes before the
    // newDeviceAvailable one.
    unplug();
    {
        std::lock_guard lock(mutex_);
        device_ = device;
    }
    // This is called outside the lock, so the device can call back into the jack (for example
    // play) without deadlocking.
    device->plugged(*this);
    notifyRoute(RouteChangeReason::newDeviceAvailable);
}

void SimulatedJack::unplug() {
    std::shared_ptr<JackDevice> device;
    {
        std::lock_guard lock(mutex_);
        device.swap(device_);
        // Audio the old device had queued toward the phone is discarded along with it.
        segments_.clear();
    }
    if (!device) return;
    device->unplugged();
    notifyRoute(RouteChangeReason::oldDeviceUnavailable);
}

std::shared_ptr<JackDevice> SimulatedJack::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void SimulatedJack::setRouteOverride(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    routeOverride_ = std::move(name);
}

void SimulatedJack::setInputChannels(int channels) {
    std::lock_guard lock(mutex_);
    inputChannels_ = std::clamp(channels, 1, 8);
}

void SimulatedJack::setLine(Direction direction, const LineModel& line) {
    std::lock_guard lock(mutex_);
    LineState& state = direction == Direction::toDevice ? toDevice_ : toPhone_;
    state.model = line;
    // Reseeding makes the same seed give the same noise again; resetting the distribution discards
    // any value it had cached from the old seed.
    state.rng.seed(line.seed);
    state.normal.reset();
}

LineModel SimulatedJack::line(Direction direction) const {
    std::lock_guard lock(mutex_);
    return direction == Direction::toDevice ? toDevice_.model : toPhone_.model;
}

void SimulatedJack::play(std::span<const std::int16_t> samples, double sampleRate, Instant at) {
    if (samples.empty() || sampleRate <= 0.0) return;
    std::lock_guard lock(mutex_);
    if (!device_) return;  // nothing is plugged: nothing reaches the phone
    const Instant now = Clock::get().now();
    // A segment never starts in the past: a late `at` is moved to now, and then the line delay
    // toward the phone is added.
    Segment segment{std::max(at, now) + toPhone_.model.delay, sampleRate, {samples.begin(), samples.end()}};
    // Audio nobody recorded within a minute is gone.
    while (!segments_.empty() && segments_.front().end() + std::chrono::minutes(1) < now) segments_.pop_front();
    segments_.push_back(std::move(segment));
}

std::optional<AudioFormat> SimulatedJack::inputFormat() const {
    std::lock_guard lock(mutex_);
    if (inputs_.empty()) return std::nullopt;
    return inputs_.back();
}

void SimulatedJack::interrupt(bool began) {
    InterruptionObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = interruptionObserver_;
    }
    if (observer) observer(began);
}

void SimulatedJack::failNext(AudioOperation op, int code, int times) {
    std::lock_guard lock(mutex_);
    // A negative count makes the failure permanent; failure() checks failAlways_ before the queued
    // codes, so the permanent code takes priority. A count of 0 queues nothing.
    if (times < 0) {
        failAlways_[op] = code;
        return;
    }
    for (int i = 0; i < times; ++i) failures_[op].push_back(code);
}

void SimulatedJack::clearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
    failAlways_.clear();
}

std::shared_ptr<JackTap> SimulatedJack::tap() {
    auto tap = std::make_shared<JackTap>();
    std::lock_guard lock(mutex_);
    taps_.push_back(tap);
    return tap;
}

void SimulatedJack::reset() {
    std::lock_guard lock(mutex_);
    device_.reset();
    routeOverride_.reset();
    inputChannels_ = 1;
    toDevice_ = LineState{};
    toPhone_ = LineState{};
    segments_.clear();
    failures_.clear();
    failAlways_.clear();
    taps_.clear();
}

std::string SimulatedJack::routeName() const {
    std::lock_guard lock(mutex_);
    if (routeOverride_) return *routeOverride_;
    // With no override and nothing plugged, the route is "Speaker".
    return device_ ? device_->routeName() : "Speaker";
}

int SimulatedJack::inputChannelCount() const {
    std::lock_guard lock(mutex_);
    return inputChannels_;
}

AudioStatus SimulatedJack::failure(AudioOperation op) {
    std::lock_guard lock(mutex_);
    if (auto always = failAlways_.find(op); always != failAlways_.end())
        return {always->second, std::string(operationName(op)) + " refused"};
    auto it = failures_.find(op);
    // An operation whose queue has run dry keeps its map entry but returns success.
    if (it == failures_.end() || it->second.empty()) return {};
    const int code = it->second.front();
    it->second.pop_front();
    return {code, std::string(operationName(op)) + " refused"};
}

AudioStatus SimulatedJack::openOutput(const AudioFormat& format, std::unique_ptr<OutputStream>& out) {
    // shared_from_this requires the jack to be owned by a shared_ptr, as shared() and make_shared
    // ensure.
    out = std::make_unique<Output>(shared_from_this(), format);
    return {};
}

AudioStatus SimulatedJack::openInput(const AudioFormat& format, std::unique_ptr<InputStream>& out) {
    out = std::make_unique<Input>(shared_from_this(), format);
    return {};
}

void SimulatedJack::setObservers(RouteObserver route, InterruptionObserver interruption) {
    std::lock_guard lock(mutex_);
    routeObserver_ = std::move(route);
    interruptionObserver_ = std::move(interruption);
}

void SimulatedJack::notifyRoute(RouteChangeReason reason) {
    RouteObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = routeObserver_;
    }
    if (observer) observer(reason);
}

void SimulatedJack::applyLine(LineState& line, std::span<std::int16_t> samples) {
    const LineModel& m = line.model;
    // When the line would change nothing, the loop is skipped; a clip of at least 32767 leaves
    // nothing for the clamp to cut beyond what saturate does already.
    const bool plain = m.gain == 1.0 && m.dcOffset == 0.0 && m.noise == 0.0 && m.clip >= 32767.0;
    if (plain) return;
    for (auto& s : samples) {
        double v = s * m.gain + m.dcOffset;
        if (m.noise > 0.0) v += m.noise * line.normal(line.rng);
        // Clipping is symmetric: with clip 1000, a value of 1500 becomes 1000 and -1500 becomes
        // -1000.
        v = std::clamp(v, -m.clip, m.clip);
        s = saturate(v);
    }
}

void SimulatedJack::deliverToDevice(const AudioFormat& format, std::span<const std::uint8_t> bytes, Instant at) {
    std::vector<std::int16_t> samples = toSigned16(format, bytes);
    std::shared_ptr<JackDevice> device;
    {
        std::lock_guard lock(mutex_);
        // Taps are held weakly: a tap whose owner has dropped it is erased here. Taps record the
        // samples before the line model is applied, and they record even when nothing is plugged.
        for (auto it = taps_.begin(); it != taps_.end();) {
            if (auto tap = it->lock()) {
                tap->addPlayed(format, samples);
                ++it;
            } else {
                it = taps_.erase(it);
            }
        }
        device = device_;
        if (!device) return;
        applyLine(toDevice_, samples);
        // The device hears the audio later by the line's delay; its call is made after the lock is
        // released.
        at += toDevice_.model.delay;
    }
    device->heard(format, samples, at);
}

void SimulatedJack::deviceSilent(Instant at) {
    std::shared_ptr<JackDevice> device;
    {
        std::lock_guard lock(mutex_);
        device = device_;
        at += toDevice_.model.delay;
    }
    if (device) device->outputSilent(at);
}

void SimulatedJack::recordInto(const AudioFormat& format, std::span<std::uint8_t> out, Instant at) {
    // Frames are counted from the buffer's byte size, so a 4-byte frame with an out size of 1024
    // gives 256 frames.
    const std::size_t frames = format.framesIn(out.size());
    const auto channels = static_cast<std::size_t>(format.channels);
    std::lock_guard lock(mutex_);
    // The scratch buffers are members, reused for every call under the lock.
    mixed_.assign(frames, 0.0);
    const double rate = format.sampleRate;
    for (const Segment& seg : segments_) {
        const double offset = seconds(at - seg.start);  // of this buffer's first frame in the segment
        // `offset` is where this buffer starts inside the segment, in seconds. A segment is
        // skipped when it ends before the buffer starts or starts after the buffer ends.
        if (offset + frames / rate < 0.0 || offset * seg.rate >= static_cast<double>(seg.samples.size())) continue;
        const auto count = static_cast<std::int64_t>(seg.samples.size());
        if (std::abs(seg.rate - rate) < 1e-9) {
            // Same rate: sample for sample, aligned to the nearest frame; the frames the segment covers.
            const std::int64_t first = nearestFrame(at - seg.start, rate);
            // Example: first = -10 (the buffer starts 10 frames before the segment), count 100 and
            // frames 256 give from 10 and to 110, so frames 10 to 109 read samples 0 to 99.
            const std::int64_t from = std::max<std::int64_t>(0, -first);
            const std::int64_t to = std::min(static_cast<std::int64_t>(frames), count - first);
            for (std::int64_t i = from; i < to; ++i)
                mixed_[static_cast<std::size_t>(i)] += seg.samples[static_cast<std::size_t>(first + i)];
        } else {
            // Another rate: linear interpolation between the device's samples.
            for (std::size_t i = 0; i < frames; ++i) {
                // `p` is the position in the segment's own samples. Example: p = 2.25 gives k 2
                // and frac 0.25, a quarter of the way from sample 2 to sample 3.
                const double p = (offset + i / rate) * seg.rate;
                if (p < 0.0 || p > static_cast<double>(count - 1)) continue;
                const auto k = static_cast<std::int64_t>(p);
                const double frac = p - static_cast<double>(k);
                const double a = seg.samples[static_cast<std::size_t>(k)];
                // At the last sample there is no next sample, so that sample is held.
                const double b = k + 1 < count ? seg.samples[static_cast<std::size_t>(k + 1)] : a;
                mixed_[i] += a + (b - a) * frac;
            }
        }
    }
    // Audio the input has passed for good is dropped.
    while (!segments_.empty() && segments_.front().end() < at - std::chrono::seconds(1)) segments_.pop_front();

    recorded_.resize(frames);
    // Overlapping segments have been summed, and the sum is rounded and saturated only here, once.
    for (std::size_t i = 0; i < frames; ++i) recorded_[i] = saturate(mixed_[i]);
    applyLine(toPhone_, recorded_);
    std::span<const std::int16_t> interleaved = recorded_;
    if (channels > 1) {
        interleaved_.resize(frames * channels);
        for (std::size_t i = 0; i < frames; ++i)
            std::fill_n(interleaved_.begin() + static_cast<std::ptrdiff_t>(i * channels), channels, recorded_[i]);
        interleaved = interleaved_;
    }
    fromSigned16(format, interleaved, out);
    // Recorded taps receive what the queue gets, after the line model and the channel copying.
    for (auto it = taps_.begin(); it != taps_.end();) {
        if (auto tap = it->lock()) {
            tap->addRecorded(format, interleaved);
            ++it;
        } else {
            it = taps_.erase(it);
        }
    }
}

}  // namespace platform::audio
