/*
 * Emulates the reader's contactless field. install() builds the object and registers one handler
 * per command code on the reader emulator; each handler holds only a weak pointer, so commands
 * sent after the field object is gone answer "01". An E201 search either answers at once through
 * found() or is parked in search_ until tap() brings a matching card or the time-out expires.
 * card_, fieldOn_ and authenticatedSector_ are shared under mutex_ by the command handlers and by
 * tap(), removeCard() and card(). Putting in, removing or finding a card clears any
 * authentication. The M1 commands run as key store, load, authenticate, then block access, and
 * each step checks the state the step before it left.
 */
#include "sim/readers/mx/MxContactlessReader.h"

#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

constexpr std::uint8_t kClassM1 = 0x0C;
const Bytes kTransportKey(6, 0xFF);
const Bytes kTransportAccess = {0xFF, 0x07, 0x80, 0x69};

// Key B for the modes 61 and 01, key A for 60 and 00; none for another byte.
std::optional<bool> isKeyB(std::uint8_t mode) {
    if (mode == 0x60 || mode == 0x00) return false;
    if (mode == 0x61 || mode == 0x01) return true;
    return std::nullopt;
}

// Gives the little-endian bytes of the value's two's-complement bit pattern; e.g. 0x01020304 gives
// 04 03 02 01 and -1 gives FF FF FF FF.
Bytes le32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 24)};
}

// Undoes le32: reads four bytes, least significant first, so 04 03 02 01 reads back as 0x01020304;
// p must point at four readable bytes.
std::int32_t readLe32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
}

}  // namespace

MxM1Card::MxM1Card() {
    // Every block starts as 16 zero bytes; the loop below then overwrites each sector's last block
    // with a trailer.
    for (int b = 0; b < kBlocks; ++b) blocks[static_cast<std::size_t>(b)] = Bytes(16, 0x00);
    // kBlocks / kBlocksPerSector gives 16 sectors; each gets the same six-byte transport key as
    // key A and key B.
    for (int s = 0; s < kBlocks / kBlocksPerSector; ++s) setKeys(s, kTransportKey, kTransportKey);
    // Block 0: the serial number, its check byte (XOR of the four) and the maker's data.
    Bytes& first = blocks[0];
    std::copy(serialNo.begin(), serialNo.end(), first.begin());
    first[4] = static_cast<std::uint8_t>(serialNo[0] ^ serialNo[1] ^ serialNo[2] ^ serialNo[3]);
    first[5] = 0x08;
    first[6] = 0x04;
}

// Builds the 16-byte layout that valueOf() checks: value, its bitwise inverse, value again, then
// address, ~address, address, ~address; e.g. value 5 at address 4 gives 05 00 00 00 FA FF FF FF 05
// 00 00 00 04 FB 04 FB.
Bytes MxM1Card::valueBlock(std::int32_t value, std::uint8_t address) {
    Bytes block = le32(value);
    const Bytes inverse = le32(~value);
    block.insert(block.end(), inverse.begin(), inverse.end());
    const Bytes again = le32(value);
    block.insert(block.end(), again.begin(), again.end());
    const auto notAddress = static_cast<std::uint8_t>(~address);
    block.insert(block.end(), {address, notAddress, address, notAddress});
    return block;
}

// Accepts only a 16-byte block whose three value copies agree (the middle one inverted) and whose
// address bytes run a, ~a, a, ~a; a fresh all-zero block fails because its middle copy is 0, not
// ~0.
std::optional<std::int32_t> MxM1Card::valueOf(const Bytes& block) {
    if (block.size() != 16) return std::nullopt;
    const std::int32_t v = readLe32(&block[0]);
    if (readLe32(&block[4]) != ~v || readLe32(&block[8]) != v) return std::nullopt;
    if (block[12] != block[14] || block[13] != block[15] || block[12] != static_cast<std::uint8_t>(~block[13])) {
        return std::nullopt;
    }
    return v;
}

