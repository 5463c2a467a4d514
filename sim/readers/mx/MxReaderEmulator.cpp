/*
 * Emulates the reader's end of the link on its own serial queue. Bytes from the host are copied
 * onto that queue, parsed into frames and traced. Each frame is then answered from a once-script
 * for its command code, the lasting script, a route handler, or code "01", in that order. Answers
 * become frames carrying the request's serial plus one. They can be preceded by "08" progress
 * frames and can be delayed, spaced, duplicated, split or damaged, then scheduled on the queue.
 * Each one is traced before its bytes reach the host pipe. Shared state lives under one mutex, and
 * a condition variable wakes callers waiting on the trace.
 */
#include "sim/readers/mx/MxReaderEmulator.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"

namespace sim {

namespace {

// The answer body: the two code characters, then the payload.
Bytes answerBody(const std::string& code, const Bytes& payload) {
    Bytes body(code.begin(), code.end());
    // Pads a short code with '0' and cuts a longer one to two characters; "1" becomes "10".
    body.resize(2, '0');
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

Bytes codeBytes(const std::string& code) {
    Bytes cmd;
    // Reads at most two hex pairs: "1B49" gives 0x1B 0x49, and a shorter code is padded with zero
    // bytes. A non-hex pair makes stoi throw.
    for (std::size_t i = 0; i + 1 < code.size() && cmd.size() < 2; i += 2) {
        cmd.push_back(static_cast<std::uint8_t>(std::stoi(code.substr(i, 2), nullptr, 16)));
    }
    cmd.resize(2, 0);
    return cmd;
}

// The frame's bytes with the faults applied.
Bytes damaged(const MxFrame& frame, const MxFrameFaults& faults) {
    Bytes bytes = buildMxFrame(frame);
    if (faults.length) {
        bytes[1] = (*faults.length)[0];
        bytes[2] = (*faults.length)[1];
    }
    if (faults.marker) bytes[5] = *faults.marker;
    if (faults.etx) bytes[bytes.size() - 2] = *faults.etx;
    // After any field is overwritten, the last byte is recomputed as the XOR of every byte except
    // the first and last, so only the chosen field is wrong. badLrc then flips that check byte.
    if (faults.length || faults.marker || faults.etx) {
        bytes.back() = mxXor(ByteView(bytes).subspan(1, bytes.size() - 2));
    }
    if (faults.badLrc) bytes.back() ^= 0xFF;
    // Cutting happens before the leading bytes are added, so cutAfter counts from the frame's own
    // first byte.
    if (faults.cutAfter > 0 && faults.cutAfter < bytes.size()) bytes.resize(faults.cutAfter);
    bytes.insert(bytes.begin(), faults.leading.begin(), faults.leading.end());
    return bytes;
}

}  // namespace

MxReply MxReply::answer(Bytes payload) {
    MxReply reply;
    reply.payload = std::move(payload);
    return reply;
}

MxReply MxReply::withCode(std::string code) {
    MxReply reply;
    reply.code = std::move(code);
    return reply;
}

std::string MxTraceEntry::hex() const {
    std::string text;
    char digits[4];
    for (std::uint8_t b : raw) {
        // Uppercase pairs separated by single spaces, for example "1B 49"; four chars hold " XX"
        // and its terminator.
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", b);
        text += digits;
    }
    return text;
}

// --- Scripts

MxScript& MxScript::edit(const std::function<void(MxReply&)>& change) {
    // Takes the reader's mutex, so replyFor never copies a half-edited reply.
    std::lock_guard lock(*mutex_);
    change(*reply_);
    return *this;
}

MxScript& MxScript::answer(Bytes payload) {
    return edit([&](MxReply& r) {
        // answer also resets the code to "00", undoing an earlier code().
        r.code = "00";
        r.payload = std::move(payload);
    });
}
MxScript& MxScript::code(std::string answerCode) {
    return edit([&](MxReply& r) { r.code = std::move(answerCode); });
}
MxScript& MxScript::processing(int count, Bytes payload) {
    return edit([&](MxReply& r) {
        r.processing = count;
        r.processingPayload = std::move(payload);
    });
}
MxScript& MxScript::silent() {
    return edit([](MxReply& r) { r.silent = true; });
}
MxScript& MxScript::drop() {
    return edit([](MxReply& r) { r.drop = true; });
}
MxScript& MxScript::delay(platform::Duration d) {
    return edit([d](MxReply& r) { r.delay = d; });
}
MxScript& MxScript::spacing(platform::Duration d) {
    return edit([d](MxReply& r) { r.spacing = d; });
}
MxScript& MxScript::serial(std::uint8_t value) {
    return edit([value](MxReply& r) { r.serial = value; });
}
MxScript& MxScript::duplicate() {
    return edit([](MxReply& r) { r.duplicate = true; });
}
MxScript& MxScript::truncate(std::size_t bytes) {
    return edit([bytes](MxReply& r) { r.truncate = bytes; });
}
MxScript& MxScript::faults(MxFrameFaults faults) {
    return edit([&](MxReply& r) { r.faults = std::move(faults); });
}
MxScript& MxScript::badLrc() {
    return edit([](MxReply& r) { r.faults.badLrc = true; });
}
MxScript& MxScript::once() {
    return edit([](MxReply& r) { r.once = true; });
}

// --- The reader

std::shared_ptr<MxReaderEmulator> MxReaderEmulator::create() {
    std::shared_ptr<MxReaderEmulator> reader(new MxReaderEmulator());
    // The reset command always has a default answer with an empty payload, which routes or scripts
    // may replace.
    reader->route("1D08", [](const MxRequest&) { return MxReply::answer({}); });
    return reader;
}

MxReaderEmulator::MxReaderEmulator() : queue_(std::make_unique<platform::SerialQueue>("mx-reader")) {}

MxReaderEmulator::~MxReaderEmulator() {
    // Drops answers still scheduled, then ends the reader's thread.
    queue_->sync([this] { queue_->loop().clear(); });
    queue_.reset();
}

void MxReaderEmulator::route(const std::string& code, Handler handler) {
    std::lock_guard lock(mutex_);
    // A later route for the same code replaces the earlier handler.
    routes_[code] = std::move(handler);
}

MxScript MxReaderEmulator::on(const std::string& code) {
    auto reply = std::make_shared<MxReply>();
    std::lock_guard lock(mutex_);
    auto& scripts = scripts_[code];
    // A lasting script replaces the lasting one; once-scripts queue in front of it.
    std::erase_if(scripts, [](const std::shared_ptr<MxReply>& r) { return !r->once; });
    scripts.push_back(reply);
    // The script shares the queued reply, so its edits reach the entry replyFor reads.
    return MxScript(reply, &mutex_);
}

void MxReaderEmulator::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

MxReply MxReaderEmulator::replyFor(const MxRequest& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto scripts = scripts_.find(request.code);
        if (scripts != scripts_.end() && !scripts->second.empty()) {
            auto& queue = scripts->second;
            // Once-scripts first, in the order written; the lasting one (at most one) after them.
            auto it = std::find_if(queue.begin(), queue.end(), [](const auto& r) { return r->once; });
            // Without once-scripts, the lasting script is answered every time and never removed.
            if (it == queue.end()) return *queue.front();
            MxReply reply = **it;
            queue.erase(it);
            return reply;
        }
        auto route = routes_.find(request.code);
        // The handler is copied out and called after the lock is released, so a handler can call
        // back into the reader's locked methods.
        if (route != routes_.end()) handler = route->second;
    }
    if (handler) return handler(request);
    return MxReply::withCode("01");
}

void MxReaderEmulator::notice(const std::string& code, const std::string& answerCode, Bytes payload,
                              MxFrameFaults faults) {
    auto self = shared_from_this();
    // A notice uses serial 0 and the notice marker and goes out at once, after work already on the
    // queue.
    queue_->async([self, code, answerCode, payload = std::move(payload), faults] {
        MxFrame frame{codeBytes(code), kMxNoticeMarker, 0, answerBody(answerCode, payload)};
        self->send(damaged(frame, faults), frame, MxTraceEntry::Direction::toHost);
    });
}

void MxReaderEmulator::sendRaw(Bytes bytes) {
    auto self = shared_from_this();
    queue_->async([self, bytes = std::move(bytes)] {
        std::shared_ptr<MxBytePipe> pipe;
        {
            std::lock_guard lock(self->mutex_);
            pipe = self->toHost_;
        }
        MxTraceEntry entry;
        entry.direction = MxTraceEntry::Direction::toHost;
        entry.raw = bytes;
        self->record(std::move(entry));
        // Raw bytes are traced without a code even when unplugged, but reach the host only while a
        // pipe is plugged.
        if (pipe) pipe->push(bytes);
    });
}

void MxReaderEmulator::setLaunchData(Bytes data) {
    std::lock_guard lock(mutex_);
    launchData_ = std::move(data);
}

Bytes MxReaderEmulator::launchData() const {
    std::lock_guard lock(mutex_);
    return launchData_;
}

std::vector<MxTraceEntry> MxReaderEmulator::trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
}

