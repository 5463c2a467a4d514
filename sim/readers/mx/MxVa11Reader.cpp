/*
 * Emulates the VA11 reader on an MxReaderEmulator: install builds the object and registers one
 * handler per command code, each capturing a shared pointer to it, while the object keeps only a
 * weak pointer to the reader. The card-wait commands put their request into the single pending_
 * slot and reply silently. Later, a swipe, an insert or the time-out set in waitForCard takes the
 * request out and answers it through the reader's respond, while 1D08 drops it unanswered. State
 * is read and written under mutex_, and pendingChanged_ is notified whenever the slot changes, so
 * waitForCardRequest can wake.
 */
#include "sim/readers/mx/MxVa11Reader.h"

#include <chrono>
#include <string_view>

#include "platform/text/DateFormat.h"
#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// What a field of the main-road answers carries: the two BCD length digits, then the bytes.
void appendVariable(Bytes& out, const Bytes& value) {
    const Bytes field = mxVariable(value);
    out.insert(out.end(), field.begin(), field.end());
}

// A text in exactly `width` bytes (cut or filled with spaces).
void appendFixedText(Bytes& out, std::string_view text, std::size_t width) {
    // Positions past the text's end are filled with spaces and text beyond width is dropped, so
    // "MX" at width 4 gives 'M', 'X', ' ', ' '.
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ');
}

// Copies the characters byte for byte with no terminator, for texts placed in answers.
Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The entries of a TLV byte string by tag (later entries replace earlier ones); none when the
// data is no TLV.
std::optional<std::map<std::int32_t, Bytes>> tlvEntries(const Bytes& data) {
    auto list = mxTlvParse(data);
    if (!list) return std::nullopt;
    std::map<std::int32_t, Bytes> out;
    // The parser's tag is cast to int32_t, the key type that parameters_, terminal_ and the
    // lookups in parameterDownload use.
    for (auto& [tag, value] : *list) out[static_cast<std::int32_t>(tag)] = value;
    return out;
}

// The reader's clock text (1D04, 1D05): 14 digits, local time.
constexpr const char* kClockPattern = "yyyyMMddHHmmss";

// Operation codes of the parameter downloads.
constexpr std::uint8_t kParamsClear = 1;
constexpr std::uint8_t kParamsAdd = 2;
constexpr std::uint8_t kParamsDelete = 3;

// These mask bits of a card wait also open the answer payload of swipe or insert, telling the host
// which kind of card ended the wait.
constexpr std::uint8_t kSwiperBit = 0x01;
constexpr std::uint8_t kContactBit = 0x02;

}  // namespace

std::shared_ptr<MxVa11Reader> MxVa11Reader::install(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::shared_ptr<MxVa11Reader> personality(new MxVa11Reader(reader));
    // The constructor is private and shared_from_this needs an owning shared_ptr, so the routes
    // are installed only after the object is owned.
    personality->installRoutes();
    return personality;
}

