// The reader's side of the Dacoria protocol.
#include "sim/readers/dacoria/DacoriaReader.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/text/Hex.h"
#include "sdk/dacoria/PinKey.h"

namespace sim::dacoria {
namespace {

using platform::ByteView;
namespace ble = platform::ble;

// The reader's one service, holding a write characteristic that takes commands (kWrite) and a
// notify characteristic that carries answers (kNotify); the constructor builds exactly this table.
const ble::Uuid kService = ble::Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const ble::Uuid kWrite = ble::Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
const ble::Uuid kNotify = ble::Uuid::UUIDWithString("49535343-1E4D-4BD9-BA61-23C647249616");
// Largest write, in bytes, that onWrite accepts without refusing it.
constexpr std::size_t kMaxChunk = 50;

// Command codes as they appear in bytes 5 and 6 of an incoming frame; ownFields builds an answer
// only for these eight.
constexpr std::uint16_t kReadDeviceInfo = 0xF101;
constexpr std::uint16_t kElectric = 0x1D10;
constexpr std::uint16_t kIfReadCard = 0x1D12;
constexpr std::uint16_t kOpenCardReader = 0xD121;
constexpr std::uint16_t kReadMagneticCard = 0xD122;
constexpr std::uint16_t kStandardProcess = 0x1C05;
constexpr std::uint16_t kMac = 0x1E05;
constexpr std::uint16_t kPinBlock = 0x1A21;

// Text that is not valid hex gives an empty byte string instead of failing.
Bytes hexOf(const std::string& text) { return platform::text::fromHex(text).value_or(Bytes{}); }

// ECB DES over whole 8-byte blocks: the key is cut or zero-padded to 8 bytes, and a trailing
// partial block is dropped, so 20 bytes of data give 16 bytes out.
Bytes des(const std::string& keyHex, ByteView data, bool encrypt) {
    Bytes key = hexOf(keyHex);
    key.resize(8, 0);
    DES_cblock k;
    std::memcpy(k, key.data(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&k, &schedule);
    Bytes out(data.size() / 8 * 8);
    for (std::size_t at = 0; at + 8 <= data.size(); at += 8) {
        DES_cblock in;
        DES_cblock result;
        std::memcpy(in, data.data() + at, 8);
        DES_ecb_encrypt(&in, &result, &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out.data() + at, result, 8);
    }
    return out;
}

// Digits (and "D") packed two to a byte, padded with F to whole bytes.
Bytes bcd(const std::string& digits) {
    // "2512" packs to 25 12, and an odd count such as "123" becomes "123F", giving 12 3F.
    std::string padded = digits;
    if (padded.size() % 2) padded += 'F';
    return hexOf(padded);
}

// Reads BER-TLV elements (two-byte tags where the first byte's low five bits are all set;
// one-byte lengths or 81/82 forms) into tag → value; stops at anything malformed.
std::vector<std::pair<std::uint16_t, Bytes>> readTlv(ByteView data) {
    // For example, 9F 02 06 … reads as tag 0x9F02 with 6 value bytes, and a length of 82 01 00
    // means 256. A truncated tag, length or value ends the list with what was read before it.
    std::vector<std::pair<std::uint16_t, Bytes>> out;
    std::size_t at = 0;
    while (at < data.size()) {
        std::uint16_t tag = data[at++];
        if ((tag & 0x1F) == 0x1F) {
            if (at >= data.size()) break;
            tag = static_cast<std::uint16_t>(tag << 8 | data[at++]);
        }
        if (at >= data.size()) break;
        std::size_t length = data[at++];
        if (length == 0x81 || length == 0x82) {
            std::size_t n = length - 0x80;
            if (at + n > data.size()) break;
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = length << 8 | data[at++];
        }
        if (length > data.size() - at) break;
        out.emplace_back(tag,
                         Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length)));
        at += length;
    }
    return out;
}

// Gives the first element with `tag`, or nullptr. The pointer lives only as long as `elements`.
const Bytes* find(const std::vector<std::pair<std::uint16_t, Bytes>>& elements, std::uint16_t tag) {
    for (const auto& [t, v] : elements)
        if (t == tag) return &v;
    return nullptr;
}

// The tags of an EMV tag list (DOL without lengths).
std::vector<std::uint16_t> tagList(ByteView data) {
    // For 9F 02 9A this gives 0x9F02 and 0x9A. A lone first byte of a two-byte tag at the end is
    // kept as a one-byte tag.
    std::vector<std::uint16_t> tags;
    for (std::size_t at = 0; at < data.size();) {
        std::uint16_t tag = data[at++];
        if ((tag & 0x1F) == 0x1F && at < data.size()) tag = static_cast<std::uint16_t>(tag << 8 | data[at++]);
        tags.push_back(tag);
    }
    return tags;
}

// Writes a one- or two-byte tag and a single length byte, so the value must fit in one byte of
// length.
void appendTlv(Bytes& out, std::uint16_t tag, const Bytes& value) {
    if (tag > 0xFF) out.push_back(static_cast<std::uint8_t>(tag >> 8));
    out.push_back(static_cast<std::uint8_t>(tag & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// True when both nibbles are decimal digits, e.g. 0x12 but not 0x1A. takeFrames uses it to tell
// whether the length bytes are a BCD length.
bool validBcd(std::uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// Keeps the low `n` bytes of `value`, most significant first: 0x12345 with n = 2 gives 23 45, and
// 0x0102 with n = 4 gives 00 00 01 02.
Bytes counterBytes(std::uint32_t value, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[n - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

}  // namespace

const char* const DacoriaReader::kIdentifier = "D4C0A1A0-0000-4000-8000-00001234BEEF";

// Keeps every other setting at its default and takes only the PIN key from the SDK.
ReaderSettings ReaderSettings::defaults() {
    ReaderSettings settings;
    settings.pinKey = ::dacoria::pinKey();
    return settings;
}

// The magnetic card has an empty card sequence, so a standard-process answer for it sends "00" in
// field 06.
Card Card::magnetic() { return {Kind::magnetic, "6222021234567890128", "2512", "", "6222021234567890128D2512101"}; }

Card Card::chip() { return {Kind::chip, "6228480402564899", "2612", "001", "6228480402564899D26122011234500000"}; }

// Builds an answer frame: 4C 4B, a two-byte binary length, marker 4F, the code, two zero bytes,
// the status character, one-byte-tag fields, end byte 03, and an XOR of every byte from the length
// through 03. For code F101 with status '0' and no fields, the payload is F1 01 00 00 30, the
// length is 00 06, and the frame has 12 bytes, which is length + 6.
Bytes answerFrame(std::uint16_t code, char status, const std::vector<std::pair<std::uint8_t, Bytes>>& fields) {
    Bytes payload{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF), 0x00, 0x00,
                  static_cast<std::uint8_t>(status)};
    for (const auto& [tag, value] : fields) {
        payload.push_back(tag);
        // Values longer than 127 bytes get the 81 long-length prefix.
        if (value.size() > 127) payload.push_back(0x81);
        payload.push_back(static_cast<std::uint8_t>(value.size()));
        payload.insert(payload.end(), value.begin(), value.end());
    }
    const std::size_t l = payload.size() + 1;  // the marker and the payload
    Bytes frame{0x4C, 0x4B, static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l & 0xFF), 0x4F};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(0x03);
    std::uint8_t check = 0;
    for (std::size_t i = 2; i + 1 < frame.size(); ++i) check ^= frame[i];
    frame.push_back(check);
    return frame;
}

// Folds the text into one 8-byte block by XOR (byte 8 goes onto byte 0, byte 9 onto byte 1, and so
// on), then enciphers that block once with the MAC key.
Bytes DacoriaReader::macOf(const std::string& macKeyHex, ByteView text) {
    Bytes block(8, 0);
    for (std::size_t i = 0; i < text.size(); ++i) block[i % 8] ^= text[i];
    return des(macKeyHex, block, true);
}

DacoriaReader::DacoriaReader(std::string name, ReaderSettings settings)
    : PeripheralServer(ble::Uuid::UUIDWithString(kIdentifier), std::move(name),
                       {{kService, {{kWrite, ble::kPropertyWrite, {}}, {kNotify, ble::kPropertyNotify, {}}}}}),
      settings_(std::move(settings)) {}

// The card takes effect from the next answer ownFields builds.
void DacoriaReader::setCard(Card card) {
    std::lock_guard lock(mutex_);
    card_ = std::move(card);
}

// Answers queue per command code and are used one per matching frame, oldest first. Once they run
// out, the reader answers on its own.
void DacoriaReader::script(std::uint16_t code, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[code].push_back(std::move(answer));
}

std::vector<TraceEntry> DacoriaReader::trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
}

std::vector<std::uint16_t> DacoriaReader::codes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint16_t> out;
    for (const auto& t : trace_) out.push_back(t.code);
    return out;
}

std::vector<std::size_t> DacoriaReader::chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

void DacoriaReader::clearTrace() {
    std::lock_guard lock(mutex_);
    trace_.clear();
    chunks_.clear();
}

Bytes DacoriaReader::lastPinBlock() const {
    std::lock_guard lock(mutex_);
    return lastPinBlock_;
}

// Drops half-received input, merged answers waiting for the next one, and kept late answers, so
// nothing from one link reaches the next.
void DacoriaReader::onDisconnect() {
    std::lock_guard lock(mutex_);
    inbox_.clear();
    held_.clear();
    late_.clear();
}

// The chunk is recorded and parsed before the size check, so a refused chunk still counts toward a
// frame.
ble::WriteReply DacoriaReader::onWrite(const ble::Uuid& characteristic, ByteView data, ble::WriteType) {
    if (!(characteristic == kWrite))
        return ble::WriteReply::failed(ble::attributeError(ble::kAttributeWriteNotPermitted));
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back(data.size());
        inbox_.insert(inbox_.end(), data.begin(), data.end());
    }
    takeFrames();
    // A chunk longer than the reader's buffer is refused.
    if (data.size() > kMaxChunk) return ble::WriteReply::failed(ble::attributeError(ble::kAttributeUnlikelyError));
    return ble::WriteReply::ok();
}

// Loops until no complete frame is left. It returns whenever the inbox holds less than a whole
// frame, so a frame split across writes waits for the rest. In a command frame, byte 4 is marker
// 2F, bytes 5–6 are the code, and byte 7 is the sequence number. Data runs up to the end byte 03
// at counted + 4, and the checksum sits at counted + 5.
void DacoriaReader::takeFrames() {
    while (true) {
        TraceEntry entry;
        {
            std::lock_guard lock(mutex_);
            // A frame starts with 4C 4B; anything before it is noise.
            static constexpr std::uint8_t kStart[] = {0x4C, 0x4B};
            auto start = std::search(inbox_.begin(), inbox_.end(), std::begin(kStart), std::end(kStart));
            inbox_.erase(inbox_.begin(), start);
            // Seven bytes are needed before the code and length can be read.
            if (inbox_.size() < 7) return;
            const std::uint16_t code = static_cast<std::uint16_t>(inbox_[5] << 8 | inbox_[6]);
            std::size_t counted;
            bool lengthOk = true;
            if (code == kReadMagneticCard) {
                // This command's length is taken as binary and must be exactly 12. A frame with
                // another length is still consumed and traced, but it is not answered.
                counted = static_cast<std::size_t>(inbox_[2] << 8 | inbox_[3]);  // binary for this command
                lengthOk = counted == 12;
            } else if (validBcd(inbox_[2]) && validBcd(inbox_[3])) {
                // A BCD length such as 00 12 means 12.
                counted =
                    (inbox_[2] >> 4) * 1000u + (inbox_[2] & 0x0F) * 100u + (inbox_[3] >> 4) * 10u + (inbox_[3] & 0x0F);
            } else {
                // The 4C found was not a frame start, so it drops one byte and searches again.
                inbox_.erase(inbox_.begin());  // not a length: look for the next frame
                continue;
            }
            const std::size_t total = counted + 6;
            // A length under 4 would put the data start at byte 8 past the end byte, so the frame
            // is treated as a false start.
            if (counted < 4) {
                inbox_.erase(inbox_.begin());
                continue;
            }
            if (inbox_.size() < total) return;
            entry.frame.assign(inbox_.begin(), inbox_.begin() + static_cast<long>(total));
            inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<long>(total));
            entry.code = code;
            entry.seq = entry.frame[7];
            entry.data.assign(entry.frame.begin() + 8, entry.frame.begin() + static_cast<long>(counted + 4));
            std::uint8_t check = 0;
            // The XOR runs from the length bytes through the end byte and is compared with the
            // byte after it.
            for (std::size_t i = 2; i < counted + 4; ++i) check ^= entry.frame[i];
            entry.lengthOk = lengthOk && entry.frame[4] == 0x2F && entry.frame[counted + 4] == 0x03;
            entry.checkOk = check == entry.frame[counted + 5];
        }
        // A frame is in the trace once it is answered or its answer kept back: a test that sees
        // a command there can send the answer it keeps.
        if (entry.lengthOk && entry.checkOk) answer(entry);
        std::lock_guard lock(mutex_);
        trace_.push_back(std::move(entry));
    }
}