void MxReaderEmulator::clearTrace() {
    std::lock_guard lock(mutex_);
    trace_.clear();
}

bool MxReaderEmulator::waitForTrace(const std::function<bool(const std::vector<MxTraceEntry>&)>& done,
                                    std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Re-checks the predicate after each record; returns false if it still fails when the limit
    // runs out.
    return traceChanged_.wait_for(lock, limit, [&] { return done(trace_); });
}

std::size_t mxRequestCount(const std::vector<MxTraceEntry>& trace, const std::string& code) {
    return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const MxTraceEntry& e) {
        // Counts only frames the reader received; refused bytes never count.
        return e.direction == MxTraceEntry::Direction::toReader && e.code == code;
    }));
}

std::size_t MxReaderEmulator::requestCount(const std::string& code) const {
    std::lock_guard lock(mutex_);
    return mxRequestCount(trace_, code);
}

bool MxReaderEmulator::waitForRequests(const std::string& code, std::size_t count,
                                       std::chrono::milliseconds limit) const {
    return waitForTrace([&](const std::vector<MxTraceEntry>& trace) { return mxRequestCount(trace, code) >= count; },
                        limit);
}

void MxReaderEmulator::record(MxTraceEntry entry) {
    entry.at = platform::now();
    std::lock_guard lock(mutex_);
    trace_.push_back(std::move(entry));
    traceChanged_.notify_all();
}

