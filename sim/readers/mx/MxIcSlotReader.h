// The emulated reader's contact card slots (E101, E102, E104, E105 with the IC-card module's
// layouts): six slots, each empty or holding a virtual card (MxApduCard).
//
// E101 answers eight state bytes, one a slot (00 empty, 01 a card, 02 a card powered; the last two
// bytes 00). E102 keeps a slot's card type. E104 powers the slot's card (a warm reset when it is
// already powered) and answers its answer to reset: the reader's power-on and power-off share
// that code and body, so every E104 is taken as a power-on. E105 passes the APDU to the powered
// card and answers its response. A slot without a card answers "02", an unpowered card "03", a
// slot or card type outside the tables "01". Installing replaces the card reader's own E101 and
// E105.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/readers/mx/MxApduCard.h"
#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

class MxIcSlotReader : public std::enable_shared_from_this<MxIcSlotReader> {
  public:
    static constexpr int kSlots = 6;

    static std::shared_ptr<MxIcSlotReader> install(const std::shared_ptr<MxReaderEmulator>& reader);

    // Puts `card` into `slot` (unpowered), or takes the slot's card out.
    void insert(int slot, MxApduCard card);
    void remove(int slot);
    bool isPowered(int slot) const;
    // The card type byte E102 set for the slot (00 before any).
    std::uint8_t cardType(int slot) const;
    // The APDUs the slot's card received.
    std::vector<Bytes> commands(int slot) const;
    // The E104 requests received.
    std::size_t powerRequests() const;

  private:
    struct Slot {
        std::optional<MxApduCard> card;
        bool powered = false;
        std::uint8_t type = 0x00;
    };

    MxIcSlotReader() = default;
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    // The slot a request names, or none for a body that names no slot or card type of the tables.
    std::optional<int> slotOf(ByteView body) const;

    mutable std::mutex mutex_;
    std::array<Slot, kSlots> slots_;
    std::size_t powerRequests_ = 0;
};

}  // namespace sim
