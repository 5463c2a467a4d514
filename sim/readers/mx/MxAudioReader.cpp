/*
 * Runs the reader's half of the audio link. Samples the phone plays arrive through heard() on the
 * phone's output thread, where the listener decodes them under mutex_; each decoded frame is then
 * posted to queue_. On queue_, handle() answers power-on, acknowledges and joins request segments,
 * and passes each whole request to the link-level reader. That reader's answer comes back through
 * fromReader_, whose push handler hops onto queue_, and sendNext() sends it one segment at a time,
 * each waiting for its acknowledgement with a timed resend. mutex_ guards what both threads touch;
 * the link state is touched only on queue_.
 */
#include "sim/readers/mx/MxAudioReader.h"

#include <algorithm>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace sim {

namespace {

// The rate the listener accepts and every burst is played at; airTime() and play() both depend on
// it.
constexpr double kRate = 48000.0;

platform::Duration airTime(std::size_t samples) {
    // Truncated to whole nanoseconds: 48,000 samples give 1 s, and 2,400 give 50 ms.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(samples) * 1e9 / kRate));
}

// A link frame of the reader: A5, flags | length, length, kind, payload, CRC-8/MAXIM, 5A.
Bytes linkFrame(std::uint8_t flags, std::uint8_t kind, ByteView payload) {
    // The length counts the kind byte plus the payload and is split over 12 bits, whose top four
    // share byte 1 with the flags' top nibble: a 250-byte segment gives 251 = 0x0FB, so byte 1 is
    // just the flags and byte 2 is FB.
    const std::size_t length = payload.size() + 1;
    Bytes f{0xA5, static_cast<std::uint8_t>((flags & 0xF0) | ((length >> 8) & 0x0F)),
            static_cast<std::uint8_t>(length & 0xFF), kind};
    f.insert(f.end(), payload.begin(), payload.end());
    // The checksum covers everything after the leading A5 through the last payload byte, and the
    // frame ends up payload + 6 bytes long, which handle() relies on when it cuts the payload out.
    f.push_back(mxReaderCrc8(ByteView(f).subspan(1)));
    f.push_back(0x5A);
    return f;
}

bool isPowerOn(const Bytes& frame) {
    // Only this exact shape counts: seven bytes, a zero flags nibble, kind F2 and a single payload
    // byte of 00; the checksum and end byte are not looked at.
    return frame.size() == 7 && (frame[1] & 0xF0) == 0 && frame[3] == 0xF2 && frame[4] == 0x00;
}

}  // namespace

MxAudioReader::MxAudioReader(std::shared_ptr<MxReaderEmulator> reader, Options options)
    : reader_(std::move(reader)),
      options_(std::move(options)),
      queue_(std::make_unique<platform::SerialQueue>("mx-reader-audio")) {}

std::shared_ptr<MxAudioReader> MxAudioReader::create(std::shared_ptr<MxReaderEmulator> reader, Options options) {
    auto self = std::make_shared<MxAudioReader>(std::move(reader), std::move(options));
    std::weak_ptr<MxAudioReader> weak = self;
    // The handler runs on the pushing thread and only posts the draining to queue_, where the link
    // state lives. The weak pointer keeps the pipe, which this object owns, from keeping this
    // object alive.
    self->fromReader_->setPushHandler([weak] {
        if (auto s = weak.lock()) s->queue_->async([s] { s->answerBytesArrived(); });
    });
    // Plugged only after the handler is set, so bytes the reader pushes from then on find it in
    // place.
    self->reader_->plug(self->fromReader_);
    return self;
}

MxAudioReader::~MxAudioReader() {
    // Cancels a resend still scheduled on the queue.
    if (resendTimer_) resendTimer_->invalidate();
}

void MxAudioReader::dropNextFrames(int count) {
    std::lock_guard lock(mutex_);
    // Replaces any count still left rather than adding to it; handle() counts it down once per
    // frame heard.
    dropNext_ = count;
}

void MxAudioReader::dropNextAcknowledgements(int count) {
    std::lock_guard lock(mutex_);
    dropAcks_ = count;
}

void MxAudioReader::replayAnswerAsNextRequestArrives() {
    std::lock_guard lock(mutex_);
    // One-shot: handle() clears it when it drops the matching acknowledgement.
    loseAnswerAck_ = true;
}