// --- The loopback's reader end

void MxReaderEmulator::plug(std::shared_ptr<MxBytePipe> toHost) {
    std::lock_guard lock(mutex_);
    toHost_ = std::move(toHost);
}

void MxReaderEmulator::setUnplugHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    unplugHandler_ = std::move(handler);
}

// Moving the handler out makes it run at most once; it runs outside the lock because it closes the
// connection and dispatches events.
void MxReaderEmulator::unplug() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = std::move(unplugHandler_);
        toHost_.reset();
    }
    if (handler) handler();
}

void MxReaderEmulator::receive(ByteView bytes) {
    auto self = shared_from_this();
    // The view is copied because the caller's bytes need not outlive this call. The parser is
    // touched only on the queue, so its partial-frame state needs no lock.
    queue_->async([self, bytes = Bytes(bytes.begin(), bytes.end())] {
        auto parsed = self->parser_.feed(bytes);
        for (auto& refused : parsed.refused) {
            MxTraceEntry entry;
            entry.direction = MxTraceEntry::Direction::refused;
            entry.raw = std::move(refused);
            self->record(std::move(entry));
        }
        for (const auto& frame : parsed.frames) self->handle(frame);
    });
}

void MxReaderEmulator::handle(const MxFrame& frame) {
    MxTraceEntry in;
    in.direction = MxTraceEntry::Direction::toReader;
    in.code = frame.code();
    in.marker = frame.marker;
    in.serial = frame.serial;
    in.body = frame.body;
    in.raw = buildMxFrame(frame);
    record(std::move(in));

    const MxRequest request{frame.code(), frame.cmd, frame.serial, frame.body};
    // Reset handlers are copied out of the lock and run before the reply is built, so the reset
    // has happened before the answer is scheduled.
    if (request.code == "1D08") {
        std::vector<std::function<void()>> handlers;
        {
            std::lock_guard lock(mutex_);
            handlers = resetHandlers_;
        }
        for (const auto& handler : handlers) handler();
    }
    answer(request, replyFor(request));
}

