#include "sdk/mx/device/PinInputCommands.h"

namespace mx {

NVCmdPinInputWithoutKeyboard::~NVCmdPinInputWithoutKeyboard() {
    if (!plainPin) return;
    volatile std::uint8_t* p = plainPin->data();
    for (std::size_t i = 0; i < plainPin->size(); ++i) p[i] = 0;
}

}  // namespace mx
