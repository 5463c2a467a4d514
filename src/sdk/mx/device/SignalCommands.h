// The buzzer (1D01) and indicator-light (1D02) commands of the device-control family.
#pragma once

#include <cstdint>
#include <optional>

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Beeps: how many, their frequency, the length of one and the pause between two, each as two
// bytes (the number's low two bytes, most significant first); the units are the reader's.
class NVCmdBuzzerResponse : public Answer<NVCmdBuzzerResponse> {};
class NVCmdBuzzer : public Command<NVCmdBuzzer> {
  public:
    static constexpr CommandCode kCode{"1D01"};
    using Response = NVCmdBuzzerResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(times, NVByteArrSerializer, "蜂鸣次数", 0, fixLen(2)),
                          MX_FIELD(frequence, NVByteArrSerializer, "蜂鸣频率", 1, fixLen(2)),
                          MX_FIELD(pertime, NVByteArrSerializer, "每次蜂鸣时间", 2, fixLen(2)),
                          MX_FIELD(interval, NVByteArrSerializer, "两次蜂鸣时间间隔", 3, fixLen(2)));
    }
    NVCmdBuzzer() = default;
    NVCmdBuzzer(std::int32_t times, std::int32_t frequence, std::int32_t pertime, std::int32_t interval)
        : times(twoBytes(times)),
          frequence(twoBytes(frequence)),
          pertime(twoBytes(pertime)),
          interval(twoBytes(interval)) {}
    std::optional<Bytes> times;
    std::optional<Bytes> frequence;
    std::optional<Bytes> pertime;
    std::optional<Bytes> interval;

  private:
    static Bytes twoBytes(std::int32_t value) {
        return Bytes{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    }
};

// Flashes of the light: how many, its colour (one byte), the interval (one byte each).
class NVCmdoperateLightResponse : public Answer<NVCmdoperateLightResponse> {};
class NVCmdoperateLight : public Command<NVCmdoperateLight> {
  public:
    static constexpr CommandCode kCode{"1D02"};
    using Response = NVCmdoperateLightResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(times, NVIntegerSerializer, "闪烁次数", 0, fixLen(1)),
                          MX_FIELD(color, NVColorSerializer, "指示灯颜色", 1, fixLen(1)),
                          MX_FIELD(interval, NVIntegerSerializer, "闪烁时间间隔", 2, fixLen(1)));
    }
    NVCmdoperateLight() = default;
    NVCmdoperateLight(std::int32_t times, NVColor color, std::int32_t interval)
        : times(times), color(std::move(color)), interval(interval) {}
    std::int32_t times = 0;
    std::optional<NVColor> color;
    std::int32_t interval = 0;
};

}  // namespace mx
