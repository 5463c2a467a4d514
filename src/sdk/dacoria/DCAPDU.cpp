// The command layer: the command set, the queue towards the transport, the timers and the
// link operations. The answer side is in DCAPDUAnswers.cpp.
#include "sdk/dacoria/DCAPDU.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "platform/text/Hex.h"
#include "sdk/dacoria/DCCommon.h"

namespace dacoria {
namespace {

constexpr const char* kLog = "dacoria";

// Command codes (high byte first on the wire).
constexpr std::uint16_t kF101ReadDeviceInfo = 0xF101;
constexpr std::uint16_t kD122ReadMagneticCard = 0xD122;
constexpr std::uint16_t k1C05StandardProcess = 0x1C05;
constexpr std::uint16_t k1E05Mac = 0x1E05;
constexpr std::uint16_t k1A21PinBlock = 0x1A21;
constexpr std::uint16_t k1E03MainKey = 0x1E03;
constexpr std::uint16_t k1E04WorkingKey = 0x1E04;
constexpr std::uint16_t k1C06SecondAuthorization = 0x1C06;

// The fixed frames without their check byte.
constexpr const char* kFrameF101 = "4C4B00042FF1010603";
constexpr const char* kFrame1D10 = "4C4B00042F1D100603";
constexpr const char* kFrame1D12 = "4C4B00042F1D120003";
constexpr const char* kFrame1D08 = "4C4B00042F1D080003";
constexpr const char* kFrameD121Mode1 = "4C4B00102FD1210001010102010E03";
constexpr const char* kFrameD121Mode2 = "4C4B00102FD1210001010202010E03";
constexpr const char* kFrameD121Mode3 = "4C4B00102FD1210001010302010E03";

// The EMV tags whose values the reader returns as the chip data (tag DF35 of 1C 05).
constexpr const char* kChipTagList = "9F269F279F109F379F36959A9C9F025F2A829F1A9F039F339F349F359F1E849F099F41";
// The serial a card-number-only read carries.
constexpr const char* kNumberOnlySerial = "123456";

// The three serial bytes of a transaction serial (six decimal digits). A text of another
// length still gives exactly three bytes (zeros in front, or its last three), so the frame
// stays the length it announces.
platform::Bytes serialBytes(std::string_view serial) {
    platform::Bytes bytes = DCCommon::getHexBytes(serial).value_or(platform::Bytes{});
    if (bytes.size() > 3) bytes.erase(bytes.begin(), bytes.end() - 3);
    while (bytes.size() < 3) bytes.insert(bytes.begin(), 0);
    return bytes;
}

std::string describe(platform::ByteView frame) {
    char text[64];
    std::snprintf(text, sizeof text, "SendCommand len:(%zu) code %02X %02X", frame.size(),
                  frame.size() > 6 ? frame[5] : 0, frame.size() > 6 ? frame[6] : 0);
    return text;
}

}  // namespace

std::shared_ptr<DCAPDU> DCAPDU::Init() {
    static const std::shared_ptr<DCAPDU> shared = [] {
        std::shared_ptr<DCAPDU> apdu(new DCAPDU(DCBluetooth::Init()));
        apdu->InitBluetooth();
        return apdu;
    }();
    return shared;
}

std::shared_ptr<DCAPDU> DCAPDU::create() {
    std::shared_ptr<DCAPDU> apdu(new DCAPDU(DCBluetooth::create()));
    apdu->InitBluetooth();
    return apdu;
}

DCAPDU::DCAPDU(std::shared_ptr<DCBluetooth> bluetooth) : bluetooth_(std::move(bluetooth)) {}

void DCAPDU::InitBluetooth() {
    index_ = 0;
    bluetooth_->setDelegate(weak_from_this());
    arrayData_.clear();
}

void DCAPDU::clearReadState() {
    const bool queryQueued = std::any_of(arrayData_.begin(), arrayData_.end(), [](const platform::Bytes& frame) {
        return codeOf(frame) == kF101ReadDeviceInfo;
    });
    if (!queryQueued) onlyReadDeviceInfo_ = false;
    onlyReadCard_ = false;
    readTrack_ = false;
    readICCard_ = false;
}

// --- Fixed commands

void DCAPDU::sendFixed(std::string_view frameHex) {
    DCFrameBuffer buffer;
    SendCommand(buffer.GetCommand_LRC(frameHex));
}

void DCAPDU::ReadDeviceInfo() { sendFixed(kFrameF101); }

void DCAPDU::ReadDeviceElectric() { sendFixed(kFrame1D10); }

void DCAPDU::IfReadCard() { sendFixed(kFrame1D12); }

void DCAPDU::resetDevice() {
    bluetooth_->setIsCanSendData(true);
    emptyQueue();
    sendFixed(kFrame1D08);
}

void DCAPDU::openCardReader(std::int32_t mode) {
    sendFixed(mode == 1 ? kFrameD121Mode1 : mode == 2 ? kFrameD121Mode2 : kFrameD121Mode3);
}

// --- Computed commands

void DCAPDU::announceCardRead() {
    if (!delegate()) return;
    platform::postMain([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->onDetectCard();
    });
}

void DCAPDU::refuse(std::uint16_t code) {
    platform::log::warning(kLog) << "a request the frame cannot carry was refused";
    auto d = delegate();
    if (code == k1E03MainKey) {
        if (d) d->onDidLoadMainKey(false);
    } else if (code == k1E04WorkingKey) {
        if (d) d->onDidUpdateKey(false);
    } else {
        report(kErrorDataField, 0);
    }
}

void DCAPDU::ReadMCCardWithTransLoge(std::string_view serial) {
    announceCardRead();
    DCFrameBuffer buffer;
    buffer.beginComputed(kD122ReadMagneticCard, index_);
    // This command's LEN is the binary count of its 12 counted bytes, not BCD.
    buffer.at(2) = 0x00;
    buffer.at(3) = 0x0C;
    for (std::uint8_t b : {0x01, 0x01, 0x06, 0x02, 0x03}) buffer.insert(b);
    buffer.InsertBytes(serialBytes(onlyReadCard_ ? std::string_view(kNumberOnlySerial) : serial));
    buffer.finish();
    SendCommand(buffer.bytes());
}

void DCAPDU::executionStandardProcess(std::int32_t type, double money, std::string_view translog) {
    double amount = onlyReadCard_ ? 0.0 : money * 100.0;
    if (!std::isfinite(amount) || amount < 0.0 || amount > 999999999999.0) return refuse(k1C05StandardProcess);
    announceCardRead();
    char amountText[32];
    std::snprintf(amountText, sizeof amountText, "%012.0f", amount);

    DCFrameBuffer buffer;
    buffer.beginComputed(k1C05StandardProcess, index_);
    buffer.insert(0x01);
    buffer.insert(0x50);  // the length of the TLV list, written once the list is complete
    buffer.InsertCommand("9A03");
    buffer.InsertCommand(DCCommon::DateTime_Now("yyMMdd"));
    buffer.InsertCommand("9F2103");
    buffer.InsertCommand(DCCommon::DateTime_Now("HHmmss"));
    buffer.InsertCommand("9F0206");
    buffer.InsertCommand(amountText);
    buffer.InsertCommand("9F0306");
    buffer.InsertCommand("000000000000");
    // EMV transaction type (9C): 00 a purchase, 31 a balance enquiry.
    buffer.InsertCommand(type == 0 || type == 1 ? "9C0100" : "9C0131");
    buffer.InsertCommand("DF35");
    buffer.insert(static_cast<std::uint32_t>(std::string_view(kChipTagList).size() / 2));
    buffer.InsertCommand(kChipTagList);
    buffer.insert(0x02);
    buffer.insert(0x03);
    buffer.InsertBytes(serialBytes(onlyReadCard_ ? std::string_view(kNumberOnlySerial) : translog));
    buffer.writeBcdLength();
    buffer.at(9) = static_cast<std::uint8_t>(buffer.size() - 15);
    buffer.finish();
    SendCommand(buffer.bytes());
}

void DCAPDU::GetMacValue(std::string_view text) {
    platform::Bytes chars = DCCommon::getHexFromAscll(text).value_or(platform::Bytes{});
    const std::uint32_t a = static_cast<std::uint32_t>(chars.size());
    const std::uint32_t l = a <= 127 ? a + 6 : a <= 255 ? a + 7 : a + 8;
    DCFrameBuffer buffer;
    buffer.beginComputed(k1E05Mac, index_);
    buffer.at(2) = static_cast<std::uint8_t>((l / 1000) * 16 + (l / 100) % 10);
    buffer.at(3) = static_cast<std::uint8_t>(((l % 100) / 10) * 16 + l % 10);
    buffer.insert(0x01);
    // The record length in the BER form (ISO/IEC 8825-1, 8.1.3).
    if (a <= 127) {
        buffer.insert(a);
    } else if (a <= 255) {
        buffer.insert(0x81);
        buffer.insert(a);
    } else {
        buffer.insert(0x82);
        buffer.insert(a / 256);
        buffer.insert(a % 256);
    }
    buffer.InsertBytes(chars);
    buffer.finish();
    SendCommand(buffer.bytes());
}

void DCAPDU::EncryptPinBlock(std::string_view pinBlockHex, std::int32_t cardType) {
    auto block = platform::text::fromHex(pinBlockHex);
    if (!block || block->size() != 8) return refuse(k1A21PinBlock);
    DCFrameBuffer buffer;
    buffer.beginComputed(k1A21PinBlock, index_);
    buffer.insert(0x01);
    buffer.insert(0x08);
    buffer.InsertBytes(*block);
    buffer.insert(0x02);
    buffer.insert(0x01);
    buffer.insert(cardType == 1 ? 0x01 : 0x00);
    buffer.writeBcdLength();
    buffer.finish();
    SendCommand(buffer.bytes());
}

namespace {

// 01, the key's byte count, the key; nothing for a key of more than 255 bytes.
std::optional<platform::Bytes> keyFrame(std::uint16_t code, std::string_view keyHex, std::int32_t& index) {
    auto key = DCCommon::getHexBytes(keyHex);
    if (!key || key->empty() || key->size() > 255) return std::nullopt;
    DCFrameBuffer buffer;
    buffer.beginComputed(code, index);
    buffer.insert(0x01);
    buffer.insert(static_cast<std::uint32_t>(key->size()));
    buffer.InsertBytes(*key);
    buffer.writeBcdLength();
    buffer.finish();
    return buffer.bytes();
}

}  // namespace

void DCAPDU::loadMainKey(std::string_view keyHex) {
    auto frame = keyFrame(k1E03MainKey, keyHex, index_);
    if (!frame) return refuse(k1E03MainKey);
    SendCommand(std::move(*frame));
}

void DCAPDU::updateKey(std::string_view keyHex) {
    auto frame = keyFrame(k1E04WorkingKey, keyHex, index_);
    if (!frame) return refuse(k1E04WorkingKey);
    SendCommand(std::move(*frame));
}

void DCAPDU::TwoAuthorization(std::string_view dataHex, bool) {
    auto data = DCCommon::getHexBytes(dataHex);
    if (!data || data->size() > 253) return refuse(k1C06SecondAuthorization);
    DCFrameBuffer buffer;
    buffer.beginComputed(k1C06SecondAuthorization, index_);
    buffer.insert(0x01);
    buffer.insert(static_cast<std::uint32_t>(data->size() + 2));
    buffer.insert(0x8A);  // EMV tag 8A, the authorisation response code
    buffer.insert(static_cast<std::uint32_t>(data->size()));
    buffer.InsertBytes(*data);
    buffer.writeBcdLength();
    buffer.finish();
    SendCommand(buffer.bytes());
}

// --- Queue and timers

void DCAPDU::SendCommand(platform::Bytes frame) {
    arrayData_.push_back(std::move(frame));
    armResponseTimer();
    isCanRecData_ = true;
    if (bluetooth_->isCanSendData()) {
        // The head goes out even when it is an earlier frame still waiting for its answer.
        writeHead();
    } else if (!headWritten_) {
        pendingWrite_ = true;  // written when the write in flight is confirmed
    }
}

void DCAPDU::writeHead() {
    const platform::Bytes& head = arrayData_.front();
    platform::log::debug(kLog) << describe(head);
    headWritten_ = true;
    pendingWrite_ = false;
    bluetooth_->SendData(head);
}

void DCAPDU::onSendDataFinished() {
    if (!pendingWrite_ || arrayData_.empty() || !bluetooth_->isCanSendData()) return;
    writeHead();
    armResponseTimer();
}

void DCAPDU::emptyQueue() {
    arrayData_.clear();
    isCanRecData_ = false;
    headWritten_ = false;
    pendingWrite_ = false;
}

void DCAPDU::armResponseTimer() {
    stopResponseTimer();
    timeoutl_ = platform::Timer::scheduled(platform::RunLoop::main(), kResponseTimeout, false,
                                           [weak = weak_from_this()](platform::Timer& timer) {
                                               if (auto self = weak.lock()) self->Timeout(timer);
                                           });
}

void DCAPDU::stopResponseTimer() {
    if (timeoutl_) timeoutl_->invalidate();
    timeoutl_.reset();
}

void DCAPDU::Timeout(platform::Timer& timer) {
    if (bluetoothConnectTimer_.get() == &timer) {
        bluetoothConnectTimer_.reset();
        // A link that came up now would serve a transaction already reported as failed.
        bluetooth_->cancelConnect();
    }
    if (timeoutl_.get() == &timer) timeoutl_.reset();
    emptyQueue();
    report(kErrorTimeout, 7);
}

std::uint16_t DCAPDU::codeOf(platform::ByteView frame) {
    // 4C 4B, LEN (2), 2F, then the code.
    return frame.size() > 6 ? static_cast<std::uint16_t>(frame[5] << 8 | frame[6]) : 0;
}

void DCAPDU::report(std::int32_t code, std::int32_t detail) {
    // A failed card-number query must not turn the next read into one.
    onlyReadDeviceInfo_ = false;
    onlyReadCard_ = false;
    if (auto d = delegate()) d->onResponse(code, detail);
}

// --- Link

void DCAPDU::ConnectBluetoothDevice(const PeripheralRef& peripheral) {
    if (bluetoothConnectTimer_) bluetoothConnectTimer_->invalidate();
    bluetoothConnectTimer_ =
        platform::Timer::scheduled(kConnectTimeout, false, [weak = weak_from_this()](platform::Timer& timer) {
            if (auto self = weak.lock()) self->Timeout(timer);
        });
    bluetooth_->ConnectBluetoothDevice(peripheral);
}

void DCAPDU::onFindBluetoothDevice(const PeripheralRef& peripheral) {
    if (auto d = delegate()) d->onFindBluetoothDevice(peripheral);
}

void DCAPDU::onDidConnectBluetoothDevice(const PeripheralRef& peripheral) {
    if (bluetoothConnectTimer_) bluetoothConnectTimer_->invalidate();
    bluetoothConnectTimer_.reset();
    emptyQueue();
    if (auto d = delegate()) d->onDidConnectBluetoothDevice(peripheral);
}

void DCAPDU::onDisconnectBluetoothDevice(const PeripheralRef& peripheral) {
    // Nothing sent over the lost link can be answered: no time-out is left to report it a
    // second time.
    stopResponseTimer();
    emptyQueue();
    if (auto d = delegate()) d->onDisconnectBluetoothDevice(peripheral);
}

void DCAPDU::dontStarBluetooh() {
    if (auto d = delegate()) d->dontStarBluetooth();
}

}  // namespace dacoria