void MxAudioReader::sendRaw(Bytes frame) {
    auto self = shared_from_this();
    queue_->async(
        [self, frame = std::move(frame)] { self->play(frame, platform::now(), TraceEntry::Direction::sent); });
}

std::vector<MxAudioReader::TraceEntry> MxAudioReader::trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
}

void MxAudioReader::clearTrace() {
    std::lock_guard lock(mutex_);
    trace_.clear();
}

int MxAudioReader::powerOns() const {
    std::lock_guard lock(mutex_);
    return powerOns_;
}

int MxAudioReader::refusedFrames() const {
    std::lock_guard lock(mutex_);
    return ear_.refused();
}

void MxAudioReader::record(TraceEntry::Direction direction, const Bytes& frame, platform::Instant at) {
    std::lock_guard lock(mutex_);
    trace_.push_back({direction, frame, at});
}

// --- The jack (the phone's output thread)

void MxAudioReader::plugged(platform::audio::SimulatedJack& jack) {
    std::lock_guard lock(mutex_);
    // Only a weak reference is kept; play() locks it per burst and plays nothing once the jack is
    // gone.
    jack_ = jack.shared_from_this();
}

void MxAudioReader::unplugged() {
    {
        std::lock_guard lock(mutex_);
        jack_.reset();
        // Discards half-decoded samples so they are not joined to those of a later plug.
        ear_.reset();
    }
    auto self = shared_from_this();
    // The link state belongs to queue_, so it is reset there rather than on this thread.
    queue_->async([self] { self->resetLink(); });
}

void MxAudioReader::outputSilent(platform::Instant) {
    std::lock_guard lock(mutex_);
    // Silence ends any burst in progress, so partial decoding is discarded.
    ear_.reset();
}

void MxAudioReader::heard(const platform::audio::AudioFormat& format, std::span<const std::int16_t> samples,
                          platform::Instant at) {
    // The reader's ear is built for the MX output: 48 kHz, two channels in opposite phase.
    if (format.sampleRate != kRate || format.channels != 2) return;
    // Frames are taken under the lock but posted outside it, each stamped with the time its last
    // sample ended relative to the listener's position before this feed: with first = 96,000 and
    // endFrame = 96,480 at 48 kHz, the frame ended 10 ms after `at`.
    std::vector<MxPhoneListener::Heard> frames;
    std::uint64_t first = 0;
    {
        std::lock_guard lock(mutex_);
        first = ear_.position();
        ear_.feed(samples, format.channels);
        frames = ear_.take();
    }
    auto self = shared_from_this();
    for (auto& h : frames) {
        const platform::Instant end = at + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                               static_cast<double>(h.endFrame - first) * 1e9 / format.sampleRate));
        queue_->async([self, frame = std::move(h.frame), end] { self->handle(frame, end); });
    }
}

// --- The reader's link (its queue)

void MxAudioReader::resetLink() {
    // Forgets the request, the answer and any resend. lineFreeAt_ and the trace are kept, so later
    // bursts still queue behind those already booked.
    request_.clear();
    firstSegment_.reset();
    rxExpected_ = false;
    txBit_ = true;
    pending_.clear();
    awaiting_.reset();
    resendOnRequest_ = false;
    if (resendTimer_) resendTimer_->invalidate();
    resendTimer_.reset();
}