void MxReaderEmulator::onReset(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    resetHandlers_.push_back(std::move(handler));
}

void MxReaderEmulator::respond(const MxRequest& request, MxReply reply) {
    auto self = shared_from_this();
    // Lets a handler answer later, through the queue, instead of returning its reply at once.
    queue_->async([self, request, reply = std::move(reply)] { self->answer(request, reply); });
}

void MxReaderEmulator::after(platform::Duration delay, std::function<void()> work) {
    queue_->asyncAfter(delay, std::move(work));
}

void MxReaderEmulator::answer(const MxRequest& request, const MxReply& reply) {
    // Silent sends nothing at all, not even progress frames.
    if (reply.silent) return;
    // An answer carries the request's serial plus one.
    const auto answerSerial = static_cast<std::uint8_t>(request.serial + 1);
    platform::Duration at = reply.delay;
    // Progress frames go out at delay, delay + spacing, and so on; drop below still lets them
    // through and withholds only the final frame.
    for (int i = 0; i < reply.processing; ++i) {
        MxFrame progress{request.cmd, kMxRequestMarker, answerSerial, answerBody("08", reply.processingPayload)};
        schedule(at, buildMxFrame(progress), progress, MxTraceEntry::Direction::toHost);
        at += reply.spacing;
    }
    if (reply.drop) return;
    Bytes payload = reply.payload;
    // min caps the cut, so a truncate larger than the payload empties it.
    payload.resize(payload.size() - std::min(reply.truncate, payload.size()));
    MxFrame final{request.cmd, kMxRequestMarker, reply.serial.value_or(answerSerial), answerBody(reply.code, payload)};
    const Bytes bytes = damaged(final, reply.faults);
    const std::size_t piece = reply.faults.splitEvery;
    for (int copy = 0; copy < (reply.duplicate ? 2 : 1); ++copy) {
        if (piece == 0) {
            schedule(at, bytes, final, MxTraceEntry::Direction::toHost);
        } else {
            // The pieces go out 1 ms apart; the trace shows the whole frame with the last piece.
            for (std::size_t from = 0; from < bytes.size(); from += piece) {
                const std::size_t to = std::min(bytes.size(), from + piece);
                Bytes part(bytes.begin() + from, bytes.begin() + to);
                schedule(at, std::move(part), to == bytes.size() ? final : MxFrame{}, MxTraceEntry::Direction::toHost,
                         bytes);
                at += std::chrono::milliseconds(1);
            }
        }
        at += reply.spacing;
    }
}

void MxReaderEmulator::schedule(platform::Duration at, Bytes bytes, const MxFrame& frame,
                                MxTraceEntry::Direction direction, Bytes traced) {
    // The weak capture lets pending sends lapse when the reader is destroyed.
    std::weak_ptr<MxReaderEmulator> weak = shared_from_this();
    queue_->asyncAfter(at, [weak, bytes = std::move(bytes), frame, direction, traced = std::move(traced)] {
        if (auto self = weak.lock()) self->send(bytes, frame, direction, traced);
    });
}

void MxReaderEmulator::send(Bytes bytes, const MxFrame& frame, MxTraceEntry::Direction direction, Bytes traced) {
    std::shared_ptr<MxBytePipe> pipe;
    {
        std::lock_guard lock(mutex_);
        pipe = toHost_;
    }
    // Traced before it goes out, so the host never sees an answer the trace does not hold yet.
    if (!frame.cmd.empty()) {  // empty: an earlier piece of a split frame
        MxTraceEntry entry;
        entry.direction = direction;
        entry.code = frame.code();
        entry.marker = frame.marker;
        entry.serial = frame.serial;
        entry.body = frame.body;
        entry.raw = traced.empty() ? bytes : std::move(traced);
        record(std::move(entry));
    }
    // The pipe is copied under the lock and pushed outside it; when unplugged, the answer is still
    // traced but no bytes go out.
    if (pipe) pipe->push(bytes);
}

}  // namespace sim
