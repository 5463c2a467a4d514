// The emulated reader's stand-alone swiper: open (D101) and close (D102), and the reads that wait
// for a swiped card: plain (D104), encrypted (D105), encrypted and kept under tags (D106), and
// the symmetric-encryption read (D103).
//
// Encrypted tracks are the track text, zero-padded to whole blocks, under triple-DES ECB with
// the key the command names (D103, which names none, uses working key 1). The account is packed
// digits padded with F; each byte the account mask marks FF is reported as EE (masked digits).
// The account hash is the SHA-1 digest of the account digits.
//
// Cards are scripted: swipe(card) is the card for the read that waits or, when none does, for the
// next one; fail(code) makes that read report the result byte (61 to 65, 92, 93) instead of a
// card. A read waits for its card until a cancel and reset (1D08) ends it without an answer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sim/readers/mx/MxKeyStore.h"
#include "sim/readers/mx/MxReaderEmulator.h"
#include "sim/readers/mx/MxTagStore.h"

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
    // Reads encrypt under the keys of `store` (the reader's security side); D106 keeps what it
    // read in `tags` (an empty store of its own when none is given).
    static std::shared_ptr<MxSwiperReader> install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                   std::shared_ptr<MxKeyStore> store,
                                                   std::shared_ptr<MxTagStore> tags = nullptr);

    void swipe(MxMagCard card);
    void fail(std::uint8_t resultByte);
    bool isOpen() const;
    bool isWaitingForCard() const;

  private:
    using Next = std::variant<MxMagCard, std::uint8_t>;
    using Answerer = std::function<MxReply(const Next&)>;
    struct Waiting {
        MxRequest request;
        Answerer answerer;
    };

    MxSwiperReader(std::shared_ptr<MxKeyStore> store, std::shared_ptr<MxTagStore> tags)
        : store_(std::move(store)), tags_(std::move(tags)) {}
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    // The answer of a read: at once for a card already swiped, else when one comes.
    MxReply serve(const MxRequest& request, Answerer answerer);
    void arrive(Next card);
    static MxReply plainAnswer(const MxMagCard& card, std::uint8_t wanted);
    MxReply encryptedAnswer(const MxMagCard& card, bool save, std::uint8_t wanted, const Bytes& acctMask,
                            std::uint8_t keyIndex, const Bytes& outside, const std::vector<Bytes>& tags);

    MxReply plainRead(const MxRequest& request);
    MxReply encryptedRead(const MxRequest& request, bool save);
    MxReply symmetricRead(const MxRequest& request);

    std::shared_ptr<MxKeyStore> store_;
    std::shared_ptr<MxTagStore> tags_;
    std::weak_ptr<MxReaderEmulator> reader_;
    mutable std::mutex mutex_;
    std::deque<Next> queue_;
    std::optional<Waiting> waiting_;
    bool open_ = false;
};

}  // namespace sim