void MxAudioReader::handle(const Bytes& frame, platform::Instant end) {
    // Checked before the fault counters, so a power-on is never dropped; it restarts the link and
    // schedules the launch frame launchDelay after the power-on ended.
    if (isPowerOn(frame)) {
        record(TraceEntry::Direction::heard, frame, end);
        {
            std::lock_guard lock(mutex_);
            ++powerOns_;
        }
        resetLink();
        Bytes payload = reader_->launchData();
        // The options' payload is used only when the link-level reader gives none.
        if (payload.empty()) payload = options_.launchPayload;
        play(linkFrame(0x00, options_.launchKind, payload), end + options_.launchDelay, TraceEntry::Direction::sent);
        return;
    }
    // Frames shorter than six bytes or of another kind than 11 are traced as heard and otherwise
    // ignored, without counting against dropNext_.
    if (frame.size() < 6 || frame[3] != 0x11) {
        record(TraceEntry::Direction::heard, frame, end);
        return;
    }
    // The branches below read 0x10 as the sequence bit, 0x20 with 0x40 as a request's first
    // segment, 0x20 alone as an acknowledgement, neither as a further segment, and 0x80 as more to
    // follow; 0x40 alone is traced and ignored.
    const std::uint8_t a = frame[1];
    const bool bit = (a & 0x10) != 0;
    // The phone's acknowledgement of the answer's last frame (nothing of the answer is left).
    const bool ackOfLastFrame =
        (a & 0x60) == 0x20 && awaiting_ && pending_.empty() && bit == (((*awaiting_)[1] & 0x10) != 0);
    bool lost = false;
    {
        std::lock_guard lock(mutex_);
        // A dropped frame changes no link state and gets no acknowledgement.
        if (dropNext_ > 0) {
            --dropNext_;
            trace_.push_back({TraceEntry::Direction::dropped, frame, end});
            return;
        }
        // Only the acknowledgement of an answer's final frame is lost this way; the flag stays set
        // across other frames until one arrives.
        lost = ackOfLastFrame && loseAnswerAck_;
        if (lost) loseAnswerAck_ = false;
        trace_.push_back({lost ? TraceEntry::Direction::dropped : TraceEntry::Direction::heard, frame, end});
    }
    if (lost) {
        // The frame waits on for its acknowledgement; its resend comes with the next request.
        if (resendTimer_) resendTimer_->invalidate();
        // awaiting_ is kept and the timer stopped, so the frame is neither resent on its own nor
        // given up; the next first segment replays it.
        resendOnRequest_ = true;
        return;
    }
    // Skips A5, the two length bytes and the kind in front, and the checksum and end byte behind.
    const ByteView payload = ByteView(frame).subspan(4, frame.size() - 6);
    bool complete = false;
    // Whole-frame equality, sequence bit and checksum included, identifies the phone's resend of
    // the same first segment, which is acknowledged again without restarting the request.
    if ((a & 0x20) && (a & 0x40) && firstSegment_ == frame) {
        // The phone missed the acknowledgement and plays the request's first segment again: the
        // request is under way already.
        acknowledge(bit, end);
    } else if ((a & 0x20) && (a & 0x40)) {
        // The first segment of a new request: whatever was under way is over (a resend that falls
        // just now still goes out first).
        if (resendOnRequest_ && awaiting_) play(*awaiting_, end, TraceEntry::Direction::sent);
        resendOnRequest_ = false;
        firstSegment_ = frame;
        pending_.clear();
        awaiting_.reset();
        if (resendTimer_) resendTimer_->invalidate();
        request_.assign(payload.begin(), payload.end());
        // Both bits are set opposite to the phone's: after a first segment with bit 1, the next
        // segment and the answer's first frame both carry bit 0.
        rxExpected_ = !bit;
        txBit_ = !bit;
        acknowledge(bit, end);
        // The request is whole when 0x80 is clear, so a first segment without it is a one-segment
        // request.
        complete = !(a & 0x80);
    } else if (a & 0x20) {
        // The phone acknowledges the reader's data frame with its bit.
        if (awaiting_ && bit == (((*awaiting_)[1] & 0x10) != 0)) {
            // Only an acknowledgement carrying the waiting frame's bit advances the answer; any
            // other is ignored, and the resend timer stays in charge.
            txBit_ = !bit;
            awaiting_.reset();
            if (resendTimer_) resendTimer_->invalidate();
            sendNext();
            if (!awaiting_) firstSegment_.reset();  // the answer is through
        }
    } else if (!(a & 0x40)) {
        // Only the expected bit appends. A repeat with the old bit is acknowledged again so that a
        // phone that lost the acknowledgement can move on.
        if (bit == rxExpected_) {
            request_.insert(request_.end(), payload.begin(), payload.end());
            rxExpected_ = !bit;
            txBit_ = !bit;
            acknowledge(bit, end);
            complete = !(a & 0x80);
        } else {
            acknowledge(bit, end);  // a segment heard before: acknowledged again, not passed on
        }
    }
    if (complete) {
        // Moved into a local and then cleared, since a moved-from vector's contents are
        // unspecified; the link is ready for the next request before receive() runs.
        const Bytes request = std::move(request_);
        request_.clear();
        reader_->receive(request);
    }
}

