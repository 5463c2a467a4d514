// The VA11 card reader's behaviour on the emulated MX reader: the one-shot card read (1102) and
// the card-reader opens (D101) wait for a card in one pending-operation slot, which a swipe or
// an inserted chip card ends, the reader's own time-out answers "07", and a cancel-and-reset
// (1D08) clears without an answer. It also answers close (D102), check (E101) and card exchange
// (E105), both device-information records (1101, F101), the clock (1D04, 1D05), parameters
// (1D06, 1D07), echo (1D0A), printer status (1B47), random number (F102), the customer serial
// number (F104) and keeps what the EMV parameter downloads (1C01, 1C02, 1C03) send.
//
// The main-road answers (1102, 1101, F101) are written byte by byte here; the others are packed
// with the command set's own answer tables.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

// A magnetic card as the reader reports it.
struct MxSwipeCard {
    Bytes account;  // packed digits, F after the last ("62 22 … 3F"); nibble E for a masked digit
    Bytes firstTrack;
    Bytes secondTrack;  // as the reader encrypted them
    Bytes thirdTrack;
    std::string validDateServiceCode = "2912201";
    Bytes ksn;
    Bytes extInfo;
};

// A chip card in the contact slot: the reader answers its kind, and the account when it has one.
struct MxChipCard {
    Bytes account;
};

// The reader's description of itself.
struct MxDeviceRecord {
    std::string sn = "MX31A0000001";  // 12 characters
    std::uint8_t personalizationState = 0x03;
    std::string appVersion = "VA11-APP-2.0.6  ";       // 16
    std::string udId = "UD00000001";                   // 10
    std::uint8_t capabilities = 0x98;                  // audio, magnetic card, IC card
    std::string firmwareVersion = "VA11-FW-1.4.0   ";  // 16
    Bytes csn = {0x12, 0xAB};
    Bytes ksn = {0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x01};
    Bytes pid = {0x01, 0x31};
    std::string vid = "MX";
    std::string customSN = "SN-0001";
    std::string bootVersion = "BOOT-1.0";
    std::uint8_t va11AppVersion = 0x07;
    Bytes extInfo;
};

class MxVa11Reader : public std::enable_shared_from_this<MxVa11Reader> {
  public:
    // Installs the routes on `reader` and keeps the reader's state.
    static std::shared_ptr<MxVa11Reader> install(const std::shared_ptr<MxReaderEmulator>& reader);

    // Ends the waiting read or open with a swiped card; false when none waits or it does not
    // read magnetic cards.
    bool swipe(const MxSwipeCard& card);
    // Ends it with a chip card in the slot; false when none waits or it does not read chip cards.
    bool insert(const MxChipCard& card);
    // Whether a read or open waits for a card.
    bool isWaiting() const;
    // Waits (in real time, at most `limit`) until a read or open waits for a card (or, with
    // `waiting` false, until none does).
    bool waitForCardRequest(bool waiting = true, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    void setDeviceRecord(MxDeviceRecord record);
    MxDeviceRecord deviceRecord() const;
    // The reader's clock: the platform's wall clock plus what 1D04 set.
    platform::WallTime readerTime() const;
    // The parameters 1D06 wrote, by tag.
    std::map<std::int32_t, Bytes> parameters() const;
    void setParameter(std::int32_t tag, Bytes value);
    // What the EMV parameter downloads left: CA keys (RID and index), applications (AID) and
    // terminal parameters (tag → value).
    std::size_t caKeyCount() const;
    bool hasCaKey(const Bytes& rid, std::int32_t index) const;
    std::size_t aidCount() const;
    std::map<std::int32_t, Bytes> terminalParameters() const;
    void setPrinterStatus(std::uint8_t status);

  private:
    struct Pending {
        MxRequest request;
        std::uint8_t mask = 0;  // reader kinds: bit 0 swiper, bit 1 contact IC
        std::uint64_t token = 0;
    };

    explicit MxVa11Reader(const std::shared_ptr<MxReaderEmulator>& reader) : reader_(reader) {}
    void installRoutes();
    MxReply waitForCard(const MxRequest& request, std::uint8_t mask, std::int32_t timeout);
    std::optional<Pending> takePending(std::uint8_t kind);

    MxReply deviceInfoF101() const;
    MxReply deviceInfo1101() const;
    MxReply parameterDownload(const MxRequest& request, int kind);

    std::weak_ptr<MxReaderEmulator> reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable pendingChanged_;
    std::optional<Pending> pending_;
    std::uint64_t nextToken_ = 1;
    MxDeviceRecord record_;
    platform::Duration clockOffset_{};  // what 1D04 set, against the wall clock
    std::map<std::int32_t, Bytes> parameters_;
    std::map<std::pair<Bytes, std::int32_t>, Bytes> caKeys_;
    std::map<Bytes, Bytes> aids_;
    std::map<std::int32_t, Bytes> terminal_;
    std::uint8_t printerStatus_ = 0x00;
    std::uint64_t randomCounter_ = 0;
};

}  // namespace sim