void MxVa11Reader::installRoutes() {
    auto reader = reader_.lock();
    // Handlers capture a strong pointer rather than this, so a kept handler never refers to a
    // destroyed object.
    auto self = shared_from_this();

    // --- Waiting for a card
    reader->route("1102", [self](const MxRequest& r) {
        // Mask, then the reader's time-out in seconds.
        if (r.body.size() < 2) return MxReply::withCode("01");
        // Bytes after the first two are not checked here, while D101 answers "01" for anything
        // after its optional text.
        return self->waitForCard(r, r.body[0], r.body[1]);
    });
    reader->route("D101", [self](const MxRequest& r) {
        // Mask and time-out, then (with a screen text) the text as a variable field.
        MxBody body(r.body);
        auto mask = body.byte();
        auto timeout = body.byte();
        // The optional screen text is read and discarded.
        if (!body.atEnd()) (void)body.variable();
        if (!body.atEnd()) return MxReply::withCode("01");
        return self->waitForCard(r, *mask, *timeout);
    });
    reader->route("1D08", [self](const MxRequest&) {
        std::lock_guard lock(self->mutex_);
        // Emptying the slot also makes a scheduled time-out find nothing and do nothing; only the
        // cancel itself gets the empty answer.
        self->pending_.reset();  // the waiting operation ends without an answer
        self->pendingChanged_.notify_all();
        return MxReply::answer({});
    });
    // Close and check answer success with an empty body and change no state.
    reader->route("D102", [](const MxRequest&) { return MxReply::answer({}); });
    reader->route("E101", [](const MxRequest&) { return MxReply::answer({}); });
    reader->route("E105", [](const MxRequest& r) {
        // Card type, then the command bytes; the card answers "done" (90 00).
        MxBody body(r.body);
        (void)body.byte();
        auto command = body.variable();
        if (!body.atEnd() || command->empty()) return MxReply::withCode("01");
        // The content of the command is not looked at; the fixed status word goes back wrapped as
        // a variable field.
        return MxReply::answer(mxVariable(Bytes{0x90, 0x00}));
    });

    // --- Device information
    reader->route("F101", [self](const MxRequest&) { return self->deviceInfoF101(); });
    reader->route("1101", [self](const MxRequest&) { return self->deviceInfo1101(); });

    // --- Clock, parameters and the small device requests
    reader->route("1D04", [self](const MxRequest& r) {
        // The new time as 14 digits.
        if (r.body.size() != 14) return MxReply::withCode("01");
        auto when = platform::text::parseDate(std::string(r.body.begin(), r.body.end()), kClockPattern);
        if (!when) return MxReply::withCode("01");
        std::lock_guard lock(self->mutex_);
        // Only the difference to the wall clock is kept, so the reader's clock keeps running from
        // the set time: a text one hour ahead of the wall clock gives an offset of +1 h, and
        // readerTime keeps returning wall time plus that hour.
        self->clockOffset_ = *when - platform::wallNow();
        return MxReply::answer({});
    });
    reader->route("1D05", [self](const MxRequest&) {
        // readerTime takes mutex_ itself, so this handler must not hold it; std::mutex is not
        // recursive.
        return MxReply::answer(ascii(platform::text::formatDate(kClockPattern, self->readerTime())));
    });
    reader->route("1D06", [self](const MxRequest& r) {
        // One variable field of TLV entries.
        MxBody body(r.body);
        auto params = body.variable();
        // The TLV is parsed only when the field ends the body; trailing bytes or data that is not
        // TLV both give "01" and leave parameters_ untouched.
        auto entries = body.atEnd() ? tlvEntries(*params) : std::nullopt;
        if (!entries) return MxReply::withCode("01");
        std::lock_guard lock(self->mutex_);
        // Entries are merged: tags this request does not name keep their values.
        for (auto& [tag, value] : *entries) self->parameters_[tag] = value;
        return MxReply::answer({});
    });
    reader->route("1D07", [self](const MxRequest& r) {
        // One variable field of tags, three bytes each; the answer holds the values it keeps.
        MxBody body(r.body);
        auto tags = body.variable();
        // A 6-byte field asks for two tags; a 4-byte field is refused.
        if (!body.atEnd() || tags->size() % 3 != 0) return MxReply::withCode("01");
        Bytes found;
        {
            std::lock_guard lock(self->mutex_);
            for (std::size_t i = 0; i + 3 <= tags->size(); i += 3) {
                // The three bytes form a big-endian tag: 00 9F 06 gives 0x009F06.
                const std::int32_t tag = (*tags)[i] << 16 | (*tags)[i + 1] << 8 | (*tags)[i + 2];
                auto it = self->parameters_.find(tag);
                // Unknown tags are skipped, so the answer can hold fewer entries than asked for,
                // or none, and still succeeds.
                if (it != self->parameters_.end()) mxTlvAppend(found, static_cast<std::uint32_t>(tag), it->second);
            }
        }
        return MxReply::answer(mxVariable(found));
    });
    reader->route("1D0A", [](const MxRequest& r) {
        MxBody body(r.body);
        auto data = body.variable();
        if (!body.atEnd()) return MxReply::withCode("01");
        // Echoes the field's content back as a variable field.
        return MxReply::answer(mxVariable(*data));
    });
    reader->route("1B47", [self](const MxRequest&) {
        std::lock_guard lock(self->mutex_);
        // The single byte set by setPrinterStatus, 0x00 until it is called.
        return MxReply::answer(Bytes{self->printerStatus_});
    });
    reader->route("F102", [self](const MxRequest&) {
        Bytes random(8);
        {
            std::lock_guard lock(self->mutex_);
            // The counter is incremented before multiplying, so the first request uses 1 times the
            // constant and each later one a new product; the sequence is the same on every run.
            std::uint64_t n = ++self->randomCounter_ * 0x9E3779B97F4A7C15ull;
            for (auto& b : random) {
                // Taking the top byte and then shifting left writes the 64-bit product into the 8
                // bytes, most significant byte first.
                b = static_cast<std::uint8_t>(n >> 56);
                n <<= 8;
            }
        }
        return MxReply::answer(random);
    });
    reader->route("F104", [self](const MxRequest& r) {
        MxBody body(r.body);
        auto csn = body.variable();
        if (!body.atEnd()) return MxReply::withCode("01");
        std::lock_guard lock(self->mutex_);
        // Later 1101 and F101 answers carry this csn, since both read it from record_.
        self->record_.csn = *csn;
        return MxReply::answer({});
    });

    // --- EMV parameter downloads
    reader->route("1C01", [self](const MxRequest& r) { return self->parameterDownload(r, 1); });
    reader->route("1C02", [self](const MxRequest& r) { return self->parameterDownload(r, 2); });
    reader->route("1C03", [self](const MxRequest& r) { return self->parameterDownload(r, 3); });
}

