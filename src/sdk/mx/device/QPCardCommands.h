// The contactless commands (class byte E2): power the field on and find a card of a class
// (E201) and off (E202), raw exchange with a processor card (E203), and the M1 card's key store
// (E205 store, E206 load), authentication with a loaded key (E207) or a key in the command
// (E208), 16-byte block reads and writes (E209, E20A) and 4-byte value increments and decrements
// (E20B, E20C).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/model/NVAbstractEnumSerializer.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Card class: 0 type A (0A), 1 type B (0B), 2 M1 (0C).
class NVQPCardClassSerializer : public NVEnumSerializer<NVQPCardClassSerializer> {
  public:
    // The enable command carries the class index 0 to 2, encoded as a byte through this table. The
    // enable response's qpCardType is the raw byte instead, so it is compared with the kQPCardType
    // constants and not with 0 to 2.
    static constexpr EnumEntry kTable[] = {{0, "0A"}, {1, "0B"}, {2, "0C"}};
};

// Key mode: 60 and 61 are the M1 authentication codes for key A and key B.
class NVQPKeyModeSerializer : public NVEnumSerializer<NVQPKeyModeSerializer> {
  public:
    // Modes 0 and 2 map to the key A and key B codes, and modes 1 and 3 map to 00 and 01. Example:
    // NVCmdQPCardLoadKey(2, k) sends 61.
    static constexpr EnumEntry kTable[] = {{0, "60"}, {1, "00"}, {2, "61"}, {3, "01"}};
};

// The card classes a reader reports.
inline constexpr std::uint8_t kQPCardTypeA = 0x0A;
inline constexpr std::uint8_t kQPCardTypeB = 0x0B;
inline constexpr std::uint8_t kQPCardTypeM1 = 0x0C;

// What powering on found.
class NVQPResult {
  public:
    // Takes the enable response's three fields; the serial number and ATQA are moved in.
    NVQPResult(std::uint8_t cardType, std::optional<Bytes> serialNo, std::optional<Bytes> atqa)
        : qpCardType(cardType), cardSerialNo(std::move(serialNo)), ATQA(std::move(atqa)) {}
    // "A卡", "B卡", "M1卡", or none for another type.
    std::optional<std::string> qpCardName() const;

    // The raw class byte as reported; qpCardName names only the three kQPCardType values.
    std::uint8_t qpCardType;
    std::optional<Bytes> cardSerialNo;
    std::optional<Bytes> ATQA;
};

class NVCmdQPCardEnableResponse : public Answer<NVCmdQPCardEnableResponse> {
  public:
    static constexpr auto instructionFields() {
        // The card type is read as a plain byte, not through NVQPCardClassSerializer, so an M1
        // card arrives as 0x0C. The serial number has a variable length of up to 1024 bytes, and
        // ATQA is exactly two bytes.
        return fieldTable(MX_FIELD(qpCardType, NVByteSerializer, "卡类型", 0, fixLen(1)),
                          MX_FIELD(cardSerialNo, NVByteArrSerializer, "卡片内部序列号", 1, maxLen(1024)),
                          MX_FIELD(ATQA, NVByteArrSerializer, "ATQA", 2, fixLen(2)));
    }
    std::uint8_t qpCardType = 0;
    std::optional<Bytes> cardSerialNo;
    std::optional<Bytes> ATQA;
};
class NVCmdQPCardEnable : public Command<NVCmdQPCardEnable> {
  public:
    static constexpr CommandCode kCode{"E201"};
    using Response = NVCmdQPCardEnableResponse;
    static constexpr auto instructionFields() {
        // The class goes through the table above, and the timeout through the two-byte integer
        // serializer.
        return fieldTable(MX_FIELD(qpCardType, NVQPCardClassSerializer, "寻卡类型", 0, fixLen(1)),
                          MX_FIELD(timeout, NVInteger2Serializer, "超时时间", 1, fixLen(2).inRange()));
    }
    NVCmdQPCardEnable() = default;
    // cardType is the table index: NVCmdQPCardEnable(2, t) looks for an M1 card and is sent as 0C.
    NVCmdQPCardEnable(std::int32_t cardType, std::int32_t timeout) : qpCardType(cardType), timeout(timeout) {}
    std::int32_t qpCardType = 0;
    std::int32_t timeout = 0;
};

class NVCmdQPCardDisableResponse : public Answer<NVCmdQPCardDisableResponse> {};
class NVCmdQPCardDisable : public Command<NVCmdQPCardDisable> {
  public:
    static constexpr CommandCode kCode{"E202"};
    using Response = NVCmdQPCardDisableResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(timeout, NVInteger2Serializer, "超时时间", 0, fixLen(2).inRange()));
    }
    // The default argument makes this the default constructor too, so timeout is always set even
    // without a member initialiser.
    explicit NVCmdQPCardDisable(std::int32_t timeout = 0) : timeout(timeout) {}
    std::int32_t timeout;
};

