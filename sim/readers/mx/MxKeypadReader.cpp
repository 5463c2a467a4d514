/*
 * Answers the keypad requests B101 to B104 routed from an MxReaderEmulator, pairing each with text
 * scripted through type(). Typed entries queue in typed_ until a request consumes them. Any
 * request other than B101 that finds the queue empty is held in an MxWaitingRequest, then answered
 * later from type() or expired after its time-out. request and type hold mutex_ only to move
 * entries between the queue and the waiting slot; answer() builds the reply after the lock is
 * released.
 */
#include "sim/readers/mx/MxKeypadReader.h"

#include <string.h>

#include "platform/text/Encoding.h"
#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

void wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
}

// The time-out a request names: B102 the whole body (4 bytes), B103 and B104 the first 4 bytes.
int timeoutOf(const MxRequest& request) {
    // A body shorter than four bytes gives 0; otherwise a big-endian number capped at 86400, so 00
    // 00 00 1E gives 30.
    if (request.body.size() < 4) return 0;
    const std::uint32_t t = std::uint32_t{request.body[0]} << 24 | std::uint32_t{request.body[1]} << 16 |
                            std::uint32_t{request.body[2]} << 8 | request.body[3];
    return static_cast<int>(std::min<std::uint32_t>(t, 86400));
}

// What an input (B103, B104) asks for: the time-out (4 bytes), the format, the least and the most
// characters, the kind of the first line, the first line and the rest of the screen (variable
// texts) and, for B104, the tag to keep the value under (variable).
struct InputRequest {
    int maxLen = 0;
    std::string title;
    std::string content;
    Bytes tag;
};

std::optional<InputRequest> readInput(const MxRequest& request) {
    MxBody body(request.body);
    InputRequest input;
    (void)body.number(4);
    (void)body.byte();
    (void)body.byte();
    input.maxLen = body.byte().value_or(0);
    (void)body.byte();
    input.title = body.text().value_or("");
    input.content = body.text().value_or("");
    if (request.code == "B104") input.tag = body.variable().value_or(Bytes{});
    // Any byte left after the last expected field makes the whole input invalid.
    if (!body.atEnd()) return std::nullopt;
    return input;
}

}  // namespace

std::shared_ptr<MxKeypadReader> MxKeypadReader::install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                        std::shared_ptr<MxTagStore> tags,
                                                        std::shared_ptr<MxDisplayReader> display) {
    std::shared_ptr<MxKeypadReader> keypad(new MxKeypadReader(std::move(tags), std::move(display)));
    // reader_ is set before routes exist, so a held request can always be answered or expired
    // through it.
    keypad->reader_ = reader;
    keypad->installRoutes(reader);
    return keypad;
}

void MxKeypadReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxKeypadReader> weak = shared_from_this();
    // A reader reset drops any held request without answering it.
    reader->onReset([weak] {
        if (auto self = weak.lock()) self->reset();
    });
    for (const char* code : {"B101", "B102", "B103", "B104"}) {
        reader->route(code, [weak](const MxRequest& request) {
            auto self = weak.lock();
            return self ? self->request(request) : MxReply::withCode("01");
        });
    }
}

MxReply MxKeypadReader::request(const MxRequest& request) {
    const bool input = request.code == "B103" || request.code == "B104";
    if (input) {
        auto command = readInput(request);
        if (!command) return MxReply::withCode("01");
        // The title and content are shown as soon as a valid input arrives, even when it must then
        // wait for typing.
        if (display_) display_->showLines({command->title, command->content});
    }
    Typed typed;
    {
        std::lock_guard lock(mutex_);
        // Counted before the queue is checked, so an input that goes on to wait is included.
        if (input) ++inputs_;
        if (typed_.empty()) {
            // B101 never waits: with nothing typed it answers 00 at once.
            if (request.code == "B101") return MxReply::answer(Bytes{0x00});  // no key pressed
            const auto token = waiting_->hold(request);
            MxWaitingRequest::expireAfter(waiting_, reader_.lock(), token, timeoutOf(request));
            // A silent reply sends nothing now; the held request is answered later by type() or by
            // its time-out.
            return MxReply{.silent = true};
        }
        typed = std::move(typed_.front());
        typed_.pop_front();
    }
    return answer(request, std::move(typed));
}

MxReply MxKeypadReader::answer(const MxRequest& request, Typed typed) {
    const std::uint8_t endKey = typed.end == MxKeyEnd::enter ? kMxKeyEnter : kMxKeyCancel;
    if (request.code == "B101" || request.code == "B102") {
        // A key read answers only the first byte of the typed text, so "12" gives 31; with nothing
        // typed it gives 0D for enter or 06 for cancel.
        const std::uint8_t key = typed.text.empty() ? endKey : static_cast<std::uint8_t>(typed.text[0]);
        wipe(typed.text);
        return MxReply::answer(Bytes{key});
    }
    // The request is parsed again because a held request reaches here from type() without its
    // earlier parse; it was valid when first received.
    auto command = readInput(request).value_or(InputRequest{});
    Bytes value;
    if (typed.end == MxKeyEnd::enter) {
        value = platform::text::encode(typed.text, platform::text::Encoding::gb18030).value_or(Bytes{});
        // maxLen counts encoded bytes, and 0 means no limit.
        if (command.maxLen > 0 && value.size() > static_cast<std::size_t>(command.maxLen)) {
            value.resize(static_cast<std::size_t>(command.maxLen));
        }
        // Only an entered B104 that carries a tag saves its value; a cancelled input saves nothing
        // and answers an empty field.
        if (request.code == "B104" && !command.tag.empty()) tags_->save(command.tag, value);
    }
    wipe(typed.text);
    // The key, then the typed characters as the answer's third field (a variable field).
    Bytes payload{endKey};
    const Bytes field = mxVariable(value);
    payload.insert(payload.end(), field.begin(), field.end());
    // The plain copy in value is wiped once it has been copied into the payload.
    if (!value.empty()) explicit_bzero(value.data(), value.size());
    return MxReply::answer(std::move(payload));
}

void MxKeypadReader::type(std::string typed, MxKeyEnd end) {
    std::optional<MxRequest> waiting;
    {
        std::lock_guard lock(mutex_);
        // Checked and queued under mutex_, so a request arriving now either takes this text from
        // typed_ or is the one taken here.
        waiting = waiting_->take();
        if (!waiting) {
            // With no request waiting, the text waits in typed_ for the next request, in order.
            typed_.push_back({std::move(typed), end});
            return;
        }
    }
    auto reply = answer(*waiting, {std::move(typed), end});
    // The answer is sent through the reader only if it still exists.
    if (auto reader = reader_.lock()) reader->respond(*waiting, std::move(reply));
}

// Takes and discards the held request; entries already in typed_ stay queued.
void MxKeypadReader::reset() { (void)waiting_->take(); }

std::size_t MxKeypadReader::inputs() const {
    std::lock_guard lock(mutex_);
    return inputs_;
}

}  // namespace sim
