#include "sdk/mx/device/CommandRegistry.h"

#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/device/PinInputCommands.h"

namespace mx {

namespace {

template <class C>
constexpr CommandClass entry(const char* name) {
    return {name, []() -> CommandPtr { return std::make_shared<C>(); }};
}

}  // namespace

std::span<const CommandClass> commandClasses() {
    static const CommandClass classes[] = {
        entry<NVCmdCancelAndReset>("NVCmdCancelAndReset"),
        entry<NVCmdOpenCardReader>("NVCmdOpenCardReader"),
        entry<NVMX11CmdOpenAndReadSimposResult>("NVMX11CmdOpenAndReadSimposResult"),
        entry<NVCmdStartStandardPinInput>("NVCmdStartStandardPinInput"),
        entry<NVCmdPinInputWithoutKeyboard>("NVCmdPinInputWithoutKeyboard"),
        entry<NVCmdRead>("NVCmdRead"),
        entry<NVCmdReadTimeOut>("NVCmdReadTimeOut"),
        entry<NVCmdInputData>("NVCmdInputData"),
        entry<NVCmdInputDataAndSaveInDevice>("NVCmdInputDataAndSaveInDevice"),
    };
    return classes;
}

}  // namespace mx
