#include "sim/readers/itavo_audio/ItavoAudioReader.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // single DES is only offered through the low-level API
#include <openssl/des.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log/Log.h"
#include "platform/text/Encoding.h"

namespace sim::itavo {

using platform::Instant;
using platform::audio::AudioFormat;

namespace {

// A command is over once the line has been quiet this long (the phone's waveforms have no
// quiet stretch inside them: 64 silent samples at most, 2 ms at 32 kHz).
constexpr double kEndGapSeconds = 0.008;
constexpr std::size_t kPreroll = 64;

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

void appendLv(Bytes& out, const Bytes& field) {
    out.push_back(static_cast<std::uint8_t>(field.size()));
    out.insert(out.end(), field.begin(), field.end());
}

// The card number as 8 BCD bytes (the last 16 digits, left-padded with zeros).
Bytes panBcd(const std::string& pan) {
    std::string digits = pan.size() > 16 ? pan.substr(pan.size() - 16) : std::string(16 - pan.size(), '0') + pan;
    return fromHex(digits);
}

Bytes encrypt(Bytes plain, const MacKey& key) {
    plain.resize((plain.size() + 7) / 8 * 8, 0);
    DES_cblock k;
    std::memcpy(k, key.data(), sizeof k);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&k, &schedule);
    for (std::size_t at = 0; at < plain.size(); at += 8) {
        DES_cblock block;
        std::memcpy(block, plain.data() + at, 8);
        DES_ecb_encrypt(&block, reinterpret_cast<DES_cblock*>(plain.data() + at), &schedule, DES_ENCRYPT);
    }
    return plain;
}

// The L|field at `at` of the command data (empty when the data ends first).
Bytes lvAt(const Bytes& data, std::size_t at) {
    if (at >= data.size()) return {};
    const std::size_t n = std::min<std::size_t>(data[at], data.size() - at - 1);
    return Bytes(data.begin() + static_cast<long>(at) + 1, data.begin() + static_cast<long>(at + 1 + n));
}

std::vector<std::uint8_t> defaultStatuses(std::uint16_t code) {
    if (code == 0x0203 || code == 0x0293 || code == 0x02A0) return {0x80, 0x00};
    return {0x00};
}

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
    if (format.sampleRate != rate_) {
        lock.unlock();
        endBurst();
        lock.lock();
        rate_ = format.sampleRate;
        preroll_.clear();
    }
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
                burst_.assign(preroll_.begin(), preroll_.end());
                burstStart_ =
                    at + std::chrono::nanoseconds(static_cast<std::int64_t>(
                             (static_cast<double>(i / channels) - static_cast<double>(preroll_.size())) * 1e9 / rate_));
            }
            continue;
        }
        burst_.push_back(samples[i]);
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
        if (!collecting_) return;
        collecting_ = false;
        burst.swap(burst_);
        const std::size_t quiet = std::min(quiet_, burst.size());
        burst.resize(burst.size() - quiet);
        rate = rate_;
        end = burstStart_ + std::chrono::nanoseconds(static_cast<std::int64_t>(burst.size() * 1e9 / rate));
        preroll_.clear();
    }
    if (burst.size() < 64) return;
    std::optional<HostCommand> command;
    Modem modem = Modem::fourK;
    FrameFault fault = FrameFault::noFrame;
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
        statuses = scripted != statuses_.end() ? scripted->second : defaultStatuses(command.code());
        if (faults_ && (faults_->onlyFor < 0 || faults_->onlyFor == command.code())) faults = faults_;
    }
    platform::log::info("reader") << "command " << platform::log::hex(Bytes{command.cls, command.sub}) << " over "
                                  << modemName(heardWith);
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
        Bytes data = last && status == 0x00 ? answerData(command, heardWith) : Bytes{};
        if (data.empty() && answerModem == Modem::bell202 && options_.padShortBell202Answers) data.push_back(0x00);
        at = send(answerFrame(command.cls, command.sub, status, data), answerModem, at, faults);
        at += options_.cardDelay;
    }
}