class NVCmdQPCardCallResponse : public Answer<NVCmdQPCardCallResponse> {
  public:
    static constexpr auto instructionFields() {
        // The card's answer is returned as it arrives, up to 1024 bytes.
        return fieldTable(MX_FIELD(data, NVByteArrSerializer, "应答数据", 0, maxLen(1024)));
    }
    std::optional<Bytes> data;
};
class NVCmdQPCardCall : public Command<NVCmdQPCardCall> {
  public:
    static constexpr CommandCode kCode{"E203"};
    using Response = NVCmdQPCardCallResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(req, NVByteArrSerializer, "数据", 0, maxLen(1024)));
    }
    NVCmdQPCardCall() = default;
    // req is the raw data for the processor card, up to 1024 bytes; a default-constructed command
    // has none.
    explicit NVCmdQPCardCall(Bytes req) : req(std::move(req)) {}
    std::optional<Bytes> req;
};

class NVCmdQPCardStoreKeyResponse : public Answer<NVCmdQPCardStoreKeyResponse> {};
class NVCmdQPCardStoreKey : public Command<NVCmdQPCardStoreKey> {
  public:
    static constexpr CommandCode kCode{"E205"};
    using Response = NVCmdQPCardStoreKeyResponse;
    static constexpr auto instructionFields() {
        // keyMode goes through the key-mode table, keyIndex is one byte naming a storage area in
        // the interface chip (per its label), and key must be exactly six bytes.
        return fieldTable(MX_FIELD(keyMode, NVQPKeyModeSerializer, "KEY模式", 0, fixLen(1)),
                          MX_FIELD(keyIndex, NVIntegerSerializer, "密钥存储区(接口芯片中)", 1, fixLen(1).inRange()),
                          MX_FIELD(key, NVByteArrSerializer, "密钥", 2, fixLen(6)));
    }
    NVCmdQPCardStoreKey() = default;
    NVCmdQPCardStoreKey(std::int32_t keyMode, std::int32_t keyIndex, Bytes key)
        : keyMode(keyMode), keyIndex(keyIndex), key(std::move(key)) {}
    std::int32_t keyMode = 0;
    std::int32_t keyIndex = 0;
    std::optional<Bytes> key;
};

class NVCmdQPCardLoadKeyResponse : public Answer<NVCmdQPCardLoadKeyResponse> {};
class NVCmdQPCardLoadKey : public Command<NVCmdQPCardLoadKey> {
  public:
    static constexpr CommandCode kCode{"E206"};
    using Response = NVCmdQPCardLoadKeyResponse;
    static constexpr auto instructionFields() {
        // Selects a stored key by mode and storage area; E207 then authenticates with the key
        // loaded this way.
        return fieldTable(MX_FIELD(keyMode, NVQPKeyModeSerializer, "KEY模式", 0, fixLen(1)),
                          MX_FIELD(keyIndex, NVIntegerSerializer, "密钥存储区(接口芯片中)", 1, fixLen(1).inRange()));
    }
    NVCmdQPCardLoadKey() = default;
    NVCmdQPCardLoadKey(std::int32_t keyMode, std::int32_t keyIndex) : keyMode(keyMode), keyIndex(keyIndex) {}
    std::int32_t keyMode = 0;
    std::int32_t keyIndex = 0;
};

// Authentication with the loaded key: key mode, the card's serial number (SNR), the block.
class NVCmdQPAuthByLoadKeyResponse : public Answer<NVCmdQPAuthByLoadKeyResponse> {};
class NVCmdQPAuthByLoadKey : public Command<NVCmdQPAuthByLoadKey> {
  public:
    static constexpr CommandCode kCode{"E207"};
    using Response = NVCmdQPAuthByLoadKeyResponse;
    static constexpr auto instructionFields() {
        // The fields are listed as mode, four-byte SNR, block, but the constructor takes mode,
        // block, SNR; keep the two orders apart when building one.
        return fieldTable(MX_FIELD(keyMode, NVQPKeyModeSerializer, "KEY模式", 0, fixLen(1)),
                          MX_FIELD(SNR, NVByteArrSerializer, "SNR", 1, fixLen(4)),
                          MX_FIELD(blockNo, NVIntegerSerializer, "要认证的块号", 2, fixLen(1).inRange()));
    }
    NVCmdQPAuthByLoadKey() = default;
    // initWithKeyMode:blockNo:key: — the third argument is the SNR.
    NVCmdQPAuthByLoadKey(std::int32_t keyMode, std::int32_t blockNo, Bytes snr)
        : keyMode(keyMode), blockNo(blockNo), SNR(std::move(snr)) {}
    std::int32_t keyMode = 0;
    std::int32_t blockNo = 0;
    std::optional<Bytes> SNR;
};

