// The two PIN-entry commands (1A01 on the reader's keypad, 1A16 with a PIN the host holds) and
// their answers. Both are abortable with a cancel-and-reset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// The key code with which the reader reports a cancelled entry.
inline constexpr std::int32_t KEYCODE_CANCEL = 6;
// The longest key time-out the one-byte field carries, in seconds.
inline constexpr std::int32_t kPinTimeoutMax = 255;

class NVCmdStartStandardPinInputResponse : public Answer<NVCmdStartStandardPinInputResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(returnKey, NVIntegerSerializer, "返回的功能键", 0, fixLen(1)),
                          MX_FIELD(cypherLength, NVIntegerSerializer, "加密后的密码长度", 1, fixLen(1)),
                          MX_FIELD(encryptPinBlock, NVByteArrSerializer, "加密后的PIN BLOCK", 2, fixLen(8)),
                          MX_FIELD(ksn, NVByteArrSerializer, "KSN", 3, fixLen(10)));
    }
    std::int32_t returnKey = 0;     // the function key that ended the entry; KEYCODE_CANCEL is a cancel
    std::int32_t cypherLength = 0;  // the PIN length
    std::optional<Bytes> encryptPinBlock;
    std::optional<Bytes> ksn;
};

class NVCmdPinInputWithoutKeyboardResponse : public Answer<NVCmdPinInputWithoutKeyboardResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(status, NVIntegerSerializer, "读卡响应状态", 0, fixLen(1)),
                          MX_FIELD(encryptPinBlock, NVByteArrSerializer, "加密后的PIN BLOCK", 1, fixLen(8)),
                          MX_FIELD(ksn, NVByteArrSerializer, "KSN", 2, fixLen(10)));
    }
    std::int32_t status = 0;  // 0 is success
    std::optional<Bytes> encryptPinBlock;
    std::optional<Bytes> ksn;
};

// The fields both PIN commands start with (indices 0 to 6).
template <class SelfT>
class PinEntryCommand : public Command<SelfT, NVAbortableDeviceCommand> {
  public:
    std::int32_t keyIndex = 0;
    std::int32_t pinManageType = 0;   // NVPinManageTypeSerializer value
    std::int32_t acctInputType = 0;   // NVAccountInputTypeSerializer value
    std::optional<Bytes> acctSymbol;  // the account (or its hash), padded with "F" to 20 bytes
    std::optional<Bytes> wkBody;      // the working key carried with the command, if any
    std::int32_t inputMaxLen = 0;
    std::optional<Bytes> pinPadding;  // padded with 00 to 10 bytes

    CommandPtr abortCommand() const override { return std::make_shared<NVCmdCancelAndReset>(); }

  protected:
    using Self = PinEntryCommand;
    // The fields both commands fill alike: the key index and the outside key from the working
    // key, the two types, the maximum length and the padding (none: ten zero bytes).
    void fillEntry(const NVWorkingKey& wk, std::int32_t manageType, std::int32_t accountType, std::int32_t maxLen,
                   std::optional<Bytes> padding) {
        keyIndex = wk.index;
        wkBody = wk.keyPayload();
        pinManageType = manageType;
        acctInputType = accountType;
        inputMaxLen = maxLen;
        pinPadding = std::move(padding);
    }
    static constexpr auto pinEntryFields() {
        return fieldTable(
            MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 0, fixLen(1).inRange()),
            MX_FIELD(pinManageType, NVPinManageTypeSerializer, "密钥类型", 1, fixLen(1)),
            MX_FIELD(acctInputType, NVAccountInputTypeSerializer, "主账号指示位", 2, fixLen(1)),
            MX_FIELD(acctSymbol, NVByteArrSerializer, "主账号/主账号哈希值", 3, fixLen(20).padRight(0x46)),
            MX_FIELD(wkBody, NVByteArrSerializer, "密钥", 4, maxLen(24)),
            MX_FIELD(inputMaxLen, NVIntegerSerializer, "输入密码的最大长度", 5, fixLen(1).inRange()),
            MX_FIELD(pinPadding, NVByteArrSerializer, "加密附加输入", 6, fixLen(10).padRight(0x00)));
    }
};

// PIN entry on the reader's keypad.
class NVCmdStartStandardPinInput : public PinEntryCommand<NVCmdStartStandardPinInput> {
  public:
    static constexpr CommandCode kCode{"1A01"};
    using Response = NVCmdStartStandardPinInputResponse;
    static constexpr auto instructionFields() {
        return fieldTable(pinEntryFields(),
                          fieldTable(MX_FIELD(isEnterEnabled, NVBooleanSerializer, "是否启用回车键", 7, fixLen(1)),
                                     MX_FIELD(timeout, NVIntegerSerializer, "按键超时", 8, fixLen(1)),
                                     MX_FIELD(displayContent, NVStringSerializer, "显示数据", 9, maxLen(64))));
    }
    bool isEnterEnabled = false;
    std::int32_t timeout = 0;  // seconds the reader waits for a key
    std::optional<std::string> displayContent;

    NVCmdStartStandardPinInput() = default;
    // initCmdStartStandardPinInputWithWk:PinManageType:AccountInputType:acctSymbol:inputMaxLen:
    // pinPadding:isEnterEnabled:displayContent:timeout:. The account goes as its ASCII bytes
    // (input type 0) or as the bytes its hexadecimal digits spell (type 1); type 2 sends none.
    // A time-out above 255 seconds is sent as 255: its low byte would make the reader give up
    // long before the host does.
    NVCmdStartStandardPinInput(const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType,
                               const std::string& acctSymbol, std::int32_t inputMaxLen, std::optional<Bytes> pinPadding,
                               bool isEnterEnabled, std::optional<std::string> displayContent, std::int32_t timeout);

  protected:
    using Self = NVCmdStartStandardPinInput;
};

// PIN entry without the keypad: the host hands the reader the PIN to encrypt. The plain PIN
// travels as the protocol requires; the command wipes it when it goes away.
class NVCmdPinInputWithoutKeyboard : public PinEntryCommand<NVCmdPinInputWithoutKeyboard> {
  public:
    static constexpr CommandCode kCode{"1A16"};
    using Response = NVCmdPinInputWithoutKeyboardResponse;
    static constexpr auto instructionFields() {
        return fieldTable(pinEntryFields(),
                          fieldTable(MX_FIELD(plainPin, NVByteArrSerializer, "密码明文", 7, maxLen(14))));
    }
    std::optional<Bytes> plainPin;

    NVCmdPinInputWithoutKeyboard() = default;
    // initCmdStartStandardPinInputWithWk:PinManageType:AccountInputType:acctSymbol:inputMaxLen:
    // pinPadding:pin:. The account as for keypad entry, except that input type 2 sends the
    // account's ASCII bytes too.
    NVCmdPinInputWithoutKeyboard(const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType,
                                 const std::string& acctSymbol, std::int32_t inputMaxLen,
                                 std::optional<Bytes> pinPadding, const Bytes& pin);
    NVCmdPinInputWithoutKeyboard(const NVCmdPinInputWithoutKeyboard&) = delete;
    NVCmdPinInputWithoutKeyboard& operator=(const NVCmdPinInputWithoutKeyboard&) = delete;
    ~NVCmdPinInputWithoutKeyboard() override;
    bool carriesSecret() const override { return true; }

  protected:
    using Self = NVCmdPinInputWithoutKeyboard;
};

}  // namespace mx