MxReply MxVa11Reader::waitForCard(const MxRequest& request, std::uint8_t mask, std::int32_t timeout) {
    std::uint64_t token = 0;
    {
        std::lock_guard lock(mutex_);
        // Each wait takes a fresh token, so a time-out scheduled for an earlier wait sees a
        // different token and leaves the newer wait alone.
        token = nextToken_++;
        // A new wait replaces whatever the single slot held.
        pending_ = Pending{request, mask, token};
        pendingChanged_.notify_all();
    }
    // The reader's own time-out answers "07"; 0 waits until a card or a cancel.
    if (timeout > 0) {
        // The timer holds only a weak pointer, so it does nothing once the object is gone.
        std::weak_ptr<MxVa11Reader> weak = shared_from_this();
        if (auto reader = reader_.lock()) {
            // The time-out is the request's byte in seconds: 0x1E schedules the check 30 seconds
            // later.
            reader->after(std::chrono::seconds(timeout), [weak, token] {
                auto self = weak.lock();
                if (!self) return;
                std::optional<Pending> ended;
                {
                    std::lock_guard lock(self->mutex_);
                    // Returns without answering when a card, a cancel or a newer wait already
                    // ended this one, because the slot is then empty or holds another token.
                    if (!self->pending_ || self->pending_->token != token) return;
                    ended = std::move(self->pending_);
                    self->pending_.reset();
                    self->pendingChanged_.notify_all();
                }
                // respond is called after the lock is released, so mutex_ is not held while the
                // reader answers.
                if (auto r = self->reader_.lock()) r->respond(ended->request, MxReply::withCode("07"));
            });
        }
    }
    MxReply reply;
    // The three callers that answer later are swipe, insert and the timer, all through respond.
    reply.silent = true;  // answered when the operation ends
    return reply;
}

