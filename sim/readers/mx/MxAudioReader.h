// The emulated MX-series reader on the simulated audio jack: the reader's side of the audio
// link in front of the link-level reader (MxReaderEmulator). It hears the phone's waveforms,
// answers the power-on command (modem frame A5 00 02 F2 00 47 5A) with its launch frame (kind
// 3A), acknowledges the phone's link frames with the phone's sequence bit (flags 20 or 30),
// joins request segments, hands each whole request to the link-level reader, and sends that
// reader's answers back as link frames of at most 250 payload bytes (flag 80 while more follow,
// the sequence bit the phone expects), each played again when the phone does not acknowledge
// it. A repeated request segment is acknowledged again and not passed on; so is a repeated first
// segment (the phone's resend of a request whose acknowledgement it missed) until the request's
// answer has been acknowledged.
//
// Bursts keep 120 ms apart so the phone's decoder hears each as a burst of its own.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/SimulatedJack.h"
#include "platform/core/Clock.h"
#include "sim/readers/mx/MxAudioModem.h"
#include "sim/readers/mx/MxBytePipe.h"
#include "sim/readers/mx/MxReaderEmulator.h"

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

namespace sim {

struct MxAudioReaderOptions {
    // The reader speaks Manchester: a burst of a 250-byte segment is about 23,000 samples, well
    // inside the phone's 49,999-sample burst store (FSK2 at 2400 Hz would need up to 47,000 for a
    // segment of zero bytes, more than the store holds behind its lead-in buffer).
    MxLineCode lineCode{.kind = MxLineCode::Kind::manchester};
    // The launch frame's payload when the link-level reader has no launch data of its own.
    Bytes launchPayload =
        Bytes{'M', 'X', '-', 'E', 'M', 'U', ' ', 'V', '1', '.', '0', ' ', 'S', 'N', '0', '0', '0', '0', '0', '1'};
    std::uint8_t launchKind = 0x3A;
    platform::Duration launchDelay = std::chrono::milliseconds(150);  // from hearing the power-on
    platform::Duration turnaround = std::chrono::milliseconds(30);    // from hearing a frame
    platform::Duration gap = std::chrono::milliseconds(120);          // between two bursts
    std::size_t segmentBytes = 250;
    platform::Duration resendAfter = std::chrono::milliseconds(1500);  // without an acknowledgement
    int resends = 2;
};

class MxAudioReader final : public platform::audio::JackDevice, public std::enable_shared_from_this<MxAudioReader> {
  public:
    using Options = MxAudioReaderOptions;

    // One link frame either way, with the time it ended (heard) or starts (sent).
    struct TraceEntry {
        enum class Direction { heard, sent, dropped };
        Direction direction;
        Bytes frame;
        platform::Instant at;
    };

    MxAudioReader(std::shared_ptr<MxReaderEmulator> reader, Options options);
    static std::shared_ptr<MxAudioReader> create(std::shared_ptr<MxReaderEmulator> reader, Options options = {});
    ~MxAudioReader() override;

    const std::shared_ptr<MxReaderEmulator>& reader() const { return reader_; }
    // The next `count` link frames the phone sends are not heard (neither acknowledged nor
    // passed on), as if lost on the line.
    void dropNextFrames(int count);
    // The reader's next `count` acknowledgements are lost on the line (traced as dropped): each
    // takes its time on the line, but the phone hears nothing of it.
    void dropNextAcknowledgements(int count);
    // The phone's acknowledgement of the last frame of the reader's next answer is lost on the line
    // (traced as dropped), and the reader's resend of that frame falls as the phone's next request
    // arrives: it plays the frame again on hearing the request, then takes the request.
    void replayAnswerAsNextRequestArrives();
    // Plays `frame` as it is, after the bursts already scheduled.
    void sendRaw(Bytes frame);
    std::vector<TraceEntry> trace() const;
    void clearTrace();
    int powerOns() const;
    // Modem frames that failed the reader's check.
    int refusedFrames() const;

    // JackDevice
    void heard(const platform::audio::AudioFormat& format, std::span<const std::int16_t> samples,
               platform::Instant at) override;
    void outputSilent(platform::Instant at) override;
    void plugged(platform::audio::SimulatedJack& jack) override;
    void unplugged() override;

  private:
    void handle(const Bytes& frame, platform::Instant end);
    void answerBytesArrived();
    void sendNext();
    void acknowledge(bool bit, platform::Instant heardAt);
    // Plays a link frame no earlier than `notBefore` and after the line is free (a frame traced as
    // dropped takes the line's time but does not reach the phone).
    void play(const Bytes& frame, platform::Instant notBefore, TraceEntry::Direction direction);
    void armResend();
    void record(TraceEntry::Direction direction, const Bytes& frame, platform::Instant at);
    void resetLink();

    const std::shared_ptr<MxReaderEmulator> reader_;
    const Options options_;
    std::shared_ptr<MxBytePipe> fromReader_ = std::make_shared<MxBytePipe>();
    std::unique_ptr<platform::SerialQueue> queue_;  // the reader's link work runs here

    mutable std::mutex mutex_;
    std::weak_ptr<platform::audio::SimulatedJack> jack_;
    MxPhoneListener ear_;  // under mutex_, fed on the phone's output thread
    std::vector<TraceEntry> trace_;
    int dropNext_ = 0;
    int dropAcks_ = 0;
    bool loseAnswerAck_ = false;
    int powerOns_ = 0;
    platform::Instant lineFreeAt_{};

    // Link state (the queue only).
    Bytes request_;
    std::optional<Bytes> firstSegment_;  // of the request under way, until its answer is acknowledged
    bool rxExpected_ = false;            // the bit of the phone's next request segment
    bool txBit_ = true;                  // the bit of the reader's next data frame
    Bytes pending_;                      // answer bytes not yet sent
    std::optional<Bytes> awaiting_;
    int resendsLeft_ = 0;
    bool resendOnRequest_ = false;  // the resend of `awaiting_` falls as the next request arrives
    std::shared_ptr<platform::Timer> resendTimer_;
};

}  // namespace sim
