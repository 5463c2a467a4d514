/*
 * Serves the reader's record-file commands C101 to C105 and logs its buzzer and light commands
 * 1D01 and 1D02, as routes installed on an MxReaderEmulator. Each route calls one member. That
 * member parses the body with MxBody, answers "01" when the body does not end where expected, and
 * then does its work on files_, beeps_ or flashes_ under mutex_. Records are kept as the bytes the
 * host sent. For update and read, find() picks one by number or by search values.
 */
#include "sim/readers/mx/MxRecordStore.h"

#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// The results of an add or update.
constexpr std::uint8_t kDone = 0;
// These are stat bytes that add and update send as their payload under answer code "00". A missing
// file, a record not found or content that is too long is reported here, not through the answer
// code.
constexpr std::uint8_t kFileSystemError = 1;
constexpr std::uint8_t kContentTooLong = 2;

// A C104 or C105 body after the record name: the record number (4 bytes) and the two search
// values (variable, GB18030 as the host typed them: compared as bytes).
struct Search {
    // A value of zero or below makes find() search by the two fields instead of by number.
    std::int32_t recordNo = 0;
    Bytes field1;
    Bytes field2;
};

// Reads the four-byte number, then both variable search values, and gives no result once the body
// has failed to parse.
std::optional<Search> searchOf(MxBody& body) {
    auto recordNo = body.number(4);
    auto field1 = body.variable();
    auto field2 = body.variable();
    if (!body.ok()) return std::nullopt;
    return Search{static_cast<std::int32_t>(*recordNo), std::move(*field1), std::move(*field2)};
}

// The bytes of [offset, offset + length) of a record, zero past its end, trailing zeros dropped.
Bytes fieldOf(const Bytes& record, int offset, int length) {
    Bytes field;
    for (int i = offset; i < offset + length; ++i) {
        field.push_back(i >= 0 && static_cast<std::size_t>(i) < record.size() ? record[static_cast<std::size_t>(i)]
                                                                              : 0x00);
    }
    while (!field.empty() && field.back() == 0x00) field.pop_back();
    return field;
}

// Reads two bytes as a big-endian number, so 01 F4 gives 500. It has no bounds check, so the 1D01
// route checks the body size first.
int word(ByteView b, std::size_t at) { return b[at] << 8 | b[at + 1]; }

}  // namespace

// The constructor is private and routes are installed here because shared_from_this needs the
// store to be owned by a shared_ptr already.
std::shared_ptr<MxRecordStore> MxRecordStore::install(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::shared_ptr<MxRecordStore> store(new MxRecordStore());
    store->installRoutes(reader);
    return store;
}

