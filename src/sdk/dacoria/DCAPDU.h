// The driver's command layer: builds the reader's command frames (the command set, the SEQ
// counter), queues them towards the transport with one frame at a time waiting for its
// answer, keeps the 15 s connect and 16 s response timers, dispatches each answer to its
// meaning and fills the card dictionary. All of its state lives on the main thread: the
// facade calls it there, and the transport reports there.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/Bytes.h"
#include "sdk/dacoria/DCAPDUDelegete.h"
#include "sdk/dacoria/DCBluetooth.h"
#include "sdk/dacoria/DCBluetoothDelegete.h"
#include "sdk/dacoria/DCFrameBuffer.h"
#include "sdk/dacoria/DCTypes.h"

namespace platform {
class Timer;
}

namespace dacoria {

class DCAPDU : public DCBluetoothDelegete, public std::enable_shared_from_this<DCAPDU> {
  public:
    static constexpr auto kConnectTimeout = std::chrono::seconds(15);
    static constexpr auto kResponseTimeout = std::chrono::seconds(16);

    // The process's command layer, over the process's transport (created on first use).
    static std::shared_ptr<DCAPDU> Init();
    // A command layer of its own, over a transport of its own.
    static std::shared_ptr<DCAPDU> create();

    std::shared_ptr<DCAPDUDelegete> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DCAPDUDelegete> delegate) { delegate_ = std::move(delegate); }
    const Dictionary& cardDic() const { return cardDic_; }
    void setCardDic(Dictionary dictionary) { cardDic_ = std::move(dictionary); }
    DCBluetooth& bluetooth() { return *bluetooth_; }

    // Marks: the next device-information answer is a plain query; the card read under way
    // only fetches the card number.
    void OnlyReadDeviceInfo() { onlyReadDeviceInfo_ = true; }
    void onlyReadCardNumber() { onlyReadCard_ = true; }
    // Forgets what an earlier card read left behind (its marks and the reads waiting for a
    // MAC), so a new transaction starts clean. A device-information query still in the
    // queue keeps its mark.
    void clearReadState();

    // --- Command builders; each builds one frame and hands it to SendCommand.
    void ReadDeviceInfo();      // F1 01
    void ReadDeviceElectric();  // 1D 10
    void IfReadCard();          // 1D 12
    // 1D 08: empties the queue and frees the transport for writing first, so the reset goes
    // out at once.
    void resetDevice();
    // D1 21 with mode 1 or 2, and 3 for every other value.
    void openCardReader(std::int32_t mode);
    // D1 22; the serial is six decimal digits (three bytes).
    void ReadMCCardWithTransLoge(std::string_view serial);
    // 1C 05: the chip-card process with type (1 payment, 2 balance), amount in yuan and serial.
    // An amount outside 0 to 9,999,999,999.99 is refused with error 3.
    void executionStandardProcess(std::int32_t type, double money, std::string_view translog);
    // 1E 05 over the text's characters (an empty text for more than 1000 characters).
    void GetMacValue(std::string_view text);
    // 1A 21 with a PIN block of 16 hexadecimal digits (refused with error 3 otherwise) and
    // the card type (1 magnetic stripe).
    void EncryptPinBlock(std::string_view pinBlockHex, std::int32_t cardType);
    // 1E 03 and 1E 04 with a key of 1 to 255 bytes in hexadecimal; other keys are refused
    // with onDidLoadMainKey / onDidUpdateKey NO.
    void loadMainKey(std::string_view keyHex);
    void updateKey(std::string_view keyHex);
    // 1C 06 with authorisation data of 1 to 253 bytes in hexadecimal (refused with error 3
    // otherwise); the success flag is not encoded.
    void TwoAuthorization(std::string_view dataHex, bool succeed);