void MxAudioReader::acknowledge(bool bit, platform::Instant heardAt) {
    bool lost = false;
    {
        std::lock_guard lock(mutex_);
        // Counts down once per acknowledgement; a lost one is still booked on the line and traced,
        // only not played to the jack.
        if (dropAcks_ > 0) {
            --dropAcks_;
            lost = true;
        }
    }
    // A lost acknowledgement is played all the same (the reader cannot tell): it takes its time on
    // the line, and what the reader sends next comes after it.
    play(linkFrame(bit ? 0x30 : 0x20, 0x11, {}), heardAt + options_.turnaround,
         lost ? TraceEntry::Direction::dropped : TraceEntry::Direction::sent);
}

void MxAudioReader::answerBytesArrived() {
    // Drains everything queued so far; it runs on queue_, so pending_ needs no lock.
    const Bytes more = fromReader_->pull(fromReader_->size());
    pending_.insert(pending_.end(), more.begin(), more.end());
    sendNext();
}

void MxAudioReader::sendNext() {
    // One frame in flight at a time; the rest waits in pending_ until the acknowledgement comes.
    if (awaiting_ || pending_.empty()) return;
    // With 600 bytes pending and 250 per segment, three frames go out in turn: 250 and 250 with
    // 0x80 set, then 100 without it.
    const std::size_t n = std::min(options_.segmentBytes, pending_.size());
    const bool more = pending_.size() > n;
    const Bytes frame = linkFrame(static_cast<std::uint8_t>((more ? 0x80 : 0x00) | (txBit_ ? 0x10 : 0x00)), 0x11,
                                  ByteView(pending_).first(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
    awaiting_ = frame;
    // Each new frame gets the full resend count.
    resendsLeft_ = options_.resends;
    play(frame, platform::now(), TraceEntry::Direction::sent);
    // play() has already booked this frame on the line, so armResend() counts from its end.
    armResend();
}

void MxAudioReader::armResend() {
    platform::Instant ends;
    {
        std::lock_guard lock(mutex_);
        ends = lineFreeAt_;
    }
    // The wait runs from when the line falls free: with the line busy 200 ms more and resendAfter
    // 1,500 ms, the resend fires in 1,700 ms.
    const platform::Duration wait = std::max(ends - platform::now(), platform::Duration::zero()) + options_.resendAfter;
    std::weak_ptr<MxAudioReader> weak = shared_from_this();
    if (resendTimer_) resendTimer_->invalidate();
    resendTimer_ = queue_->asyncAfter(wait, [weak] {
        auto self = weak.lock();
        // Does nothing if the frame was acknowledged or the link reset in the meantime.
        if (!self || !self->awaiting_) return;
        // Post-decrement: with resends = 2 the frame is replayed twice, three plays in all, before
        // the answer is given up.
        if (self->resendsLeft_-- > 0) {
            self->play(*self->awaiting_, platform::now(), TraceEntry::Direction::sent);
            self->armResend();
            return;
        }
        // The phone is gone: the rest of the answer is dropped.
        self->awaiting_.reset();
        self->pending_.clear();
    });
}

void MxAudioReader::play(const Bytes& frame, platform::Instant notBefore, TraceEntry::Direction direction) {
    // Modulated outside the lock; only the line booking and the trace need it.
    const std::vector<std::int16_t> samples = mxModulate(frame, options_.lineCode);
    std::shared_ptr<platform::audio::SimulatedJack> jack;
    platform::Instant start;
    {
        std::lock_guard lock(mutex_);
        jack = jack_.lock();
        // Starts at the latest of notBefore, now, and gap after the last booked burst: with the
        // line free at t, gap 120 ms and notBefore t + 30 ms, the burst starts at t + 120 ms.
        start = std::max({notBefore, platform::now(), lineFreeAt_ + options_.gap});
        lineFreeAt_ = start + airTime(samples.size());
        trace_.push_back({direction, frame, start});
    }
    // Dropped frames, and bursts with no jack plugged, still keep their booking and trace entry.
    if (jack && direction != TraceEntry::Direction::dropped) jack->play(samples, kRate, start);
}

}  // namespace sim
