// The answer of the show-menu command (A10F): the key that ended the menu and the five-character
// code of the chosen item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"

namespace mx {

// The key code of a menu left with the cancel key.
inline constexpr std::int32_t KEY_CANCEL = 27;

class NVCmdShowMenuResponse : public Answer<NVCmdShowMenuResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keycode, NVIntegerSerializer, "返回按键", 0, fixLen(1)),
                          MX_FIELD(eCodeStr, NVStringSerializer, "返回的处理码", 1, fixLen(5)));
    }
    std::int32_t keycode = 0;
    std::optional<std::string> eCodeStr;

    const std::optional<std::string>& eCode() const { return eCodeStr; }
    bool isDeviceCanceled() const { return keycode == KEY_CANCEL; }
};

}  // namespace mx