Instant ItavoAudioReader::send(Bytes frame, Modem modem, Instant at, const std::optional<ReaderFaults>& faults) {
    if (faults && faults->badCheck) frame.back() ^= 0x5A;
    Bytes line;
    if (faults && faults->noiseM) line.push_back('m');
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
    if (jack) jack->play(wave, rate, at);
    return at + std::chrono::nanoseconds(static_cast<std::int64_t>(wave.size() * 1e9 / rate));
}

Bytes ItavoAudioReader::answerData(const HostCommand& command, Modem heardWith) {
    ScriptedCard card;
    {
        std::lock_guard lock(mutex_);
        card = card_;
    }
    const Bytes ksn = fromHex(options_.ksn);
    const Bytes serial = fromHex(options_.serial);
    const Bytes psam = fromHex(options_.psam);
    const Bytes track = encrypt(ascii(card.track2), options_.dataKey);
    const Bytes mac = encrypt(panBcd(card.pan), options_.dataKey);
    Bytes d;
    switch (command.code()) {
        case 0x091B: {  // kind, flags (serial, version), serial, version, terminal flags
            d = {options_.terminalKind, 0x00, 0x03, 0x00};
            appendLv(d, serial);
            appendLv(d, ascii(options_.version));
            d.push_back(0x01);
            break;
        }
        case 0x0200:  // Bell-202 readers: KSN (8) and serial (10); the others: KSN and 7 version bytes
            if (heardWith == Modem::bell202) {
                d.assign(ksn.begin(), ksn.begin() + 8);
                d.insert(d.end(), serial.begin(), serial.end());
            } else {
                d = ksn;
                const Bytes v = ascii(options_.version);
                d.insert(d.end(), v.begin(), v.begin() + 7);
            }
            break;
        case 0x0280:  // PSAM (8), serial (10)
            d = psam;
            d.insert(d.end(), serial.begin(), serial.end());
            break;
        case 0x0203: {  // swipe: track lengths, random, KSN and card number lengths, then the fields
            const std::uint8_t ctrl = command.data.empty() ? 0 : command.data[0];
            const Bytes random = lvAt(command.data, 1);
            const Bytes number = ascii(card.pan);
            const Bytes lengths = {0x00, static_cast<std::uint8_t>(track.size()), 0x00};
            d = lengths;
            d.push_back(static_cast<std::uint8_t>(random.size()));
            d.push_back(static_cast<std::uint8_t>(ksn.size()));
            d.push_back(static_cast<std::uint8_t>(number.size()));
            if (ctrl & 0x08) d.insert(d.end(), lengths.begin(), lengths.end());
            d.insert(d.end(), track.begin(), track.end());
            d.insert(d.end(), random.begin(), random.end());
            d.insert(d.end(), ksn.begin(), ksn.end());
            d.insert(d.end(), number.begin(), number.end());
            const Bytes expiry = ascii(card.expiry);
            d.insert(d.end(), expiry.begin(), expiry.end());
            if (ctrl & 0x02) {
                d.insert(d.end(), mac.begin(), mac.end());
                d.insert(d.end(), 4, 0x00);
            }
            break;
        }
        case 0x0293: {  // combined read by the command's mode
            const std::uint8_t m = command.data.empty() ? 0 : command.data[0];
            d.push_back(0x08);  // the card number is present
            if (m == 3) {
                appendLv(d, ascii(card.pan));
                appendLv(d, ascii(card.track2));
            } else if (m == 1 || m == 2) {
                appendLv(d, encrypt(ascii(card.pan), options_.dataKey));
                appendLv(d, track);
                appendLv(d, encrypt(Bytes{0x06, 0x12, 0x34, 0x56}, options_.dataKey));
                appendLv(d, psam);
                appendLv(d, serial);
                appendLv(d, mac);
            }
            break;
        }
        case 0x02A0: {
            const Bytes number = ascii(card.pan);
            const Bytes expiry = ascii(card.expiry);
            const std::uint8_t type = card.ic ? 0x01 : 0x00;
            auto icData = [&](Bytes& out, bool lengthOfSequence) {
                if (!card.ic) return;
                out.insert(out.end(), lengthOfSequence ? 2 : 1, 0x00);
                if (lengthOfSequence) out.push_back(0x01);
                out.push_back(card.sequence);
                out.insert(out.end(), {0x42, 0x03, 0x00});  // CVM result
                out.push_back(static_cast<std::uint8_t>(card.data55.size() >> 8));
                out.push_back(static_cast<std::uint8_t>(card.data55.size()));
                out.insert(out.end(), card.data55.begin(), card.data55.end());
            };
            if (options_.emvLayout == EmvLayout::mode2) {
                // F1: track lengths and MAC follow, no random; F3 and F4 clear.
                d = {0x80 | 0x10 | 0x02, 0x00, 0x00, 0x00, type, static_cast<std::uint8_t>(track.size())};
                d.insert(d.end(), track.begin(), track.end());
                d.insert(d.end(), {0x00, static_cast<std::uint8_t>(track.size()), 0x00});
                d.insert(d.end(), expiry.begin(), expiry.end());
                d.push_back(static_cast<std::uint8_t>(number.size()));
                d.insert(d.end(), number.begin(), number.end());
                const Bytes pan = panBcd(card.pan);
                d.insert(d.end(), pan.begin(), pan.end());
                icData(d, false);
                appendLv(d, ksn);
                d.insert(d.end(), mac.begin(), mac.end());
            } else {
                // A: MAC; B: card number, PSAM and serial follow; C3: expiry in the track block.
                const std::uint8_t mode = command.data.empty() ? 0 : command.data[0];
                d = {0x02, 0x08 | 0x10 | 0x20, 0x04, 0x00, type};
                if (mode == 2 || mode == 3) appendLv(d, encrypt(number, options_.dataKey));
                appendLv(d, number);
                const Bytes pan = panBcd(card.pan);
                d.push_back(static_cast<std::uint8_t>(track.size() + pan.size() + expiry.size()));
                d.insert(d.end(), track.begin(), track.end());
                d.insert(d.end(), pan.begin(), pan.end());
                d.insert(d.end(), expiry.begin(), expiry.end());
                if (mode == 1) appendLv(d, encrypt(Bytes{0x06, 0x12, 0x34, 0x56}, options_.dataKey));
                icData(d, true);
                appendLv(d, psam);
                appendLv(d, serial);
                d.push_back(0x00);
                d.insert(d.end(), mac.begin(), mac.end());
            }
            break;
        }
        case 0x0B01: {  // the next package the reader wants: page << 4 | total
            const std::uint8_t pageTotal = command.data.empty() ? 0x11 : command.data[0];
            const int page = pageTotal >> 4;
            d.push_back(static_cast<std::uint8_t>(((page + 1) << 4) | (pageTotal & 0x0F)));
            break;
        }
        case 0x0922: {  // CA key pages received so far (2: the update is complete)
            std::lock_guard lock(mutex_);
            d.push_back(static_cast<std::uint8_t>(caKeyPages_));
            break;
        }
        case 0x0923:  // result 00, script result 90 00, no data
            d = {0x00, 0x02, 0x90, 0x00};
            break;
        default:
            break;
    }
    return d;
}

void ItavoAudioReader::print(const HostCommand& command) {
    // page << 4 | total, copies, then the package: its line count, then per line its type,
    // its length and its GB18030 text.
    if (command.data.size() < 3) return;
    const int copies = std::max<int>(command.data[1], 1);
    const Bytes package(command.data.begin() + 2, command.data.end());
    std::vector<std::string> lines;
    std::size_t at = 1;
    for (int line = 0; line < package[0] && at + 2 <= package.size(); ++line) {
        const std::size_t n = std::min<std::size_t>(package[at + 1], package.size() - at - 2);
        auto text =
            platform::text::decode(platform::ByteView(package).subspan(at + 2, n), platform::text::Encoding::gb18030);
        lines.push_back(text.value_or("?"));
        at += 2 + n;
    }
    std::lock_guard lock(mutex_);
    for (int c = 0; c < copies; ++c) printed_.insert(printed_.end(), lines.begin(), lines.end());
}

}  // namespace sim::itavo
