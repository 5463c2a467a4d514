// The emulated reader's stand-alone swiper: open (D101) and close (D102), and the reads that wait
// for a swiped card: plain (D104), encrypted (D105), encrypted and kept under tags (D106), and
// the symmetric-encryption read (D103).
//
// Encrypted tracks are the track text, zero-padded to whole blocks, under triple-DES ECB with
// the key the command names (D103, which names none, uses working key 1). The account is packed
// digits padded with F; each byte the account mask marks FF is reported as EE (masked digits).
// The account hash is the SHA-1 digest of the account digits.
//
// Cards are scripted: swipe(card) queues the card for the next read; a read with nothing queued
// waits (the reader gives no answer of its own). fail(code) makes the next read report that
// result byte (61 to 65, 92, 93) instead of a card.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "sim/readers/mx/MxKeyStore.h"
#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

struct MxMagCard {
    std::string pan = "6222021234567890128";
    std::string expiry = "2912";  // YYMM
    std::string serviceCode = "201";
    std::string track1;  // empty: the card has no track 1
    std::string track2;  // empty: made from the account, expiry and service code
    std::string track3;
    Bytes extInfo;

    std::string track2Text() const;
};

class MxSwiperReader : public std::enable_shared_from_this<MxSwiperReader> {
  public:
    // Reads encrypt under the keys of `store` (the reader's security side).
    static std::shared_ptr<MxSwiperReader> install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                   std::shared_ptr<MxKeyStore> store);

    void swipe(MxMagCard card);
    void fail(std::uint8_t resultByte);
    bool isOpen() const;
    // What D106 kept, by tag (account, then the encrypted tracks 1 to 3).
    std::map<Bytes, Bytes> saved() const;

  private:
    using Next = std::variant<MxMagCard, std::uint8_t>;

    explicit MxSwiperReader(std::shared_ptr<MxKeyStore> store) : store_(std::move(store)) {}
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    std::optional<Next> next();

    MxReply plainRead(const MxRequest& request);
    MxReply encryptedRead(const MxRequest& request, bool save);
    MxReply symmetricRead(const MxRequest& request);

    std::shared_ptr<MxKeyStore> store_;
    mutable std::mutex mutex_;
    std::deque<Next> queue_;
    bool open_ = false;
    std::map<Bytes, Bytes> saved_;
};

}  // namespace sim
