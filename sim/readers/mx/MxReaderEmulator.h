// The emulated MX-series reader at link level. It reads the host's request frames, routes each
// by its command code to the reader's behaviour (a handler per code; later personalities add
// theirs), and answers as the reader does: the request's serial plus one, a body of a two-digit
// answer code and the payload, "08" processing answers before the final one, "?" notices at
// will. Tests script answers per code, which take precedence over the routes:
//
//     reader->on("1D08").answer(payload);            // "00" + payload
//     reader->on("1A01").processing(2).answer(pinAnswer);
//     reader->on("D101").code("07");                 // reader-side time-out
//     reader->on("1C05").silent();                   // never answers
//     reader->on("1C05").once().badLrc();            // one corrupt answer, then the route again
//
// Every frame either way goes into the trace. All reader work runs on the reader's own queue.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "sim/readers/mx/MxBytePipe.h"
#include "sim/readers/mx/MxFrame.h"

namespace platform {
class SerialQueue;
}

namespace sim {

// One request as the reader received it.
struct MxRequest {
    std::string code;  // "1D08"
    Bytes cmd;
    std::uint8_t serial = 0;
    Bytes body;
};

// Damage done to one outgoing frame.
struct MxFrameFaults {
    std::optional<Bytes> length;         // these two bytes as LEN (00 05, 15 37, 00 6A …)
    std::optional<std::uint8_t> marker;  // instead of "/"
    std::optional<std::uint8_t> etx;     // instead of 03
    bool badLrc = false;                 // check byte inverted
    Bytes leading;                       // noise before STX
    std::size_t cutAfter = 0;            // only the first n bytes go out (0: all)
    std::size_t splitEvery = 0;          // written in pieces of n bytes, 1 ms apart (0: at once)
};

// What the reader does with one request.
struct MxReply {
    std::string code = "00";  // answer code of the final answer
    Bytes payload;            // after the answer code
    int processing = 0;       // "08" answers before the final one
    Bytes processingPayload;
    bool silent = false;                 // no answer at all
    bool drop = false;                   // the final answer is lost (processing answers still go out)
    platform::Duration delay{};          // before the first answer frame
    platform::Duration spacing{};        // between answer frames
    std::optional<std::uint8_t> serial;  // the final answer's serial instead of the request's + 1
    bool duplicate = false;              // the final answer twice
    std::size_t truncate = 0;            // bytes cut off the end of the payload (LEN follows)
    MxFrameFaults faults;                // on the final answer
    bool once = false;                   // a script used for one request only

    static MxReply answer(Bytes payload);
    static MxReply withCode(std::string code);
};

// One frame in the trace.
struct MxTraceEntry {
    enum class Direction { toReader, toHost, refused };
    Direction direction = Direction::toReader;
    std::string code;
    std::uint8_t marker = 0;
    std::uint8_t serial = 0;
    Bytes body;
    Bytes raw;  // the bytes as they went over the loopback
    platform::Instant at{};

    // The raw bytes as spaced upper-case hexadecimal ("02 00 04 1D 08 2F 01 03 3C").
    std::string hex() const;
};

// The requests of `code` in a trace.
std::size_t mxRequestCount(const std::vector<MxTraceEntry>& trace, const std::string& code);

class MxReaderEmulator;

// A script being written: every setter applies at once (safe while the reader runs).
class MxScript {
  public:
    MxScript& answer(Bytes payload);
    MxScript& code(std::string answerCode);
    MxScript& processing(int count, Bytes payload = {});
    MxScript& silent();
    MxScript& drop();
    MxScript& delay(platform::Duration d);
    MxScript& spacing(platform::Duration d);
    MxScript& serial(std::uint8_t value);
    MxScript& duplicate();
    MxScript& truncate(std::size_t bytes);
    MxScript& faults(MxFrameFaults faults);
    MxScript& badLrc();
    MxScript& once();

  private:
    friend class MxReaderEmulator;
    MxScript(std::shared_ptr<MxReply> reply, std::mutex* mutex) : reply_(std::move(reply)), mutex_(mutex) {}
    MxScript& edit(const std::function<void(MxReply&)>& change);

