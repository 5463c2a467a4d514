/*
 * Emulates six contact card slots by answering the E101, E102, E104 and E105 requests routed from
 * an MxReaderEmulator. install creates the object inside a shared_ptr first and registers routes
 * only afterwards, because installRoutes needs shared_from_this. Each route holds a weak pointer,
 * so the emulator does not keep the slots alive, and it answers "01" once they are gone. Route
 * handlers and the test-side methods share slots_ and powerRequests_ under mutex_.
 */
#include "sim/readers/mx/MxIcSlotReader.h"

#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// The card-type bytes of the tables: 00, and 06 to 0B.
bool isCardType(std::uint8_t b) { return b == 0x00 || (b >= 0x06 && b <= 0x0B); }

}  // namespace

std::shared_ptr<MxIcSlotReader> MxIcSlotReader::install(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::shared_ptr<MxIcSlotReader> slots(new MxIcSlotReader());
    slots->installRoutes(reader);
    return slots;
}

std::optional<int> MxIcSlotReader::slotOf(ByteView body) const {
    // body[0] is the slot (0 to 5) and body[1] the card type: 02 07 names slot 2, while 06 00
    // names nothing because slot 6 is out of range.
    if (body.size() < 2 || body[0] >= kSlots || !isCardType(body[1])) return std::nullopt;
    return body[0];
}

void MxIcSlotReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxIcSlotReader> weak = shared_from_this();
    // Wraps each handler so it runs on a strong pointer locked from weak at request time; reader
    // is captured by reference and used only during this call.
    auto route = [&](const char* code, std::function<MxReply(MxIcSlotReader&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("E101", [](MxIcSlotReader& s, const MxRequest&) {
        std::lock_guard lock(s.mutex_);
        Bytes states(8, 0x00);
        for (int i = 0; i < kSlots; ++i) {
            const Slot& slot = s.slots_[static_cast<std::size_t>(i)];
            // Slots 0 to 5 fill the first six bytes; bytes 6 and 7 stay 00.
            states[static_cast<std::size_t>(i)] = !slot.card ? 0x00 : slot.powered ? 0x02 : 0x01;
        }
        return MxReply::answer(std::move(states));
    });
    route("E102", [](MxIcSlotReader& s, const MxRequest& r) {
        auto index = s.slotOf(r.body);
        // E102 must carry exactly the slot and type bytes, no more.
        if (!index || r.body.size() != 2) return MxReply::withCode("01");
        std::lock_guard lock(s.mutex_);
        s.slots_[static_cast<std::size_t>(*index)].type = r.body[1];
        return MxReply::answer({});
    });
    route("E104", [](MxIcSlotReader& s, const MxRequest& r) {
        auto index = s.slotOf(r.body);
        std::lock_guard lock(s.mutex_);
        // Counted before the body is checked, so refused E104 requests are counted too.
        ++s.powerRequests_;
        if (!index || r.body.size() != 2) return MxReply::withCode("01");
        Slot& slot = s.slots_[static_cast<std::size_t>(*index)];
        if (!slot.card) return MxReply::withCode("02");
        // The reset runs even when the card is already powered, so a repeated E104 acts as a warm
        // reset.
        slot.card->reset();
        slot.powered = true;
        return MxReply::answer(mxVariable(slot.card->atr()));
    });
    route("E105", [](MxIcSlotReader& s, const MxRequest& r) {
        auto index = s.slotOf(r.body);
        if (!index) return MxReply::withCode("01");
        // The APDU follows the two slot and type bytes as a variable field; a malformed one is
        // refused before the lock is taken.
        auto apdu = mxVariableField(ByteView(r.body).subspan(2));
        if (!apdu) return MxReply::withCode("01");
        std::lock_guard lock(s.mutex_);
        Slot& slot = s.slots_[static_cast<std::size_t>(*index)];
        if (!slot.card) return MxReply::withCode("02");
        if (!slot.powered) return MxReply::withCode("03");
        return MxReply::answer(mxVariable(slot.card->apdu(*apdu)));
    });
}

void MxIcSlotReader::insert(int slot, MxApduCard card) {
    // An out-of-range slot is ignored without any signal.
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].card = std::move(card);
    // A newly inserted card starts unpowered even if the previous card was powered; the type set
    // by E102 is kept.
    slots_[static_cast<std::size_t>(slot)].powered = false;
}

void MxIcSlotReader::remove(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard lock(mutex_);
    slots_[static_cast<std::size_t>(slot)].card.reset();
    slots_[static_cast<std::size_t>(slot)].powered = false;
}

bool MxIcSlotReader::isPowered(int slot) const {
    if (slot < 0 || slot >= kSlots) return false;
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(slot)].powered;
}

std::uint8_t MxIcSlotReader::cardType(int slot) const {
    if (slot < 0 || slot >= kSlots) return 0;
    std::lock_guard lock(mutex_);
    return slots_[static_cast<std::size_t>(slot)].type;
}

std::vector<Bytes> MxIcSlotReader::commands(int slot) const {
    if (slot < 0 || slot >= kSlots) return {};
    std::lock_guard lock(mutex_);
    const auto& card = slots_[static_cast<std::size_t>(slot)].card;
    // An empty slot yields no commands, and removing a card discards its record with it.
    return card ? card->commands() : std::vector<Bytes>{};
}

std::size_t MxIcSlotReader::powerRequests() const {
    std::lock_guard lock(mutex_);
    return powerRequests_;
}

}  // namespace sim
