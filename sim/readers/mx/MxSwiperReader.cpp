/*
 * Emulates the swiper's reads: each route parses its request body, then serve either answers at
 * once from a queue of scripted cards and result bytes, or parks the read until swipe or fail
 * delivers the next item through arrive. The answer is built by the closure the read hands to
 * serve, so the parsed fields travel with it, and a parked read's answer goes out later through
 * the reader's respond. mutex_ guards the queue, the waiting read and the open flag. The key and
 * tag stores are reached only through their own calls.
 */
#include "sim/readers/mx/MxSwiperReader.h"

#include <openssl/sha.h>

#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The account as 10 bytes of packed digits padded with F, the bytes the mask marks FF as EE.
Bytes account(const std::string& pan, const Bytes& mask) {
    // Keeps at most 20 digits and pads with F to 20. The default 19-digit account packs to 62 22
    // 02 12 34 56 78 90 12 8F, its last byte holding the pad.
    std::string digits = pan.substr(0, 20);
    digits.append(20 - digits.size(), 'F');
    Bytes out;
    for (std::size_t i = 0; i < 20; i += 2) {
        auto nibble = [](char c) { return static_cast<std::uint8_t>(c == 'F' ? 0x0F : c - '0'); };
        out.push_back(static_cast<std::uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
    }
    // Only as many bytes as the mask has are masked, so an empty mask (the plain read) leaves the
    // account whole. A byte that is all padding (FF) stays FF even where the mask is FF.
    for (std::size_t i = 0; i < out.size() && i < mask.size(); ++i) {
        if (mask[i] == 0xFF && out[i] != 0xFF) out[i] = 0xEE;
    }
    return out;
}

Bytes accountHash(const std::string& pan) {
    // 20-byte SHA-1 over the account text as given, not over the packed bytes.
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(reinterpret_cast<const unsigned char*>(pan.data()), pan.size(), digest.data());
    return digest;
}

void appendVariable(Bytes& out, const Bytes& value) {
    const Bytes field = mxVariable(value);
    out.insert(out.end(), field.begin(), field.end());
}

// The tracks the card has among those asked for (bit 0 track 1, bit 1 track 2, bit 2 track 3).
std::uint8_t trackMask(const MxMagCard& card, std::uint8_t wanted) {
    std::uint8_t mask = 0;
    if (!card.track1.empty()) mask |= 0x01;
    // Track 2 is always counted as present, since track2Text builds it from the account when the
    // card has none.
    mask |= 0x02;
    if (!card.track3.empty()) mask |= 0x04;
    return static_cast<std::uint8_t>(mask & wanted);
}

std::string trackText(const MxMagCard& card, int track) {
    if (track == 1) return card.track1;
    if (track == 2) return card.track2Text();
    return card.track3;
}

}  // namespace

std::string MxMagCard::track2Text() const {
    // Example: the default card with no track 2 gives 6222021234567890128=29122010000000000.
    return track2.empty() ? pan + "=" + expiry + serviceCode + "0000000000" : track2;
}

std::shared_ptr<MxSwiperReader> MxSwiperReader::install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                        std::shared_ptr<MxKeyStore> store,
                                                        std::shared_ptr<MxTagStore> tags) {
    // A swiper installed without a tag store gets its own empty one, so tags_ is never null when
    // D106 saves.
    if (!tags) tags = std::make_shared<MxTagStore>();
    // Owned by a shared_ptr before installRoutes runs, because installRoutes calls
    // shared_from_this, which needs an existing owner.
    std::shared_ptr<MxSwiperReader> swiper(new MxSwiperReader(std::move(store), std::move(tags)));
    swiper->installRoutes(reader);
    return swiper;
}

void MxSwiperReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    // Routes and the reset hook hold only a weak pointer, so the reader's handlers do not keep the
    // swiper alive; once it is gone each route answers 01.
    std::weak_ptr<MxSwiperReader> weak = shared_from_this();
    reader_ = reader;
    // A reset drops only the waiting read; cards already queued stay for later reads.
    reader->onReset([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->waiting_.reset();  // the read ends without an answer
        }
    });
    // The helper captures reader by reference, which holds only while installRoutes runs; each
    // registered handler captures just weak and the handler.
    auto route = [&](const char* code, std::function<MxReply(MxSwiperReader&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("D101", [](MxSwiperReader& s, const MxRequest&) {
        std::lock_guard lock(s.mutex_);
        // D101 and D102 only set the flag isOpen reports; the reads in this file do not consult
        // it.
        s.open_ = true;
        return MxReply::answer({});
    });
    route("D102", [](MxSwiperReader& s, const MxRequest&) {
        std::lock_guard lock(s.mutex_);
        s.open_ = false;
        return MxReply::answer({});
    });
    route("D103", [](MxSwiperReader& s, const MxRequest& r) { return s.symmetricRead(r); });
    route("D104", [](MxSwiperReader& s, const MxRequest& r) { return s.plainRead(r); });
    route("D105", [](MxSwiperReader& s, const MxRequest& r) { return s.encryptedRead(r, false); });
    route("D106", [](MxSwiperReader& s, const MxRequest& r) { return s.encryptedRead(r, true); });
}

void MxSwiperReader::swipe(MxMagCard card) { arrive(std::move(card)); }

void MxSwiperReader::fail(std::uint8_t resultByte) { arrive(resultByte); }

bool MxSwiperReader::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

MxReply MxSwiperReader::serve(const MxRequest& request, Answerer answerer) {
    std::optional<Next> card;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            waiting_ = Waiting{request, std::move(answerer)};  // until a card comes or a reset
            // The read is parked and the reply is marked silent; its real answer is sent from
            // arrive once a card or result byte comes.
            return MxReply{.silent = true};
        }
        // Queued items are taken front first, in the order they arrived, and the answerer runs
        // after the lock is released.
        card = std::move(queue_.front());
        queue_.pop_front();
    }
    return answerer(*card);
}

void MxSwiperReader::arrive(Next card) {
    std::optional<Waiting> waiting;
    {
        std::lock_guard lock(mutex_);
        // With no read waiting the item is queued for the next read. Otherwise the waiting read is
        // taken out under the lock, so it is answered once even if another swipe follows at once.
        if (!waiting_) {
            queue_.push_back(std::move(card));
            return;
        }
        waiting.swap(waiting_);
    }
    // The answer is built and sent without holding mutex_; if the reader is gone the answer is
    // dropped.
    if (auto reader = reader_.lock()) reader->respond(waiting->request, waiting->answerer(card));
}

bool MxSwiperReader::isWaitingForCard() const {
    std::lock_guard lock(mutex_);
    return waiting_.has_value();
}

MxReply MxSwiperReader::plainRead(const MxRequest& request) {
    MxBody in(request.body);
    // The first body byte is the wanted-track mask; a body without it answers 01 at once, without
    // waiting for a card.
    auto wanted = in.byte();
    if (!wanted) return MxReply::withCode("01");
    return serve(request, [wanted = *wanted](const Next& card) {
        // A scripted failure answers with just the result byte, e.g. fail(0x61) gives the payload
        // 61.
        if (auto* code = std::get_if<std::uint8_t>(&card)) return MxReply::answer(Bytes{*code});
        return plainAnswer(std::get<MxMagCard>(card), wanted);
    });
}

MxReply MxSwiperReader::plainAnswer(const MxMagCard& c, std::uint8_t wanted) {
    const std::uint8_t mask = trackMask(c, wanted);
    // Payload: result 00, the 10-byte unmasked account, the 20-byte hash, the track mask, then one
    // variable field per track, empty for tracks not in the mask.
    Bytes payload{0x00};
    const Bytes acct = account(c.pan, {});
    payload.insert(payload.end(), acct.begin(), acct.end());
    const Bytes hash = accountHash(c.pan);
    payload.insert(payload.end(), hash.begin(), hash.end());
    payload.push_back(mask);
    for (int track = 1; track <= 3; ++track) {
        // Example: wanted 03 on a card without track 1 gives mask 02, so only track 2's field
        // holds text.
        appendVariable(payload, (mask & (1 << (track - 1))) ? text(trackText(c, track)) : Bytes{});
    }
    return MxReply::answer(std::move(payload));
}