std::optional<MxVa11Reader::Pending> MxVa11Reader::takePending(std::uint8_t kind) {
    std::lock_guard lock(mutex_);
    // A wait whose mask lacks the card's bit keeps waiting: a swipe against mask 0x02 returns
    // nothing and leaves the slot as it was.
    if (!pending_ || (pending_->mask & kind) == 0) return std::nullopt;
    auto taken = std::move(pending_);
    pending_.reset();
    pendingChanged_.notify_all();
    return taken;
}

bool MxVa11Reader::swipe(const MxSwipeCard& card) {
    auto pending = takePending(kSwiperBit);
    auto reader = reader_.lock();
    if (!pending || !reader) return false;
    Bytes payload{kSwiperBit};
    // Only the one-shot read 1102 carries card data; a D101 open is answered with the kind byte
    // alone.
    if (pending->request.code == "1102") {
        appendVariable(payload, card.account);
        appendVariable(payload, card.firstTrack);
        appendVariable(payload, card.secondTrack);
        appendVariable(payload, card.thirdTrack);
        // The default seven-character text becomes seven bytes.
        appendVariable(payload, ascii(card.validDateServiceCode));
        appendVariable(payload, card.ksn);
        appendVariable(payload, card.extInfo);
    }
    reader->respond(pending->request, MxReply::answer(payload));
    return true;
}

bool MxVa11Reader::insert(const MxChipCard& card) {
    auto pending = takePending(kContactBit);
    auto reader = reader_.lock();
    if (!pending || !reader) return false;
    Bytes payload{kContactBit};
    if (pending->request.code == "1102") {
        appendVariable(payload, card.account);
        // The account followed by six variable fields gives the same layout as a swipe's 1102
        // answer, so one parser reads both.
        for (int i = 0; i < 6; ++i) appendVariable(payload, {});  // no tracks or magnetic-card data
    }
    reader->respond(pending->request, MxReply::answer(payload));
    return true;
}

bool MxVa11Reader::isWaiting() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}

bool MxVa11Reader::waitForCardRequest(bool waiting, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked first and after each wake, so this returns true at once when the
    // slot already matches, and false only when limit passes first.
    return pendingChanged_.wait_for(lock, limit, [&] { return pending_.has_value() == waiting; });
}

MxReply MxVa11Reader::deviceInfoF101() const {
    std::lock_guard lock(mutex_);
    const MxDeviceRecord& d = record_;
    Bytes p;
    // The fixed widths put each field at a known offset: sn at 0, state at 12, appVersion at 13,
    // udId at 29, capabilities at 39, firmware at 40 and the csn field at 56.
    appendFixedText(p, d.sn, 12);
    p.push_back(d.personalizationState);
    appendFixedText(p, d.appVersion, 16);
    appendFixedText(p, d.udId, 10);
    p.push_back(d.capabilities);
    appendFixedText(p, d.firmwareVersion, 16);
    appendVariable(p, d.csn);
    appendVariable(p, d.ksn);
    // pid goes raw with no length digits, so its size comes from the record, two bytes by default.
    p.insert(p.end(), d.pid.begin(), d.pid.end());
    appendFixedText(p, d.vid, 2);
    appendVariable(p, ascii(d.customSN));
    appendVariable(p, ascii(d.bootVersion));
    return MxReply::answer(p);
}

MxReply MxVa11Reader::deviceInfo1101() const {
    std::lock_guard lock(mutex_);
    const MxDeviceRecord& d = record_;
    // Three single bytes lead: state, the one-byte VA11 app version and capabilities.
    Bytes p{d.personalizationState, d.va11AppVersion, d.capabilities};
    appendVariable(p, d.csn);
    appendVariable(p, d.ksn);
    p.insert(p.end(), d.pid.begin(), d.pid.end());
    appendVariable(p, d.extInfo);
    return MxReply::answer(p);
}

