// The emulated reader's security side: its key store (1A02, 1A05), encryption and decryption
// (1A03), MACs (1A04, also as a chain of blocks; 1A08), and PIN entry on its keypad (1A01) or
// with a PIN the host sends (1A16). PIN blocks are ISO 9564 format 0 under the working key.
//
// Encryption modes: 01 ECB and 02 CBC under the whole key, 11 ECB and 12 CBC under its first
// 8 bytes (single DES); decryption 03, 04, 13, 14 likewise. Data is zero-padded to whole blocks.
// 1A08 computes its MAC over the data followed by what its indication content names in the tag
// store (for each tag, an offset and a length into the value kept under it); it gives no MAC when
// the content names a tag nothing is kept under.
//
// The keypad is scripted: keys("1234", MxKeyEnd::enter) is what the card-holder types, for the
// entry that waits or, when none does, for the next one. An entry waits for keys up to its key
// time-out and then answers "07"; a cancel and reset (1D08) ends it without an answer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxKeyStore.h"
#include "sim/readers/mx/MxReaderEmulator.h"
#include "sim/readers/mx/MxTagStore.h"

namespace sim {

enum class MxKeyEnd { enter, cancel };

// The key codes the keypad reports with a finished entry.
inline constexpr std::uint8_t kMxKeyEnter = 0x0D;
inline constexpr std::uint8_t kMxKeyCancel = 0x06;

class MxSecurityReader : public std::enable_shared_from_this<MxSecurityReader> {
  public:
    // The reader's keys are those of `store` (shared with the swiper); `tags` is what the keypad
    // and the swiper keep under tags (an empty store of its own when none is given).
    static std::shared_ptr<MxSecurityReader> install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                     std::shared_ptr<MxKeyStore> store,
                                                     std::shared_ptr<MxTagStore> tags = nullptr);

    // What the card-holder types at the PIN entry that waits, or else at the next one.
    void keys(std::string digits, MxKeyEnd end);
    std::size_t queuedEntries() const;
    bool isWaitingForKeys() const;

    MxKeyStore& keyStore() { return *store_; }
    // PIN entries the reader received (1A01), including those still waiting.
    std::size_t pinEntries() const;

  private:
    struct Typed {
        std::string digits;
        MxKeyEnd end;
    };

    MxSecurityReader(std::shared_ptr<MxKeyStore> store, std::shared_ptr<MxTagStore> tags)
        : store_(std::move(store)), tags_(std::move(tags)) {}
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);

    // What a PIN entry (1A01) or a PIN without keypad (1A16) asks for.
    struct PinRequest {
        std::int32_t keyIndex = 0;
        std::int32_t acctInputType = 0;
        Bytes acctSymbol;
        Bytes wkBody;
        std::int32_t inputMaxLen = 0;
        std::int32_t timeout = 0;  // 1A01: the key time-out in seconds
        Bytes plainPin;            // 1A16
    };
    // The body of 1A01 (`withKeypad`) or 1A16; none when it does not follow the layout.
    static std::optional<PinRequest> readPinRequest(ByteView body, bool withKeypad);

    struct Waiting {
        MxRequest request;
        PinRequest command;
        std::uint64_t token = 0;
    };

    MxReply pinEntry(const MxRequest& request);
    MxReply entryAnswer(const PinRequest& command, Typed& typed);
    void timeOut(std::uint64_t token);
    MxReply pinWithoutKeypad(const MxRequest& request);
    MxReply loadMainOrMaster(const MxRequest& request);
    MxReply loadWorking(const MxRequest& request);
    MxReply cipher(const MxRequest& request);
    MxReply mac(const MxRequest& request, bool withIndication);
    // The encrypted block of `pin` for an entry, or the answer code that refuses it.
    std::optional<Bytes> pinBlock(std::int32_t keyIndex, ByteView outsideKey, std::int32_t acctInputType,
                                  ByteView acctSymbol, const std::string& pin);

    std::shared_ptr<MxKeyStore> store_;
    std::shared_ptr<MxTagStore> tags_;
    std::weak_ptr<MxReaderEmulator> reader_;
    mutable std::mutex mutex_;
    std::optional<Waiting> waiting_;
    std::uint64_t nextToken_ = 0;
    std::deque<Typed> typed_;
    std::size_t pinEntries_ = 0;
    std::optional<mxcrypto::MacChain> chain_;  // a MAC chain under way
};

}  // namespace sim