// Lays the trailer out as key A, the transport access bytes, then key B, in the sector's last
// block; e.g. sector 2 lands in block 2*4+3 = 11. Access bytes are reset whatever the trailer held
// before.
void MxM1Card::setKeys(int sector, const Bytes& keyA, const Bytes& keyB) {
    Bytes trailer = keyA;
    trailer.insert(trailer.end(), kTransportAccess.begin(), kTransportAccess.end());
    trailer.insert(trailer.end(), keyB.begin(), keyB.end());
    blocks[static_cast<std::size_t>(sector * kBlocksPerSector + kBlocksPerSector - 1)] = trailer;
}

// Construction goes through install() because installRoutes() calls shared_from_this(), which
// needs an owning shared_ptr to exist first; the emulator is kept only as a weak pointer.
std::shared_ptr<MxContactlessReader> MxContactlessReader::install(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::shared_ptr<MxContactlessReader> field(new MxContactlessReader());
    field->reader_ = reader;
    field->installRoutes(reader);
    return field;
}

void MxContactlessReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    // Routes capture this weak pointer, so the emulator's handler table does not keep the field
    // alive.
    std::weak_ptr<MxContactlessReader> weak = shared_from_this();
    reader->onReset([weak] {
        if (auto self = weak.lock()) self->reset();
    });
    auto route = [&](const char* code, std::function<MxReply(MxContactlessReader&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            // Once the field object is destroyed, every routed command answers "01".
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("E201", [](MxContactlessReader& f, const MxRequest& r) { return f.search(r); });
    route("E202", [](MxContactlessReader& f, const MxRequest& r) {
        // E202 needs exactly two body bytes, whose values are not read; the card stays in card_,
        // so a later E201 can find it again.
        if (r.body.size() != 2) return MxReply::withCode("01");
        std::lock_guard lock(f.mutex_);
        f.fieldOn_ = false;
        f.authenticatedSector_.reset();
        return MxReply::answer({});
    });
    route("E203", [](MxContactlessReader& f, const MxRequest& r) {
        auto apdu = mxVariableField(r.body);
        if (!apdu) return MxReply::withCode("01");
        std::lock_guard lock(f.mutex_);
        // Only a processor card with the field on takes APDUs; an M1 card, no card, or a field
        // switched off by E202 all answer "02".
        auto* card = f.card_ && f.fieldOn_ ? std::get_if<MxQpCard>(&*f.card_) : nullptr;
        if (card == nullptr) return MxReply::withCode("02");
        return MxReply::answer(mxVariable(card->card.apdu(*apdu)));
    });
    // All eight M1 codes share m1(), which branches on request.code.
    for (const char* code : {"E205", "E206", "E207", "E208", "E209", "E20A", "E20B", "E20C"}) {
        route(code, [](MxContactlessReader& f, const MxRequest& r) { return f.m1(r); });
    }
}

// Builds the E201 answer: the class byte, the serial number as a variable field, then the ATQA.
// Finding a card also switches the field on and drops any authentication.
std::optional<MxReply> MxContactlessReader::found(std::uint8_t cardClass) {
    if (!card_) return std::nullopt;
    Bytes payload;
    if (const auto* qp = std::get_if<MxQpCard>(&*card_)) {
        if (qp->cardClass != cardClass) return std::nullopt;
        payload.push_back(qp->cardClass);
        const Bytes serial = mxVariable(qp->serialNo);
        payload.insert(payload.end(), serial.begin(), serial.end());
        payload.insert(payload.end(), qp->atqa.begin(), qp->atqa.end());
        // qp points to const, so the card is reset through a mutable std::get on the same
        // alternative; each successful search starts the processor card afresh.
        std::get<MxQpCard>(*card_).card.reset();
    } else {
        if (cardClass != kClassM1) return std::nullopt;
        const auto& m1 = std::get<MxM1Card>(*card_);
        payload.push_back(kClassM1);
        const Bytes serial = mxVariable(m1.serialNo);
        payload.insert(payload.end(), serial.begin(), serial.end());
        payload.insert(payload.end(), m1.atqa.begin(), m1.atqa.end());
    }
    fieldOn_ = true;
    authenticatedSector_.reset();
    return MxReply::answer(std::move(payload));
}

MxReply MxContactlessReader::search(const MxRequest& request) {
    // The body must be exactly a class from 0A to 0C plus a big-endian two-byte time-out; e.g. 0C
    // 00 1E searches for an M1 card with time-out 30.
    if (request.body.size() != 3 || request.body[0] < 0x0A || request.body[0] > 0x0C) return MxReply::withCode("01");
    const int timeout = request.body[1] << 8 | request.body[2];
    std::lock_guard lock(mutex_);
    if (auto reply = found(request.body[0])) return *reply;
    // The class is remembered so that tap() can test a later card against it.
    searchedClass_ = request.body[0];
    const auto token = search_->hold(request);
    MxWaitingRequest::expireAfter(search_, reader_.lock(), token, timeout);
    // A silent reply sends nothing now; the held request is answered later by tap() or by the
    // expiry scheduled above.
    return MxReply{.silent = true};
}

// Replacing the card switches the field off and forgets authentication even when no search waits.
// The reply is sent after the lock is released, so respond() never runs with mutex_ held.
void MxContactlessReader::tap(MxContactlessCard card) {
    std::optional<MxReply> reply;
    std::optional<MxRequest> waiting;
    {
        std::lock_guard lock(mutex_);
        card_ = std::move(card);
        fieldOn_ = false;
        authenticatedSector_.reset();
        // With no waiting search, the card just lies in the field until an E201 finds it.
        if (!search_->isWaiting()) return;
        reply = found(searchedClass_);
        // A card of another class leaves the search waiting.
        if (!reply) return;
        waiting = search_->take();
    }
    auto reader = reader_.lock();
    if (reader && waiting) reader->respond(*waiting, std::move(*reply));
}

void MxContactlessReader::removeCard() {
    std::lock_guard lock(mutex_);
    card_.reset();
    fieldOn_ = false;
    authenticatedSector_.reset();
}

std::optional<MxContactlessCard> MxContactlessReader::card() const {
    std::lock_guard lock(mutex_);
    return card_;
}

// Drops a waiting search without answering it; the reader's reset hook calls this.
void MxContactlessReader::reset() { (void)search_->take(); }

bool MxContactlessReader::fieldOn() const {
    std::lock_guard lock(mutex_);
    return fieldOn_;
}

MxReply MxContactlessReader::m1(const MxRequest& request) {
    const ByteView body = request.body;
    const std::string& code = request.code;
    std::lock_guard lock(mutex_);
    // The key store needs no card.
    if (code == "E205" || code == "E206") {
        // E205 takes mode, index and a six-byte key (8 bytes); E206 takes mode and index (2
        // bytes). Modes 60 and 00 share the A slots, and modes 61 and 01 share the B slots.
        if (body.empty()) return MxReply::withCode("01");
        auto keyB = isKeyB(body[0]);
        if (!keyB || body.size() != (code == "E205" ? 8u : 2u)) return MxReply::withCode("01");
        // The slot pairs the A/B choice with the index byte, so index 3 for key A and index 3 for
        // key B are separate entries; storing into a used slot overwrites it.
        const std::pair<bool, int> slot{*keyB, body[1]};
        if (code == "E205") {
            keyStore_[slot] = Bytes(body.begin() + 2, body.end());
            return MxReply::answer({});
        }
        auto stored = keyStore_.find(slot);
        if (stored == keyStore_.end()) return MxReply::withCode("01");
        // loaded_ keeps its own copy, so a later E205 to the same slot changes nothing until E206
        // runs again.
        loaded_[*keyB ? 1 : 0] = stored->second;
        return MxReply::answer({});
    }

    auto* card = card_ && fieldOn_ ? std::get_if<MxM1Card>(&*card_) : nullptr;
    if (card == nullptr) return MxReply::withCode("02");

    if (code == "E207" || code == "E208") {
        // Key mode, SNR (4), block[, key (6)].
        if (body.size() != (code == "E207" ? 6u : 12u)) return MxReply::withCode("01");
        auto keyB = isKeyB(body[0]);
        const int block = body[5];
        // Every authentication attempt first clears the one before, so a refused E207 or E208
        // leaves no sector open.
        authenticatedSector_.reset();
        if (!keyB || block >= MxM1Card::kBlocks) return MxReply::withCode("01");
        // Body bytes 1 to 4 must equal the card's serial number.
        if (!std::equal(card->serialNo.begin(), card->serialNo.end(), body.begin() + 1)) return MxReply::withCode("01");
        std::optional<Bytes> key;
        if (code == "E208") {
            key = Bytes(body.begin() + 6, body.end());
        } else {
            // E207 uses what E206 loaded; if nothing was loaded for that key type, key stays empty
            // and the check below refuses.
            key = loaded_[*keyB ? 1 : 0];
        }
        const int sector = block / MxM1Card::kBlocksPerSector;
        // A sector's trailer is its fourth block (sector*4+3); key A sits at offset 0 and key B at
        // offset 10, after the four access bytes.
        const Bytes& trailer = card->blocks[static_cast<std::size_t>(sector * MxM1Card::kBlocksPerSector + 3)];
        const auto at = trailer.begin() + (*keyB ? 10 : 0);
        if (!key || key->size() != 6 || !std::equal(key->begin(), key->end(), at)) return MxReply::withCode("01");
        authenticatedSector_ = sector;
        return MxReply::answer({});
    }

    if (body.empty()) return MxReply::withCode("01");
    const int block = body[0];
    // Read, write and value commands need the block's own sector to be authenticated; e.g. after
    // authenticating block 5 (sector 1), blocks 4 to 7 are open and block 8 is refused.
    if (block >= MxM1Card::kBlocks || authenticatedSector_ != block / MxM1Card::kBlocksPerSector) {
        return MxReply::withCode("01");
    }
    Bytes& stored = card->blocks[static_cast<std::size_t>(block)];
    if (code == "E209") {
        if (body.size() != 1) return MxReply::withCode("01");
        Bytes data = stored;
        if (MxM1Card::isTrailer(block)) std::fill(data.begin(), data.begin() + 6, 0x00);  // key A never reads
        return MxReply::answer(std::move(data));
    }
    if (code == "E20A") {
        // A write takes the block number plus exactly 16 data bytes, and block 0 is always
        // refused; writing a trailer changes the keys that later authentications check.
        if (body.size() != 17 || block == 0) return MxReply::withCode("01");
        stored.assign(body.begin() + 1, body.end());
        return MxReply::answer({});
    }
    // E20B, E20C: a 4-byte operand on a value block.
    if (body.size() != 5 || MxM1Card::isTrailer(block)) return MxReply::withCode("01");
    auto value = MxM1Card::valueOf(stored);
    if (!value) return MxReply::withCode("01");
    // The operand is signed little-endian. Widening to 64 bits exposes overflow; e.g. 0x7FFFFFFF +
    // 1 = 2147483648 exceeds INT32_MAX, answers "01" and leaves the block as it was.
    const std::int64_t operand = readLe32(&body[1]);
    const std::int64_t result = code == "E20B" ? std::int64_t{*value} + operand : std::int64_t{*value} - operand;
    if (result < INT32_MIN || result > INT32_MAX) return MxReply::withCode("01");
    // The block is rebuilt in value format and keeps its address byte from byte 12.
    stored = MxM1Card::valueBlock(static_cast<std::int32_t>(result), stored[12]);
    return MxReply::answer({});
}

}  // namespace sim