// Uses the next scripted answer for this code, if any. A raw frame is sent as it is; otherwise
// given fields, or the reader's own fields when the status is '0', are framed with the command's
// code. A late answer is stored per code, replacing any earlier one, until sendLate.
void DacoriaReader::answer(const TraceEntry& command) {
    ScriptedAnswer how;
    {
        std::lock_guard lock(mutex_);
        auto it = scripts_.find(command.code);
        if (it != scripts_.end() && !it->second.empty()) {
            how = std::move(it->second.front());
            it->second.pop_front();
        }
    }
    if (how.silent) return;
    Bytes frame;
    if (how.raw) {
        frame = *how.raw;
    } else {
        std::vector<std::pair<std::uint8_t, Bytes>> fields;
        if (how.fields)
            fields = *how.fields;
        else if (how.status == '0')
            fields = ownFields(command);
        frame = answerFrame(command.code, how.status, fields);
    }
    if (how.late) {
        std::lock_guard lock(mutex_);
        late_[command.code] = {std::move(frame), how};
        return;
    }
    send(frame, how);
}

// Returns false when no late answer is kept for `code`.
bool DacoriaReader::sendLate(std::uint16_t code) {
    std::pair<Bytes, ScriptedAnswer> kept;
    {
        std::lock_guard lock(mutex_);
        auto it = late_.find(code);
        if (it == late_.end()) return false;
        kept = std::move(it->second);
        late_.erase(it);
    }
    send(kept.first, kept.second);
    return true;
}