// Authentication with a key in the command: key mode, SNR, block, then the 6-byte key.
class NVCmdQPAuthByExtendKeyResponse : public Answer<NVCmdQPAuthByExtendKeyResponse> {};
class NVCmdQPAuthByExtendKey : public Command<NVCmdQPAuthByExtendKey> {
  public:
    static constexpr CommandCode kCode{"E208"};
    using Response = NVCmdQPAuthByExtendKeyResponse;
    static constexpr auto instructionFields() {
        // Laid out like E207 with the six-byte key added as the fourth field, so no key needs to
        // be stored or loaded first.
        return fieldTable(MX_FIELD(keyMode, NVQPKeyModeSerializer, "KEY模式", 0, fixLen(1)),
                          MX_FIELD(SNR, NVByteArrSerializer, "SNR", 1, fixLen(4)),
                          MX_FIELD(blockNo, NVIntegerSerializer, "要认证的块号", 2, fixLen(1).inRange()),
                          MX_FIELD(key, NVByteArrSerializer, "密钥", 3, fixLen(6)));
    }
    NVCmdQPAuthByExtendKey() = default;
    NVCmdQPAuthByExtendKey(std::int32_t keyMode, std::int32_t blockNo, Bytes snr, Bytes key)
        : keyMode(keyMode), blockNo(blockNo), SNR(std::move(snr)), key(std::move(key)) {}
    std::int32_t keyMode = 0;
    std::int32_t blockNo = 0;
    std::optional<Bytes> SNR;
    std::optional<Bytes> key;
};

class NVCmdQPCardReadDataResponse : public Answer<NVCmdQPCardReadDataResponse> {
  public:
    static constexpr auto instructionFields() {
        // A read's data field is fixed at 16 bytes.
        return fieldTable(MX_FIELD(data, NVByteArrSerializer, "Data", 0, fixLen(16)));
    }
    std::optional<Bytes> data;
};
class NVCmdQPCardReadData : public Command<NVCmdQPCardReadData> {
  public:
    static constexpr CommandCode kCode{"E209"};
    using Response = NVCmdQPCardReadDataResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(blockNo, NVIntegerSerializer, "块号", 0, fixLen(1).inRange()));
    }
    // The default argument makes this the default constructor too; the block is 0 unless given.
    explicit NVCmdQPCardReadData(std::int32_t blockNo = 0) : blockNo(blockNo) {}
    std::int32_t blockNo;
};

// A block number and its data: 16 bytes for a write, a 4-byte value for an increment or decrement.
template <class SelfT, std::int32_t DataLength>
class BlockDataCommand : public Command<SelfT> {
  public:
    BlockDataCommand() = default;
    // DataLength fixes the data field's length for each command, 16 for a write and 4 for an
    // increment or decrement; the constructor itself does not check the length.
    BlockDataCommand(std::int32_t blockNo, Bytes data) : blockNo(blockNo), data(std::move(data)) {}
    std::int32_t blockNo = 0;
    std::optional<Bytes> data;

  protected:
    using Self = BlockDataCommand;
    // Protected, so each subclass republishes it as its instructionFields next to its own kCode
    // and Response.
    static constexpr auto blockFields() {
        return fieldTable(MX_FIELD(blockNo, NVIntegerSerializer, "块号", 0, fixLen(1).inRange()),
                          MX_FIELD(data, NVByteArrSerializer, "Data", 1, fixLen(DataLength)));
    }
};

class NVCmdQPCardWriteDataResponse : public Answer<NVCmdQPCardWriteDataResponse> {};
// Example: NVCmdQPCardWriteData(5, sixteen bytes) writes block 5. The three block commands differ
// only in their code and data length.
class NVCmdQPCardWriteData : public BlockDataCommand<NVCmdQPCardWriteData, 16> {
  public:
    static constexpr CommandCode kCode{"E20A"};
    using Response = NVCmdQPCardWriteDataResponse;
    static constexpr auto instructionFields() { return blockFields(); }
    using BlockDataCommand::BlockDataCommand;
};

class NVCmdQPCardIncrementResponse : public Answer<NVCmdQPCardIncrementResponse> {};
// Increment and decrement share the block-and-value layout, with a 4-byte value.
class NVCmdQPCardIncrement : public BlockDataCommand<NVCmdQPCardIncrement, 4> {
  public:
    static constexpr CommandCode kCode{"E20B"};
    using Response = NVCmdQPCardIncrementResponse;
    static constexpr auto instructionFields() { return blockFields(); }
    using BlockDataCommand::BlockDataCommand;
};

class NVCmdQPCardDecrementResponse : public Answer<NVCmdQPCardDecrementResponse> {};
class NVCmdQPCardDecrement : public BlockDataCommand<NVCmdQPCardDecrement, 4> {
  public:
    static constexpr CommandCode kCode{"E20C"};
    using Response = NVCmdQPCardDecrementResponse;
    static constexpr auto instructionFields() { return blockFields(); }
    using BlockDataCommand::BlockDataCommand;
};

}  // namespace mx