void MxRecordStore::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    // The routes hold the store only weakly, so the reader does not keep it alive. Once the store
    // is gone, every one of these codes answers "01".
    std::weak_ptr<MxRecordStore> weak = shared_from_this();
    auto route = [&](const char* code, std::function<MxReply(MxRecordStore&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("C101", [](MxRecordStore& s, const MxRequest& r) { return s.create(r); });
    route("C102", [](MxRecordStore& s, const MxRequest& r) { return s.count(r); });
    route("C103", [](MxRecordStore& s, const MxRequest& r) { return s.add(r); });
    route("C104", [](MxRecordStore& s, const MxRequest& r) { return s.update(r); });
    route("C105", [](MxRecordStore& s, const MxRequest& r) { return s.read(r); });
    route("1D01", [](MxRecordStore& s, const MxRequest& r) {
        // Eight bytes hold four big-endian words in MxBeep's order. For example, 00 03 01 F4 00 64
        // 00 C8 logs times 3, frequence 500, pertime 100 and interval 200.
        if (r.body.size() != 8) return MxReply::withCode("01");
        std::lock_guard lock(s.mutex_);
        s.beeps_.push_back({word(r.body, 0), word(r.body, 2), word(r.body, 4), word(r.body, 6)});
        return MxReply::answer({});
    });
    route("1D02", [](MxRecordStore& s, const MxRequest& r) {
        if (r.body.size() != 3) return MxReply::withCode("01");  // times, one colour byte, interval
        std::lock_guard lock(s.mutex_);
        s.flashes_.push_back({r.body[0], r.body[1], r.body[2]});
        return MxReply::answer({});
    });
}

MxReply MxRecordStore::create(const MxRequest& request) {
    // Name, then record length and the two search fields' offsets and lengths, two bytes each.
    MxBody body(request.body);
    auto name = body.text();
    int numbers[5] = {};
    for (int& n : numbers) n = static_cast<int>(body.number(2).value_or(0));
    const auto [recordLen, field1Offset, field1Len, field2Offset, field2Len] = numbers;
    // A field must end within the record. With length 32, a second field at 8 with length 24
    // passes (8 + 24 = 32), but length 25 answers "01". Re-creating a name replaces the file and
    // drops its records.
    if (!body.atEnd() || name->empty() || recordLen <= 0 || field1Offset + field1Len > recordLen ||
        field2Offset + field2Len > recordLen) {
        return MxReply::withCode("01");
    }
    std::lock_guard lock(mutex_);
    files_[*name] = MxRecordFile{recordLen, field1Offset, field1Len, field2Offset, field2Len, {}};
    return MxReply::answer({});
}

// Answers with the record count as four big-endian bytes, so 258 records give 00 00 01 02.
MxReply MxRecordStore::count(const MxRequest& request) {
    MxBody body(request.body);
    auto name = body.text();
    if (!body.atEnd()) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    auto it = files_.find(*name);
    if (it == files_.end()) return MxReply::withCode("01");
    const auto n = static_cast<std::uint32_t>(it->second.records.size());
    return MxReply::answer(Bytes{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
}

// Content up to the record length is stored as sent, with no padding. A short record reads as
// zeros past its end when searched.
MxReply MxRecordStore::add(const MxRequest& request) {
    MxBody body(request.body);
    auto name = body.text();
    auto content = body.variable();
    if (!body.atEnd()) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    auto it = files_.find(*name);
    if (it == files_.end()) return MxReply::answer(Bytes{kFileSystemError});
    if (content->size() > static_cast<std::size_t>(it->second.recordLen)) {
        return MxReply::answer(Bytes{kContentTooLong});
    }
    it->second.records.push_back(std::move(*content));
    return MxReply::answer(Bytes{kDone});
}

// A positive number counts from 1: with two records, 2 gives index 1 and 3 gives none. Otherwise
// the first record in insertion order whose non-empty values all match is chosen. If both values
// are empty, nothing matches.
std::optional<std::size_t> MxRecordStore::find(const MxRecordFile& file, std::int32_t recordNo, const Bytes& field1,
                                               const Bytes& field2) const {
    if (recordNo > 0) {
        if (static_cast<std::size_t>(recordNo) > file.records.size()) return std::nullopt;
        return static_cast<std::size_t>(recordNo - 1);
    }
    if (field1.empty() && field2.empty()) return std::nullopt;
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const Bytes& record = file.records[i];
        if (!field1.empty() && fieldOf(record, file.field1Offset, file.field1Len) != field1) continue;
        if (!field2.empty() && fieldOf(record, file.field2Offset, file.field2Len) != field2) continue;
        return i;
    }
    return std::nullopt;
}

// The length is checked only after the record is found. So a search that finds nothing reports
// stat 1 even when the content is also too long.
MxReply MxRecordStore::update(const MxRequest& request) {
    MxBody body(request.body);
    auto name = body.text();
    auto search = searchOf(body);
    auto content = body.variable();
    if (!body.atEnd()) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    auto it = files_.find(*name);
    if (it == files_.end()) return MxReply::answer(Bytes{kFileSystemError});
    auto index = find(it->second, search->recordNo, search->field1, search->field2);
    if (!index) return MxReply::answer(Bytes{kFileSystemError});
    if (content->size() > static_cast<std::size_t>(it->second.recordLen)) {
        return MxReply::answer(Bytes{kContentTooLong});
    }
    it->second.records[*index] = std::move(*content);
    return MxReply::answer(Bytes{kDone});
}

// Unlike add and update, a failure here answers "01". The record found is sent back as one
// variable field.
MxReply MxRecordStore::read(const MxRequest& request) {
    MxBody body(request.body);
    auto name = body.text();
    auto search = searchOf(body);
    if (!body.atEnd()) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    auto it = files_.find(*name);
    if (it == files_.end()) return MxReply::withCode("01");
    auto index = find(it->second, search->recordNo, search->field1, search->field2);
    if (!index) return MxReply::withCode("01");
    return MxReply::answer(mxVariable(it->second.records[*index]));
}

std::optional<MxRecordFile> MxRecordStore::file(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(name);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

std::vector<MxBeep> MxRecordStore::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

std::vector<MxFlash> MxRecordStore::flashes() const {
    std::lock_guard lock(mutex_);
    return flashes_;
}

}  // namespace sim
