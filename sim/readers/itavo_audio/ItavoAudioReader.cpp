/*
 * Implements the reader's side of the audio line. heard() follows a squelch level on the first
 * channel of each sample frame and collects a burst (with up to 64 samples of preroll) until 8 ms
 * of quiet. endBurst, also reached from outputSilent, decodes the burst and hands a valid command
 * to handle, which records it and builds one answer per scripted status. send renders each answer
 * and schedules it on the jack, one after another. All shared state sits under mutex_. endBurst
 * and handle lock it themselves, so heard() releases the lock before calling endBurst.
 */
#include "sim/readers/itavo_audio/ItavoAudioReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log/Log.h"

namespace sim::itavo {

using platform::Instant;
using platform::audio::AudioFormat;

namespace {

// A command is over once the line has been quiet this long (the phone's waveforms have no
// quiet stretch inside them: 64 silent samples at most, 2 ms at 32 kHz).
constexpr double kEndGapSeconds = 0.008;
constexpr std::size_t kPreroll = 64;

}  // namespace

ItavoAudioReader::ItavoAudioReader(Options options) : options_(std::move(options)) {}

void ItavoAudioReader::insertCard(const ScriptedCard& card) {
    std::lock_guard lock(mutex_);
    card_ = card;
}

void ItavoAudioReader::setStatuses(std::uint16_t code, std::vector<std::uint8_t> statuses) {
    std::lock_guard lock(mutex_);
    statuses_[code] = std::move(statuses);
}

void ItavoAudioReader::setFaults(const ReaderFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void ItavoAudioReader::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.reset();
}

std::vector<HostCommand> ItavoAudioReader::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int ItavoAudioReader::refusedFrames() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::vector<std::string> ItavoAudioReader::printed() const {
    std::lock_guard lock(mutex_);
    return printed_;
}

int ItavoAudioReader::caKeyPages() const {
    std::lock_guard lock(mutex_);
    return caKeyPages_;
}

void ItavoAudioReader::plugged(platform::audio::SimulatedJack& jack) {
    std::lock_guard lock(mutex_);
    // Only a weak reference is kept; send locks it for each answer and plays nothing once the jack
    // is gone.
    jack_ = jack.shared_from_this();
}

void ItavoAudioReader::unplugged() {
    std::lock_guard lock(mutex_);
    jack_.reset();
    collecting_ = false;
    burst_.clear();
}

// --- Hearing commands (the output queue's thread)

void ItavoAudioReader::heard(const AudioFormat& format, std::span<const std::int16_t> samples, Instant at) {
    std::unique_lock lock(mutex_);
    // On a rate change, the open burst is finished at the old rate before rate_ switches. The
    // old-rate preroll is dropped because it no longer matches.
    if (format.sampleRate != rate_) {
        lock.unlock();
        endBurst();
        lock.lock();
        rate_ = format.sampleRate;
        preroll_.clear();
    }
    // Quiet samples needed to end a burst: 64 at 8 kHz, 256 at 32 kHz.
    const auto gap = static_cast<std::size_t>(kEndGapSeconds * rate_);
    const auto channels = static_cast<std::size_t>(std::max(format.channels, 1));
    for (std::size_t i = 0; i < samples.size(); i += channels) {
        const double x = samples[i];
        // A slow mean (about 32 ms) follows any DC offset; a fast mean of the distance from
        // it (about 2 ms at 8 kHz) is the level the squelch looks at.
        dc_ += (x - dc_) / 256.0;
        level_ += (std::abs(x - dc_) - level_) / 16.0;
        const bool loud = level_ > options_.squelch;
        if (!collecting_) {
            preroll_.push_back(samples[i]);
            if (preroll_.size() > kPreroll) preroll_.pop_front();
            if (loud) {
                collecting_ = true;
                quiet_ = 0;
                // The burst begins with the preroll, which already holds the loud sample.
                // burstStart_ is the time of the oldest preroll sample: for frame index 100 and 64
                // preroll samples at 8 kHz, that is at + 36/8000 s = 4.5 ms.
                burst_.assign(preroll_.begin(), preroll_.end());
                burstStart_ =
                    at + std::chrono::nanoseconds(static_cast<std::int64_t>(
                             (static_cast<double>(i / channels) - static_cast<double>(preroll_.size())) * 1e9 / rate_));
            }
            continue;
        }
        burst_.push_back(samples[i]);
        // quiet_ counts consecutive samples below the squelch. endBurst trims that trailing run
        // off the burst.
        quiet_ = loud ? 0 : quiet_ + 1;
        if (quiet_ > gap) {
            lock.unlock();
            endBurst();
            lock.lock();
        }
    }
}

void ItavoAudioReader::outputSilent(Instant) { endBurst(); }

void ItavoAudioReader::endBurst() {
    std::vector<std::int16_t> burst;
    Instant end;
    double rate = 0;
    {
        std::lock_guard lock(mutex_);
        // A call with no open burst does nothing, so the gap check and outputSilent may both fire.
        if (!collecting_) return;
        collecting_ = false;
        burst.swap(burst_);
        const std::size_t quiet = std::min(quiet_, burst.size());
        burst.resize(burst.size() - quiet);
        rate = rate_;
        // end is when the trimmed burst stopped; answers are timed from it.
        end = burstStart_ + std::chrono::nanoseconds(static_cast<std::int64_t>(burst.size() * 1e9 / rate));
        preroll_.clear();
    }
    // Very short bursts are dropped without counting as refused.
    if (burst.size() < 64) return;
    std::optional<HostCommand> command;
    Modem modem = Modem::fourK;
    FrameFault fault = FrameFault::noFrame;
    // Above 24 kHz only the 4 kbaud modem is tried. Otherwise the burst is halved and tried as
    // F2F, then as Bell-202. Bell-202's fault replaces F2F's only when Bell-202 found an 'M', so a
    // burst that looks like nothing under Bell-202 still reports F2F's reason.
    if (rate > 24000) {
        command = findHostFrame(decodeSquareFsk(burst), Modem::fourK, options_.macKey, fault);
    } else {
        const auto halved = halveRate(burst);
        modem = Modem::f2f;
        command = findHostFrame(decodeSquareFsk(halved), Modem::f2f, options_.macKey, fault);
        if (!command) {
            FrameFault bellFault = FrameFault::noFrame;
            command = findHostFrame(decodeBell202(halved), Modem::bell202, options_.macKey, bellFault);
            if (command || bellFault != FrameFault::noFrame) {
                modem = Modem::bell202;
                fault = bellFault;
            }
        }
    }
    if (!command) {
        platform::log::info("reader") << "no command in a burst of " << burst.size() << " samples (" << faultName(fault)
                                      << ")";
        std::lock_guard lock(mutex_);
        ++refused_;
        return;
    }
    handle(*command, modem, end);
}

// --- Answering

void ItavoAudioReader::handle(const HostCommand& command, Modem heardWith, Instant end) {
    std::vector<std::uint8_t> statuses;
    std::optional<ReaderFaults> faults;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        auto scripted = statuses_.find(command.code());
        // Scripted statuses are looked up, not removed, so they apply to every later command of
        // that code until replaced.
        statuses = scripted != statuses_.end() ? scripted->second : defaultStatuses(command.code());
        if (faults_ && (faults_->onlyFor < 0 || faults_->onlyFor == command.code())) faults = faults_;
    }
    platform::log::info("reader") << "command " << platform::log::hex(Bytes{command.cls, command.sub}) << " over "
                                  << modemName(heardWith);
    // Printing and CA-key page counting happen before the silent check, so a silenced command
    // still has these effects.
    if (command.code() == 0x0B01) print(command);
    if (command.code() == 0x0922) {
        std::lock_guard lock(mutex_);
        ++caKeyPages_;
    }
    if (faults && faults->silent) return;