MxReply MxSwiperReader::encryptedRead(const MxRequest& request, bool save) {
    // Public-key index, read mask, account mask, algorithm, key index, outside key, random,
    // flow id, mode; then the additional message (D105) or the four tags (D106).
    MxBody in(request.body);
    // Unused fields are still read so the position moves past them; each size must match the
    // layout or every later field is misread.
    in.byte();
    auto wanted = in.byte();
    auto acctMask = in.fixed(10);
    in.byte();
    auto keyIndex = in.byte();
    auto outside = in.variable();
    in.fixed(8);
    in.fixed(12);
    in.byte();
    std::vector<Bytes> tags;
    if (save) {
        // D106's four tags name where the account and tracks 1 to 3 are kept; an absent tag field
        // becomes an empty tag, which MxTagStore::save ignores.
        for (int i = 0; i < 4; ++i) tags.push_back(in.variable().value_or(Bytes{}));
    } else {
        in.variable();
    }
    // The optionals are dereferenced only after ok(), and a short or malformed body answers 01
    // before any card is taken.
    if (!in.ok()) return MxReply::withCode("01");
    // The answerer may run later from arrive, so it holds a weak pointer and copies of the parsed
    // fields rather than references into the request.
    std::weak_ptr<MxSwiperReader> weak = weak_from_this();
    return serve(request, [weak, save, wanted = *wanted, acctMask = *acctMask, keyIndex = *keyIndex, outside = *outside,
                           tags](const Next& card) {
        auto self = weak.lock();
        if (!self) return MxReply::withCode("01");
        if (auto* code = std::get_if<std::uint8_t>(&card)) return MxReply::answer(Bytes{*code});
        return self->encryptedAnswer(std::get<MxMagCard>(card), save, wanted, acctMask, keyIndex, outside, tags);
    });
}

MxReply MxSwiperReader::encryptedAnswer(const MxMagCard& c, bool save, std::uint8_t wantedMask, const Bytes& acctMask,
                                        std::uint8_t keyIndex, const Bytes& outside, const std::vector<Bytes>& tags) {
    // A key the store refuses for this index and outside key answers 02; serve has already taken
    // the card by then.
    auto key = store_->commandKey(keyIndex, outside);
    if (!key) return MxReply::withCode("02");

    const std::uint8_t mask = trackMask(c, wantedMask);
    Bytes tracks[3];
    for (int track = 1; track <= 3; ++track) {
        if (!(mask & (1 << (track - 1)))) continue;
        Bytes plain = text(trackText(c, track));
        // Zero-pads to a multiple of 8: a 37-character track becomes 40 bytes, and text already a
        // multiple of 8 gets no padding.
        plain.resize((plain.size() + 7) / 8 * 8, 0x00);
        // ECB encryption under the command key; a failed encryption leaves that track's field
        // empty.
        tracks[track - 1] = mxcrypto::ecb(*key, plain, true).value_or(Bytes{});
    }
    Bytes payload{0x00};
    // Unlike the plain read, the account here goes through the request's account mask.
    const Bytes acct = account(c.pan, acctMask);
    payload.insert(payload.end(), acct.begin(), acct.end());
    const Bytes hash = accountHash(c.pan);
    payload.insert(payload.end(), hash.begin(), hash.end());
    payload.push_back(mask);
    for (const Bytes& t : tracks) appendVariable(payload, t);
    if (save) {
        // D106 keeps the masked account and the encrypted, padded tracks under the request's tags,
        // and answers without the expiry, service code, KSN and extra info that D105 adds.
        tags_->save(tags[0], acct);
        for (int i = 0; i < 3; ++i) tags_->save(tags[i + 1], tracks[i]);
        return MxReply::answer(std::move(payload));
    }
    // D105 continues with the expiry and service code as text, the store's next KSN, and the
    // card's extra info as a variable field.
    const Bytes expiry = text(c.expiry);
    payload.insert(payload.end(), expiry.begin(), expiry.end());
    const Bytes service = text(c.serviceCode);
    payload.insert(payload.end(), service.begin(), service.end());
    const Bytes ksn = store_->nextKsn();
    payload.insert(payload.end(), ksn.begin(), ksn.end());
    appendVariable(payload, c.extInfo);
    return MxReply::answer(std::move(payload));
}

MxReply MxSwiperReader::symmetricRead(const MxRequest& request) {
    MxBody in(request.body);
    // D103's fields are read only to check the body's layout; none of them is used.
    in.byte();
    in.byte();
    in.fixed(8);
    in.fixed(12);
    in.fixed(10);
    in.byte();
    if (!in.ok()) return MxReply::withCode("01");
    return serve(request, [](const Next& card) {
        if (auto* code = std::get_if<std::uint8_t>(&card)) return MxReply::answer(Bytes{*code});
        // A swiped card answers with the result byte 00 alone; nothing from the card is reported.
        return MxReply::answer(Bytes{0x00});
    });
}

}  // namespace sim