    std::shared_ptr<MxReply> reply_;
    std::mutex* mutex_;
};

class MxReaderEmulator : public std::enable_shared_from_this<MxReaderEmulator> {
  public:
    using Handler = std::function<MxReply(const MxRequest&)>;

    // The plain reader answers 1D08 (cancel and reset) with "00"; any code without a route or
    // script gets "01".
    static std::shared_ptr<MxReaderEmulator> create();
    ~MxReaderEmulator();
    MxReaderEmulator(const MxReaderEmulator&) = delete;
    MxReaderEmulator& operator=(const MxReaderEmulator&) = delete;

    // The reader's behaviour for a command code (replaces an earlier route).
    void route(const std::string& code, Handler handler);
    // A script for a code: it answers every request of that code until replaced, or one
    // request when marked once (once-scripts go first, in the order written).
    MxScript on(const std::string& code);
    void clearScripts();

    // Answers a request received earlier, as a route's reply would have (an operation of the
    // reader that ends later: a card, a key, the reader's own time-out).
    void respond(const MxRequest& request, MxReply reply);
    // Runs `work` on the reader's queue after `delay` of clock time.
    void after(platform::Duration delay, std::function<void()> work);
    // Runs `handler` (on the reader's queue) for every cancel-and-reset (1D08) the reader
    // receives, before the command's route: each behaviour drops what it was waiting on.
    void onReset(std::function<void()> handler);

    // An unsolicited notice ("?" frame) with an answer code and payload.
    void notice(const std::string& code, const std::string& answerCode, Bytes payload, MxFrameFaults faults = {});
    // Bytes straight to the host, unframed.
    void sendRaw(Bytes bytes);

    // The reader's launch data (handed to the host when a connection opens).
    void setLaunchData(Bytes data);
    Bytes launchData() const;

    std::vector<MxTraceEntry> trace() const;
    void clearTrace();
    // Waits (in real time, at most `limit`) until `done` holds for the trace.
    bool waitForTrace(const std::function<bool(const std::vector<MxTraceEntry>&)>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Requests of `code` received so far.
    std::size_t requestCount(const std::string& code) const;
    // Waits (in real time, at most `limit`) until `count` requests of `code` have arrived.
    bool waitForRequests(const std::string& code, std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // --- The loopback's reader end ---
    // Where the reader's bytes go.
    void plug(std::shared_ptr<MxBytePipe> toHost);
    // Bytes the host wrote; parsed on the reader's queue.
    void receive(ByteView bytes);
    // Pulls the reader out: the loopback connection closes as a lost reader does.
    void unplug();
    void setUnplugHandler(std::function<void()> handler);

  private:
    MxReaderEmulator();
    void handle(const MxFrame& frame);
    // Sends the answer frames of `reply` to the request (on the reader's queue).
    void answer(const MxRequest& request, const MxReply& reply);
    MxReply replyFor(const MxRequest& request);
    // Sends `bytes` after `at`; the trace shows `traced` when given (a split frame), else the bytes.
    void schedule(platform::Duration at, Bytes bytes, const MxFrame& frame, MxTraceEntry::Direction direction,
                  Bytes traced = {});
    void send(Bytes bytes, const MxFrame& frame, MxTraceEntry::Direction direction, Bytes traced = {});
    void record(MxTraceEntry entry);

    std::unique_ptr<platform::SerialQueue> queue_;
    mutable std::mutex mutex_;
    mutable std::condition_variable traceChanged_;
    std::map<std::string, Handler> routes_;
    std::vector<std::function<void()>> resetHandlers_;
    std::map<std::string, std::deque<std::shared_ptr<MxReply>>> scripts_;
    std::vector<MxTraceEntry> trace_;
    Bytes launchData_;
    std::shared_ptr<MxBytePipe> toHost_;
    std::function<void()> unplugHandler_;
    MxFrameParser parser_;  // used on the reader's queue only
};

}  // namespace sim