    const Modem answerModem = heardWith == Modem::bell202 ? options_.bell202AnsweredWith : heardWith;
    Instant at = end + options_.answerDelay + (faults ? faults->delay : platform::Duration{});
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const bool last = i + 1 == statuses.size();
        const std::uint8_t status = statuses[i];
        Bytes data;
        // Only the last answer, and only with status 00, carries data. With the default 80 then
        // 00, an empty 80 answer goes first, then after cardDelay the 00 answer with the card
        // data.
        if (last && status == 0x00) {
            ScriptedCard card;
            AnswerContext context;
            {
                std::lock_guard lock(mutex_);
                card = card_;
                context.caKeyPages = caKeyPages_;
            }
            ReaderIdentity identity = options_.identity;
            identity.terminalKind = options_.terminalKind;
            context.ksnWithSerial = heardWith == Modem::bell202;
            context.emvLayout = options_.emvLayout;
            data = answerData(command, card, identity, context);
        }
        if (data.empty() && answerModem == Modem::bell202 && options_.padShortBell202Answers) data.push_back(0x00);
        // send returns the end of the rendered wave, so answers never overlap; cardDelay is added
        // after each one.
        at = send(answerFrame(command.cls, command.sub, status, data), answerModem, at, faults);
        at += options_.cardDelay;
    }
}

Instant ItavoAudioReader::send(Bytes frame, Modem modem, Instant at, const std::optional<ReaderFaults>& faults) {
    // Flipping bits of the last byte spoils the check byte, since answerFrame ends with it.
    if (faults && faults->badCheck) frame.back() ^= 0x5A;
    Bytes line;
    if (faults && faults->noiseM) line.push_back('m');
    // The noise bytes cycle through 0x31..0x37 and contain no 'm'.
    for (int i = 0; i < (faults ? faults->noiseBytes : 0); ++i) line.push_back(static_cast<std::uint8_t>(0x31 + i % 7));
    line.insert(line.end(), frame.begin(), frame.end());
    const bool bell = modem == Modem::bell202;
    // The answers open like the phone's commands: Bell-202 with alternating bits then ones
    // (both tones set the phone's decision level), square FSK with a run of ones.
    const auto bits = frameBits(line, bell ? BurstShape{160, 80, 3} : BurstShape{0, 100, 3});
    const double rate = readerRate(modem);
    const auto wave = bell ? renderBell202(bits, rate, options_.amplitude) : renderSquareFsk(bits, options_.amplitude);
    std::shared_ptr<platform::audio::SimulatedJack> jack;
    {
        std::lock_guard lock(mutex_);
        jack = jack_.lock();
    }
    // Without a jack nothing is heard, but the returned time still moves past the answer.
    if (jack) jack->play(wave, rate, at);
    return at + std::chrono::nanoseconds(static_cast<std::int64_t>(wave.size() * 1e9 / rate));
}

void ItavoAudioReader::print(const HostCommand& command) {
    const auto lines = printedLines(command);
    std::lock_guard lock(mutex_);
    printed_.insert(printed_.end(), lines.begin(), lines.end());
}

}  // namespace sim::itavo