// Bytes held from earlier merged answers go in front of this frame. A merged answer is only held
// here and goes out with the next answer.
void DacoriaReader::send(const Bytes& frame, const ScriptedAnswer& how) {
    Bytes out;
    {
        std::lock_guard lock(mutex_);
        out = std::move(held_);
        held_.clear();
        out.insert(out.end(), frame.begin(), frame.end());
        if (how.mergeWithNext) {
            held_ = std::move(out);
            return;
        }
    }
    // Sends only the first disconnectAfter bytes, then drops the link.
    if (how.disconnectAfter) {
        notify(kNotify,
               Bytes(out.begin(), out.begin() + static_cast<long>(std::min(*how.disconnectAfter, out.size()))));
        disconnect(how.disconnectCode);
        return;
    }
    std::size_t from = 0;
    for (std::size_t cut : how.splits) {
        // Splits are offsets within this frame, so the held prefix length is added. With 10 held
        // bytes, a 20-byte frame and a split at 5, the notifies are bytes 0–15 and 15–30. Splits
        // that do not move forward, or that reach the end, are skipped.
        cut += out.size() - frame.size();  // the splits count within this answer's frame
        if (cut <= from || cut >= out.size()) continue;
        notify(kNotify, Bytes(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(cut)));
        from = cut;
    }
    notify(kNotify, Bytes(out.begin() + static_cast<long>(from), out.end()));
}