MxReply MxVa11Reader::parameterDownload(const MxRequest& request, int kind) {
    // 1C01 and 1C02: the operation code, then the TLV of one key or application; 1C03: the TLV of
    // the terminal parameters.
    MxBody body(request.body);
    // 1C03 has no operation byte; for 1C01 and 1C02 a missing byte becomes 0, which no case
    // accepts.
    const std::uint8_t operation = kind == 3 ? 0 : body.byte().value_or(0);
    auto payload = body.variable();
    auto parsed = body.atEnd() ? tlvEntries(*payload) : std::nullopt;
    if (!parsed) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    if (kind == 3) {
        // Terminal parameters merge by tag; 1C03 has no clear or delete.
        for (auto& [tag, value] : *parsed) terminal_[tag] = value;
        return MxReply::answer({});
    }
    auto& entries = *parsed;
    // Tag 0x9F06 gives the identifier; without it id stays empty, which only add refuses.
    const Bytes id = entries.count(0x9F06) ? entries[0x9F06] : Bytes{};
    if (kind == 1) {
        // The index is the first byte of tag 0x9F22, or 0 when that tag is absent or empty; 9F22 =
        // 05 gives index 5.
        const std::int32_t index = entries.count(0x9F22) && !entries[0x9F22].empty() ? entries[0x9F22][0] : 0;
        switch (operation) {
            case kParamsClear:
                // Clear removes this identifier's keys at every index, while clear for
                // applications empties the whole store.
                std::erase_if(caKeys_, [&](const auto& e) { return e.first.first == id; });
                break;
            case kParamsAdd:
                if (id.empty()) return MxReply::withCode("01");
                // The whole TLV payload is stored, so adding the same identifier and index again
                // replaces it.
                caKeys_[{id, index}] = *payload;
                break;
            case kParamsDelete:
                // Deleting an absent entry still answers success.
                caKeys_.erase({id, index});
                break;
            default:
                return MxReply::withCode("01");
        }
    } else {
        switch (operation) {
            case kParamsClear:
                aids_.clear();
                break;
            case kParamsAdd:
                if (id.empty()) return MxReply::withCode("01");
                aids_[id] = *payload;
                break;
            case kParamsDelete:
                aids_.erase(id);
                break;
            default:
                return MxReply::withCode("01");
        }
    }
    return MxReply::answer({});
}

void MxVa11Reader::setDeviceRecord(MxDeviceRecord record) {
    std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

MxDeviceRecord MxVa11Reader::deviceRecord() const {
    std::lock_guard lock(mutex_);
    return record_;
}

platform::WallTime MxVa11Reader::readerTime() const {
    std::lock_guard lock(mutex_);
    // The sum is cast to WallTime's own duration so it matches the return type.
    return std::chrono::time_point_cast<platform::WallTime::duration>(platform::wallNow() + clockOffset_);
}

std::map<std::int32_t, Bytes> MxVa11Reader::parameters() const {
    std::lock_guard lock(mutex_);
    // A copy is taken under the lock, so the caller can read it while handlers keep changing the
    // store.
    return parameters_;
}

void MxVa11Reader::setParameter(std::int32_t tag, Bytes value) {
    std::lock_guard lock(mutex_);
    parameters_[tag] = std::move(value);
}

std::size_t MxVa11Reader::caKeyCount() const {
    std::lock_guard lock(mutex_);
    return caKeys_.size();
}

bool MxVa11Reader::hasCaKey(const Bytes& rid, std::int32_t index) const {
    std::lock_guard lock(mutex_);
    // Both the identifier bytes and the index must match: a key added with index 5 is not found
    // with index 0.
    return caKeys_.count({rid, index}) != 0;
}

std::size_t MxVa11Reader::aidCount() const {
    std::lock_guard lock(mutex_);
    return aids_.size();
}

std::map<std::int32_t, Bytes> MxVa11Reader::terminalParameters() const {
    std::lock_guard lock(mutex_);
    return terminal_;
}

void MxVa11Reader::setPrinterStatus(std::uint8_t status) {
    std::lock_guard lock(mutex_);
    printerStatus_ = status;
}

}  // namespace sim
