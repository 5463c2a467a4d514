// The emulated Itavo BLE reader: a peripheral on the simulated radio with the reader's radio
// module (a transparent-UART service beside Device Information). It collects the phone's
// 'M' frames from whatever pieces they arrive in, answers each command from the shared
// answer builders as 'm' frames cut into notifications of the chosen sizes, serves the
// vendor channel (vendor mode, module memory and E2PROM, flow-control grants), the device
// information and the connection parameters, and can spoil its answers or drop the link with
// a chosen code.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/PeripheralServer.h"
#include "platform/core/Clock.h"
#include "sim/readers/itavo_common/ReaderAnswers.h"

namespace platform {
class SerialQueue;
}

namespace sim::itavo {

// The reader's GATT identifiers.
struct ItavoBleGatt {
    static const platform::ble::Uuid kService;              // 49535343-FE7D-…, transparent UART
    static const platform::ble::Uuid kTransparentWrite;     // 8841, phone to reader
    static const platform::ble::Uuid kTransparentNotify;    // 1E4D, reader to phone
    static const platform::ble::Uuid kConnectionParameter;  // 6DAA
    static const platform::ble::Uuid kAirPatch;             // ACA3, vendor commands and their events
    static const platform::ble::Uuid kDeviceInformation;    // 180A
};

// What to do wrong with the answers to one command (or every command).
struct BleReaderFaults {
    int onlyFor = -1;               // class << 8 | sub; −1: every command
    platform::Duration delay{};     // added before the answer
    bool silent = false;            // no answer at all
    bool badCheck = false;          // the check byte is wrong
    int extraBytes = 0;             // bytes after the check byte, in the last notification
    bool noiseFirst = false;        // a byte before the 'm' of the first notification
    std::optional<int> disconnect;  // instead of answering, drop the link with this code
};

class ItavoBleReader final : public platform::ble::PeripheralServer {
  public:
    struct Options {
        platform::ble::Uuid identifier = platform::ble::Uuid::UUIDWithString("6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C10");
        std::optional<std::string> name = std::string("KT0000000001");  // none: advertises no name
        ReaderIdentity identity{.terminalKind = 0x06};
        EmvLayout emvLayout = EmvLayout::bleMode2;
        bool ksnWithSerial = false;  // 02 00: KSN and serial instead of KSN and version
        // Device information the module reports; the phone re-reads the hardware revision
        // before every command.
        std::string hardwareRevision = "5050_SPP";
        std::string firmwareRevision = "2023020";
        // The 16-bit module word at D97E and 4833 (the phone wants 00 17 there).
        std::uint16_t moduleWord = 0x0017;
        // Properties of the write characteristic 8841.
        std::uint8_t writeProperties = platform::ble::kPropertyWrite | platform::ble::kPropertyWriteWithoutResponse;
        // The grant the module sends after the enable command 24: MTU and credits (none: no grant).
        std::optional<std::pair<std::uint16_t, std::uint8_t>> grant;
        // Sizes of the notifications an answer is cut into, used in turn.
        std::vector<std::size_t> fragments = {20};
        platform::Duration answerDelay = std::chrono::milliseconds(40);
        platform::Duration cardDelay = std::chrono::milliseconds(600);  // from "waiting for a card" to the read
    };

    static std::shared_ptr<ItavoBleReader> create(Options options);
    ~ItavoBleReader() override;

    void insertCard(const ScriptedCard& card);
    // The statuses of the answers to the next commands of `code`, in order; the last carries
    // the data. Default: 80 then 00 for the card reads, 00 otherwise.
    void setStatuses(std::uint16_t code, std::vector<std::uint8_t> statuses);
    // The data of the next successful answer to `code`, instead of the reader's own.
    void setAnswerData(std::uint16_t code, Bytes data);
    void setFaults(const BleReaderFaults& faults);
    void clearFaults();
    void setFragments(std::vector<std::size_t> sizes);
    void setModuleWord(std::uint16_t word);
    void setRevisions(std::string hardware, std::string firmware);
    // Refuses every link a central asks for (the central sees a failed connection).
    void setRefusesLinks(bool refuses);
    // Told of each link a central asks for as it reaches the reader, with how many were asked for
    // so far (on the radio's thread, after the count is kept and the answer decided).
    void setLinkRequestObserver(std::function<void(int)> observer);

    std::vector<HostCommand> commands() const;  // every command that passed the check
    int refusedFrames() const;                  // frames with a bad check byte or length field
    std::vector<Bytes> pieces() const;          // every write to 8841, as it arrived
    std::vector<Bytes> vendorWrites() const;    // every write to the air-patch characteristic
    std::vector<Bytes> notifications() const;   // every answer notification sent
    std::vector<std::string> printed() const;
    std::uint16_t memoryWord(std::uint16_t address) const;
    int caKeyPages() const;
    // The links centrals asked for, each counted as it reaches the reader (after the connect delay).
    int linkRequests() const;

  protected:
    bool onConnect() override;
    void onDisconnect() override;
    platform::ble::WriteReply onWrite(const platform::ble::Uuid& characteristic, platform::ByteView data,
                                      platform::ble::WriteType type) override;
    platform::ble::ReadReply onRead(const platform::ble::Uuid& characteristic) override;

  private:
    explicit ItavoBleReader(Options options);
    std::shared_ptr<ItavoBleReader> self();

    void collect(platform::ByteView piece);
    void handle(const HostCommand& command);
    void vendor(platform::ByteView frame);
    // Sends `frame` as notifications after `delay`.
    void sendLater(Bytes frame, platform::Duration delay, const std::optional<BleReaderFaults>& faults);

    Options options_;
    std::unique_ptr<platform::SerialQueue> queue_;  // the reader's own clock-driven work
    mutable std::mutex mutex_;
    ScriptedCard card_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> statuses_;
    std::map<std::uint16_t, Bytes> answerData_;
    std::optional<BleReaderFaults> faults_;
    Bytes incoming_;  // bytes of 'M' frames not yet complete
    std::vector<HostCommand> commands_;
    int refused_ = 0;
    bool refusesLinks_ = false;
    int linkRequests_ = 0;
    std::function<void(int)> linkRequestObserver_;
    std::vector<Bytes> pieces_;
    std::vector<Bytes> vendorWrites_;
    std::vector<Bytes> notifications_;
    std::vector<std::string> printed_;
    int caKeyPages_ = 0;
    std::size_t nextFragment_ = 0;
    std::map<std::uint16_t, std::uint8_t> memory_;
    std::map<std::uint16_t, std::uint8_t> e2prom_;
    Bytes connectionParameters_;
};

}  // namespace sim::itavo
