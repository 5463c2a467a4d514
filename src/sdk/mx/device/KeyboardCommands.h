// Keypad commands (class byte B1): reading one key, and a whole keypad input on the reader
// (amount, number, text or password) whose typed characters come back in the answer.
#pragma once

#include <string.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/Encoding.h"
#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// `mode` of a keypad input.
inline constexpr std::int32_t INPUTDATA_FORMAT_AMOUNT = 1;
inline constexpr std::int32_t INPUTDATA_FORMAT_NUMBER = 2;
inline constexpr std::int32_t INPUTDATA_FORMAT_TEXT = 3;
inline constexpr std::int32_t INPUTDATA_FORMAT_PWD = 4;

// Answer of the key reads (B101, B102).
class NVCmdReadResponse : public Answer<NVCmdReadResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyCode, NVByteSerializer, "键值", 0, fixLen(1)));
    }
    std::uint8_t keyCode = 0;
};

class NVCmdRead : public Command<NVCmdRead> {
  public:
    static constexpr CommandCode kCode{"B101"};
    using Response = NVCmdReadResponse;
};

class NVCmdReadTimeOut : public Command<NVCmdReadTimeOut> {
  public:
    static constexpr CommandCode kCode{"B102"};
    using Response = NVCmdReadResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(timeOut, NVInteger4Serializer, "超时时间", 0, fixLen(4).inRange()));
    }
    explicit NVCmdReadTimeOut(std::int32_t timeOut = 0) : timeOut(timeOut) {}
    std::int32_t timeOut;
};

// The answer of a keypad input: the key that ended it and the typed characters, read as text
// in `TextEncoding`. The typed characters (a password among them) are wiped when the answer goes.
template <class SelfT, platform::text::Encoding TextEncoding>
class InputDataAnswer : public Answer<SelfT> {
  public:
    ~InputDataAnswer() override {
        if (data && !data->empty()) explicit_bzero(data->data(), data->size());
    }

    std::uint8_t keyCode = 0;
    std::optional<Bytes> data;

    // The typed characters as text; none when there are none or they do not decode.
    std::optional<std::string> stringData() const {
        if (!data || data->empty()) return std::nullopt;
        return platform::text::decode(*data, TextEncoding);
    }
    // That text as a decimal number (not-a-number when it is none or no number).
    Decimal numberData() const { return Decimal::parse(stringData().value_or("")); }
    // That number divided by 100, rounded to 2 places, halves away from zero ("1234" → 12.34).
    Decimal amountData() const { return numberData().divided(Decimal::fromInt(100), 2); }

  protected:
    using Self = InputDataAnswer;
    static constexpr auto inputDataFields() {
        return fieldTable(MX_FIELD(keyCode, NVByteSerializer, "返回的功能键", 0, fixLen(1)),
                          MX_FIELD(data, NVByteArrSerializer, "字符内容", 2, maxLen(512)));
    }
};

class NVCmdInputDataResponse : public InputDataAnswer<NVCmdInputDataResponse, platform::text::Encoding::utf8> {
  public:
    static constexpr auto instructionFields() { return inputDataFields(); }
};

class NVCmdInputDataAndSaveInDeviceResponse
    : public InputDataAnswer<NVCmdInputDataAndSaveInDeviceResponse, platform::text::Encoding::gb18030> {
  public:
    static constexpr auto instructionFields() { return inputDataFields(); }
};

// The fields both keypad inputs start with (indices 0 to 6). Abortable, but the reader has no
// command that stops an input, so abortCommand() stays none. The answer carries what was typed
// (a password among them), so the link wipes the frame it came in.
template <class SelfT>
class InputDataCommand : public Command<SelfT, NVAbortableDeviceCommand> {
  public:
    bool answerCarriesSecret() const override { return true; }
    std::int32_t timeOut = 0;
    std::int32_t mode = 0;  // INPUTDATA_FORMAT_…
    std::int32_t minLength = 0;
    std::int32_t maxLen = 0;
    std::int32_t dispType = 0;  // NVDispTypeSerializer value
    std::optional<std::string> title;
    std::optional<std::string> content;

  protected:
    using Self = InputDataCommand;
    // (`mx::maxLen` is qualified: the member maxLen hides it here.)
    static constexpr auto inputDataFields() {
        return fieldTable(MX_FIELD(timeOut, NVInteger4Serializer, "超时时间", 0, fixLen(4).inRange()),
                          MX_FIELD(mode, NVIntegerSerializer, "数据输入格式", 1, fixLen(1)),
                          MX_FIELD(minLength, NVIntegerSerializer, "字符输入最小长度", 2, fixLen(1).inRange()),
                          MX_FIELD(maxLen, NVIntegerSerializer, "字符输入最大长度", 3, fixLen(1).inRange()),
                          MX_FIELD(dispType, NVDispTypeSerializer, "首行显示内容格式", 4, fixLen(1)),
                          MX_FIELD(title, NVStringSerializer, "首行显示内容", 5, mx::maxLen(20)),
                          MX_FIELD(content, NVStringSerializer, "显示其余内容", 6, mx::maxLen(512)));
    }
    void set(std::int32_t timeOut_, std::int32_t mode_, std::int32_t minLength_, std::int32_t maxLen_,
             std::int32_t dispType_, std::optional<std::string> title_, std::optional<std::string> content_) {
        timeOut = timeOut_;
        mode = mode_;
        minLength = minLength_;
        maxLen = maxLen_;
        dispType = dispType_;
        title = std::move(title_);
        content = std::move(content_);
    }
};

class NVCmdInputData : public InputDataCommand<NVCmdInputData> {
  public:
    static constexpr CommandCode kCode{"B103"};
    using Response = NVCmdInputDataResponse;
    static constexpr auto instructionFields() { return inputDataFields(); }

    NVCmdInputData() = default;
    NVCmdInputData(std::int32_t timeOut, std::int32_t mode, std::int32_t minLength, std::int32_t maxLen,
                   std::int32_t disptype, std::optional<std::string> title, std::optional<std::string> content) {
        set(timeOut, mode, minLength, maxLen, disptype, std::move(title), std::move(content));
    }
};

// An input whose value the reader also keeps under `tag`.
class NVCmdInputDataAndSaveInDevice : public InputDataCommand<NVCmdInputDataAndSaveInDevice> {
  public:
    static constexpr CommandCode kCode{"B104"};
    using Response = NVCmdInputDataAndSaveInDeviceResponse;
    static constexpr auto instructionFields() {
        return fieldTable(inputDataFields(),
                          fieldTable(MX_FIELD(tag, NVByteArrSerializer, "设备内部保存的标签值", 7, mx::maxLen(3))));
    }
    std::optional<Bytes> tag;

    NVCmdInputDataAndSaveInDevice() = default;
    NVCmdInputDataAndSaveInDevice(std::int32_t timeOut, std::int32_t mode, std::int32_t minLength, std::int32_t maxLen,
                                  std::int32_t disptype, std::optional<std::string> title,
                                  std::optional<std::string> content, std::optional<Bytes> tag)
        : tag(std::move(tag)) {
        set(timeOut, mode, minLength, maxLen, disptype, std::move(title), std::move(content));
    }

  protected:
    using Self = NVCmdInputDataAndSaveInDevice;
};

}  // namespace mx
