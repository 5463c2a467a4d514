// Card-reader commands: opening the reader's card-reading functions for one card.
#pragma once

#include <cstdint>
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
    // `timeout` (seconds) must be supported (isSupportedTimeout), a caller's obligation.
    NVCmdOpenCardReader(const std::vector<std::int32_t>& moduleTypes, std::int32_t timeout);
    // 1..255, or a value from 256 on whose thousandth is 1..255.
    static bool isSupportedTimeout(std::int32_t timeout);

    CommandPtr abortCommand() const override { return std::make_shared<NVCmdCancelAndReset>(); }
};

}  // namespace mx
