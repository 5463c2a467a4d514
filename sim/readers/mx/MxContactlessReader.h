// The emulated reader's contactless interface (E201 to E20C): a field that finds the card tapped
// on it, a processor card (type A or B) answering APDUs, and an M1 card of 16 sectors × 4 blocks
// of 16 bytes, each sector's last block its trailer (key A, access bytes, key B).
//
// E201 finds a card of the class asked for (0A type A, 0B type B, 0C M1): it answers at once when
// such a card is in the field, else waits for tap() up to the command's time-out (seconds) and
// then answers "07". E202 switches the field off (the card stays, unauthenticated). E203 passes
// an APDU to a processor card. The M1 card: E205 stores a key in the reader's key store (index,
// key A for modes 60 and 00, key B for 61 and 01), E206 loads it, E207 authenticates a block's
// sector with the loaded key and E208 with the key in the command (the SNR must be the card's
// serial number); E209 reads a block of the authenticated sector (a trailer's key A reads as
// zeros), E20A writes one (not block 0), E20B and E20C add to and take from a value block (the
// 4-byte operand and the value little-endian, as M1 value blocks keep them). A refused step
// answers "01", a card missing or of the wrong kind "02".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "sim/readers/mx/MxApduCard.h"
#include "sim/readers/mx/MxReaderEmulator.h"
#include "sim/readers/mx/MxWaitingRequest.h"

namespace sim {

// A processor card in the field.
struct MxQpCard {
    std::uint8_t cardClass = 0x0A;  // 0A type A, 0B type B
    Bytes serialNo = {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x80};
    Bytes atqa = {0x44, 0x00};
    MxApduCard card;
};

// An M1 card: its 4-byte serial number and 64 blocks, all keys FF×6 and the transport access
// bytes FF 07 80 69 when new.
struct MxM1Card {
    static constexpr int kBlocks = 64;
    static constexpr int kBlocksPerSector = 4;

    MxM1Card();
    Bytes serialNo = {0x8C, 0x3E, 0x1A, 0x57};
    Bytes atqa = {0x04, 0x00};
    std::array<Bytes, kBlocks> blocks;

    static bool isTrailer(int block) { return block % kBlocksPerSector == kBlocksPerSector - 1; }
    // A value block holding `value` (4 bytes LE, its inverse, again) and `address`.
    static Bytes valueBlock(std::int32_t value, std::uint8_t address);
    // The value of a block in the value-block format, or none.
    static std::optional<std::int32_t> valueOf(const Bytes& block);
    // Sets the keys of a sector's trailer.
    void setKeys(int sector, const Bytes& keyA, const Bytes& keyB);
};

using MxContactlessCard = std::variant<MxQpCard, MxM1Card>;

class MxContactlessReader : public std::enable_shared_from_this<MxContactlessReader> {
  public:
    static std::shared_ptr<MxContactlessReader> install(const std::shared_ptr<MxReaderEmulator>& reader);

    // Puts a card in the field (answering a search that waits for its class), or takes it away.
    void tap(MxContactlessCard card);
    void removeCard();
    // The card as it stands now (an M1 card with what was written), or none.
    std::optional<MxContactlessCard> card() const;
    bool isSearching() const { return search_->isWaiting(); }
    bool waitForSearch(bool waiting = true) const { return search_->waitFor(waiting); }
    // Ends a waiting search without an answer (a cancel and reset).
    void reset();
    bool fieldOn() const;

  private:
    MxContactlessReader() = default;
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    MxReply search(const MxRequest& request);
    // Under mutex_: the found answer when the card in the field is of `cardClass`.
    std::optional<MxReply> found(std::uint8_t cardClass);
    MxReply m1(const MxRequest& request);

    std::weak_ptr<MxReaderEmulator> reader_;
    mutable std::mutex mutex_;
    std::optional<MxContactlessCard> card_;
    std::uint8_t searchedClass_ = 0;
    bool fieldOn_ = false;
    std::optional<int> authenticatedSector_;
    // The reader's key store: (key B?, index) → key; the keys loaded for A and B.
    std::map<std::pair<bool, int>, Bytes> keyStore_;
    std::array<std::optional<Bytes>, 2> loaded_;
    std::shared_ptr<MxWaitingRequest> search_ = std::make_shared<MxWaitingRequest>();
};

}  // namespace sim
