// Card-reader commands: opening the reader's card-reading functions for one card, closing them,
// the check and the raw exchange with the card reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Reader kinds (module type numbers) and their bits in a reader mask.
inline constexpr std::int32_t kReaderKindSwiper = 4;
inline constexpr std::int32_t kReaderKindContactIC = 5;
inline constexpr std::int32_t kReaderKindContactless = 6;

class NVCmdOpenCardReaderResponse : public Answer<NVCmdOpenCardReaderResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(modelMask, NVByteSerializer, "读卡模式", 0, fixLen(1)));
    }
    std::uint8_t modelMask = 0;

    // The reader kind that answered, at most one: bit 0 gives [4], else bit 1 [5], else
    // bit 2 [6], else [].
    std::vector<std::int32_t> moduleTypes() const;
};

// Opens the swiper and the contact IC reader for one card (abortable: a cancel-and-reset
// stops it on the reader). Index 1 is unused: the body is the mask and the time-out.
class NVCmdOpenCardReader : public Command<NVCmdOpenCardReader, NVAbortableDeviceCommand> {
  public:
    static constexpr CommandCode kCode{"D101"};
    using Response = NVCmdOpenCardReaderResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(modelMask, NVByteSerializer, "读卡模式", 0, fixLen(1)),
                          MX_FIELD(timeout, NVIntegerSerializer, "超时时间", 2, fixLen(1)));
    }
    std::uint8_t modelMask = 0;
    std::int32_t timeout = 0;

    NVCmdOpenCardReader() = default;
    // The mask from the reader kinds (4 sets bit 0, 5 sets bit 1); any other kind is left out
    // and "IllegalArgumentException: not supported operation!" is pushed onto the error stack.
    // The time-out is whole seconds the reader waits, 1 to 255 in its one byte: a longer one
    // goes out as 255 (and the host waits for that), a shorter one as 1. A time-out that
    // isSupportedTimeout refuses also pushes "IllegalArgumentException: not supported timeout!".
    NVCmdOpenCardReader(const std::vector<std::int32_t>& moduleTypes, std::int32_t timeout);
    // 1..255, or a value from 256 on whose thousandth is 1..255.
    static bool isSupportedTimeout(std::int32_t timeout);

    CommandPtr abortCommand() const override { return std::make_shared<NVCmdCancelAndReset>(); }
};

// The open with a text for the reader's screen (GB18030, at most 44 bytes; a longer text makes
// the command fail to pack, an empty one leaves the field empty).
class NVCmdOpenCardReaderWithScreenShow : public Command<NVCmdOpenCardReaderWithScreenShow, NVCmdOpenCardReader> {
  public:
    static constexpr CommandCode kCode{"D101"};
    using Response = NVCmdOpenCardReaderResponse;
    static constexpr auto instructionFields() {
        return fieldTable(NVCmdOpenCardReader::instructionFields(),
                          fieldTable(MX_FIELD(screenShow, NVByteArrSerializer, "屏显信息", 3, maxLen(44))));
    }
    std::optional<Bytes> screenShow;

    NVCmdOpenCardReaderWithScreenShow() = default;
    // A text the encoder refuses pushes "UnsupportedEncodingException:failed to getBytes!…" and
    // leaves the field empty.
    NVCmdOpenCardReaderWithScreenShow(const std::vector<std::int32_t>& moduleTypes, std::int32_t timeout,
                                      std::string_view screenShow);
};

class NVCmdCloseCardReaderResponse : public NVAbstractSuccessResponse {};

class NVCmdCloseCardReader : public Command<NVCmdCloseCardReader> {
  public:
    static constexpr CommandCode kCode{"D102"};
    using Response = NVCmdCloseCardReaderResponse;
};

class NVCmdCheckCardReaderResponse : public NVAbstractSuccessResponse {};

class NVCmdCheckCardReader : public Command<NVCmdCheckCardReader> {
  public:
    static constexpr CommandCode kCode{"E101"};
    using Response = NVCmdCheckCardReaderResponse;
};

class NVCmdComCardReaderResponse : public Answer<NVCmdComCardReaderResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(respData, NVByteArrSerializer, "应答数据", 0, maxLen(1024)));
    }
    std::optional<Bytes> respData;
};

// A raw command for the card in the reader.
class NVCmdComCardReader : public Command<NVCmdComCardReader> {
  public:
    static constexpr CommandCode kCode{"E105"};
    using Response = NVCmdComCardReaderResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(cardType, NVByteSerializer, "卡类型", 0, fixLen(1)),
                          MX_FIELD(hexCmdData, NVByteArrSerializer, "Hex命令及数据", 1, maxLen(1024)));
    }
    std::uint8_t cardType = 0;
    std::optional<Bytes> hexCmdData;

    NVCmdComCardReader() = default;
    // The bytes the hexadecimal text spells (none for a text that is not hexadecimal).
    NVCmdComCardReader(std::uint8_t cardType, std::string_view hexCmd);
};

}  // namespace mx
