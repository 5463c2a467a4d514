// The emulated Itavo audio reader: a device plugged into the simulated jack. It hears the
// phone's commands (finds each burst, halves 16 kHz to 8 kHz for F2F and Bell-202, decodes
// with its own modems, checks the frame: XOR, length, padding, MAC), answers from a script
// per class and sub-command with the scripted card, and plays its answers back into the
// jack on the reader's side of the line codes. Print jobs land in a printer sink. Fault
// knobs delay, silence or spoil answers.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/SimulatedJack.h"
#include "sim/readers/itavo_audio/HostFrame.h"
#include "sim/readers/itavo_audio/ReaderModems.h"

namespace sim::itavo {

// What to do wrong with the answers to one command (or every command).
struct ReaderFaults {
    int onlyFor = -1;            // class << 8 | sub; −1: every command
    platform::Duration delay{};  // added before the answer
    bool silent = false;         // no answer at all
    bool badCheck = false;       // the answer's check byte is wrong
    int noiseBytes = 0;          // bytes of noise before the 'm' (no 'm' among them)
    bool noiseM = false;         // a noise 'm' comes first, so the phone's frame search fails on it
};

class ItavoAudioReader final : public platform::audio::JackDevice {
  public:
    struct Options {
        MacKey macKey{};                         // the reader's copy of the phone's MAC key
        Modem bell202AnsweredWith = Modem::f2f;  // mode 0 (the printer reader) or Bell-202 (mode 3)
        EmvLayout emvLayout = EmvLayout::mode2;
        std::uint8_t terminalKind = 0x17;  // 09 1B kind byte (reported as its hex digits read as decimal)
        platform::Duration answerDelay = std::chrono::milliseconds(40);
        platform::Duration cardDelay = std::chrono::milliseconds(600);  // from "waiting for a card" to the read
        // A data-less answer on Bell-202 is 10 bytes, which the phone's decoder never
        // delivers; the reader adds one byte so the answer is heard.
        bool padShortBell202Answers = true;
        double amplitude = 24000;  // peak of the reader's output
        double squelch = 1500;     // mean level that counts as a command on the line
        // KSN, serial, PSAM, version and data key (the kind byte is terminalKind above).
        ReaderIdentity identity;
    };

    explicit ItavoAudioReader(Options options);

    void insertCard(const ScriptedCard& card);
    // The statuses of the answers to the next commands of `code` (class << 8 | sub), in
    // order; the last answer carries the data. Default: 80 then 00 for 02 03, 02 93 and 02 A0,
    // 00 otherwise.
    void setStatuses(std::uint16_t code, std::vector<std::uint8_t> statuses);
    void setFaults(const ReaderFaults& faults);
    void clearFaults();

    std::vector<HostCommand> commands() const;  // every command that passed the check
    int refusedFrames() const;                  // bursts that held no valid command
    std::vector<std::string> printed() const;   // printer sink: each printed line (UTF-8), per copy
    int caKeyPages() const;

    // JackDevice
    void heard(const platform::audio::AudioFormat& format, std::span<const std::int16_t> samples,
               platform::Instant at) override;
    void outputSilent(platform::Instant at) override;
    void plugged(platform::audio::SimulatedJack& jack) override;
    void unplugged() override;

  private:
    void endBurst();
    void handle(const HostCommand& command, Modem heardWith, platform::Instant end);
    void print(const HostCommand& command);
    platform::Instant send(Bytes frame, Modem modem, platform::Instant at, const std::optional<ReaderFaults>& faults);

    Options options_;
    mutable std::mutex mutex_;
    std::weak_ptr<platform::audio::SimulatedJack> jack_;
    ScriptedCard card_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> statuses_;
    std::optional<ReaderFaults> faults_;
    std::vector<HostCommand> commands_;
    int refused_ = 0;
    std::vector<std::string> printed_;
    int caKeyPages_ = 0;

    // The burst being heard.
    double rate_ = 0;
    double dc_ = 0;
    double level_ = 0;
    bool collecting_ = false;
    std::size_t quiet_ = 0;
    std::deque<std::int16_t> preroll_;
    std::vector<std::int16_t> burst_;
    platform::Instant burstStart_{};
};

}  // namespace sim::itavo