    // --- Queue and timers.
    // Queues a whole frame, arms the response timer and writes the head of the queue when
    // the transport is free.
    void SendCommand(platform::Bytes frame);
    // A timer fired: empties the queue and reports error 2 with detail 7; an answer that
    // comes later belongs to no frame. For the connect timer the connection attempt is
    // given up as well.
    void Timeout(platform::Timer& timer);
    // The command code of a whole frame (0 when the frame is too short to carry one).
    static std::uint16_t codeOf(platform::ByteView frame);

    // --- Link operations, passed on to the transport.
    void InitBluetooth();
    void FinalizeBluetooth() { bluetooth_->finalizeBlue(); }
    void ScanBluetooth() { bluetooth_->ScanBluetooth(); }
    void StopScanBluetooth() { bluetooth_->StopScanBluetooth(); }
    void ConnectBluetooth(const Dictionary& dictionary) { bluetooth_->ConnectBluetooth(dictionary); }
    // (Re)starts the 15 s connect timer, then connects.
    void ConnectBluetoothDevice(const PeripheralRef& peripheral);
    void disconnectBlue() { bluetooth_->DCdisappearBlue(); }

    // --- Transport callbacks.
    void onFindBluetoothDevice(const PeripheralRef& peripheral) override;
    void onDidConnectBluetoothDevice(const PeripheralRef& peripheral) override;
    void onDisconnectBluetoothDevice(const PeripheralRef& peripheral) override;
    // The answer dispatcher.
    void onReceiveCommandResult(std::int32_t length, platform::ByteView payload) override;
    void dontStarBluetooh() override;
    void onSendDataFinished() override;

    // --- State, for the facade and tests.
    std::size_t queuedFrames() const { return arrayData_.size(); }
    const std::deque<platform::Bytes>& queue() const { return arrayData_; }
    bool isCanRecData() const { return isCanRecData_; }
    std::int32_t index() const { return index_; }
    void setIndex(std::int32_t index) { index_ = index; }
    bool onlyReadDeviceInfo() const { return onlyReadDeviceInfo_; }
    bool onlyReadCard() const { return onlyReadCard_; }

  private:
    explicit DCAPDU(std::shared_ptr<DCBluetooth> bluetooth);

    // The fixed commands: a stored frame text and its check byte.
    void sendFixed(std::string_view frameHex);
    // Queues onDetectCard on the main queue (the card-read commands).
    void announceCardRead();
    // A key, data or PIN block the frame cannot carry.
    void refuse(std::uint16_t code);
    void writeHead();
    void armResponseTimer();
    void stopResponseTimer();
    void emptyQueue();
    // Reports onResponse with the code and detail; the card-read marks end with the error.
    void report(std::int32_t code, std::int32_t detail);

    // Answer handling.
    void mainPath(std::uint16_t code, int status, const Dictionary& fields);
    void sidePath(std::uint16_t code, int status);
    void queueStep();
    void deviceInformation(const Dictionary& fields);
    void cardPresent(const Dictionary& fields);
    void kindOfCard(const Dictionary& fields);
    void magneticStripeData(const Dictionary& fields);
    void chipData(const Dictionary& fields);
    void macAnswer(const Dictionary& fields);

    std::int32_t index_ = 0;
    std::shared_ptr<DCBluetooth> bluetooth_;
    std::deque<platform::Bytes> arrayData_;
    std::shared_ptr<platform::Timer> bluetoothConnectTimer_;
    std::weak_ptr<DCAPDUDelegete> delegate_;
    bool onlyReadDeviceInfo_ = false;
    bool onlyReadCard_ = false;
    std::shared_ptr<platform::Timer> timeoutl_;
    bool isCanRecData_ = false;
    Dictionary kindOfCardDic_;
    Dictionary cardDic_;
    bool readTrack_ = false;
    std::string MfinalData_;
    std::optional<std::string> terminalNumber_;
    std::optional<std::string> Psam_;
    bool readICCard_ = false;
    std::string NfinalICData_;
    std::string MAC_;
    // Whether the head of the queue has been handed to the transport, and whether it waits
    // for the transport to finish the write in flight.
    bool headWritten_ = false;
    bool pendingWrite_ = false;
};

}  // namespace dacoria