// Each call increments the counter, so the random value, ATC and 9F41 change from one answer to
// the next. The card and counter are copied under the lock, and the fields are built outside it.
std::vector<std::pair<std::uint8_t, Bytes>> DacoriaReader::ownFields(const TraceEntry& command) {
    Card card;
    std::uint32_t n;
    {
        std::lock_guard lock(mutex_);
        card = card_;
        n = ++counter_;
    }
    auto ascii = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const Bytes random = counterBytes(0xA5C3E100u + n, 4);
    switch (command.code) {
        case kReadDeviceInfo:
            return {{0x01, ascii(settings_.terminalNumber)}, {0x07, ascii(settings_.psamNumber)}};
        case kIfReadCard:
            return {{0x01, {0x00}}};
        case kOpenCardReader:
            return {{0x01, {static_cast<std::uint8_t>(card.kind)}}};
        case kElectric:
            return {{0x01, {settings_.battery}}};
        case kReadMagneticCard: {
            // The tracks, packed and zero padded to whole blocks of at least 24 bytes, enciphered.
            Bytes tracks = bcd(card.track2);
            // The Card::magnetic track of 27 digits packs to 14 bytes, then pads to 24.
            tracks.resize(std::max<std::size_t>(24, (tracks.size() + 7) / 8 * 8), 0);
            Bytes expiry = bcd(card.expiry);
            Bytes c = expiry;
            c.insert(c.end(), {0x00, 0x00});
            Bytes fourth = random;
            Bytes more = counterBytes(n, 4);
            fourth.insert(fourth.end(), more.begin(), more.end());
            return {{0x04, fourth},
                    {0x05, bcd(card.pan)},
                    {0x06, expiry},
                    {0x07, {0x00}},
                    {0x08, {static_cast<std::uint8_t>(card.track2.size())}},
                    {0x09, {0x00}},
                    {0x0A, des(settings_.trackKey, tracks, true)},
                    {0x0C, c}};
        }
        // The command's data holds record 01, an inner TLV list carrying the amount, date, type
        // and DF35 tag list. Only the requested tags that the known table holds are returned, in
        // the requested order. Without DF35, field 01 is empty.
        case kStandardProcess: {
            // Record 01: the transaction's TLV list; record 02: the serial.
            auto records = readTlv(command.data);
            const Bytes* list = find(records, 0x01);
            auto request = readTlv(list ? ByteView(*list) : ByteView());
            const Bytes* tags = find(request, 0xDF35);
            auto value = [&](std::uint16_t tag, Bytes fallback) {
                const Bytes* v = find(request, tag);
                return v ? *v : fallback;
            };
            const Bytes atc = counterBytes(n, 2);
            // The cryptogram input is the amount (6 bytes, zeros when absent), then the 4-byte
            // random, then the 2-byte ATC: 12 bytes, MACed.
            Bytes arqcInput = value(0x9F02, Bytes(6, 0));
            arqcInput.insert(arqcInput.end(), random.begin(), random.end());
            arqcInput.insert(arqcInput.end(), atc.begin(), atc.end());
            const std::map<std::uint16_t, Bytes> known = {
                {0x9F26, macOf(settings_.macKey, arqcInput)},
                {0x9F27, {0x80}},
                {0x9F10, {0x07, 0x01, 0x01, 0x03, 0xA0, 0x00, 0x00}},
                {0x9F37, random},
                {0x9F36, atc},
                {0x95, Bytes(5, 0)},
                {0x9A, value(0x9A, Bytes(3, 0))},
                {0x9C, value(0x9C, {0x00})},
                {0x9F02, value(0x9F02, Bytes(6, 0))},
                {0x5F2A, {0x01, 0x56}},
                {0x82, {0x7C, 0x00}},
                {0x9F1A, {0x01, 0x56}},
                {0x9F03, value(0x9F03, Bytes(6, 0))},
                {0x9F33, {0xE0, 0xE1, 0xC8}},
                {0x9F34, {0x42, 0x03, 0x00}},
                {0x9F35, {0x22}},
                {0x9F1E, ascii(settings_.terminalNumber)},
                {0x84, {0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01, 0x01}},
                {0x9F09, {0x00, 0x20}},
                {0x9F41, counterBytes(n, 4)},
            };
            Bytes emv;
            for (std::uint16_t tag : tags ? tagList(*tags) : std::vector<std::uint16_t>{}) {
                auto it = known.find(tag);
                if (it != known.end()) appendTlv(emv, tag, it->second);
            }
            return {{0x01, emv},
                    {0x02, random},
                    {0x04, ascii(card.sequence)},
                    {0x05, bcd(card.expiry)},
                    {0x06, bcd(card.sequence.empty() ? "00" : card.sequence.substr(card.sequence.size() - 2))},
                    {0x07, bcd(card.pan)},
                    {0x08, bcd(card.track2)}};
        }
        case kMac: {
            auto records = readTlv(command.data);
            const Bytes* text = find(records, 0x01);
            // A missing record 01 gives the MAC of an empty text.
            return {{0x01, macOf(settings_.macKey, text ? *text : Bytes{})}};
        }
        // Deciphers the block with the PIN key and keeps the plain block for tests through
        // lastPinBlock. It then returns the block enciphered again under the working key. Without
        // record 01, both the kept block and the answer are empty.
        case kPinBlock: {
            auto records = readTlv(command.data);
            const Bytes* block = find(records, 0x01);
            Bytes plain = block ? des(settings_.pinKey, *block, false) : Bytes{};
            {
                std::lock_guard lock(mutex_);
                lastPinBlock_ = plain;
            }
            return {{0x01, des(settings_.workingKey, plain, true)}};
        }
        // Other codes get a status-'0' answer with no fields.
        default:
            return {};
    }
}

}  // namespace sim::dacoria
