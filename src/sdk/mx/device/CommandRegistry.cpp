/*
 * Lists every command class by name, each with a factory for a default-constructed instance, so
 * callers can walk the whole command set without naming each type. The table is built once, on the
 * first call, and handed out as a read-only span in the order written. Each name string is written
 * apart from its type, so renaming a class means changing both. NVCmdOpenCardReader and
 * NVCmdOpenCardReaderWithScreenShow share the code D101, so a caller cannot tell those two entries
 * apart by code alone.
 */
#include "sdk/mx/device/CommandRegistry.h"

#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/DeviceInfoCommands.h"
#include "sdk/mx/device/DisplayCommands.h"
#include "sdk/mx/device/EncryptedReadCommands.h"
#include "sdk/mx/device/ICCardCommands.h"
#include "sdk/mx/device/KeyLoadingCommands.h"
#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/MenuCommands.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sdk/mx/device/PrinterCommands.h"
#include "sdk/mx/device/QPCardCommands.h"
#include "sdk/mx/device/SignalCommands.h"
#include "sdk/mx/device/StoreCommands.h"
#include "sdk/mx/device/SwiperCommands.h"
#include "sdk/mx/device/UpdateCommands.h"
#include "sdk/mx/emv/EmvCommands.h"

namespace mx {

namespace {

// The lambda captures nothing, so it converts to the plain function pointer that
// CommandClass::make holds, which lets the entry be constexpr. C must be default-constructible: a
// command whose constructors all take arguments fails to compile here rather than at run time.
template <class C>
constexpr CommandClass entry(const char* name) {
    // make_shared gives each call a fresh object with its fields at their in-class defaults, so
    // NVCmdCalcMac comes with algorithm 1 and block flag 03, and NVCmdGetStatus with its body byte
    // 0x53. Nothing is shared between calls.
    return {name, []() -> CommandPtr { return std::make_shared<C>(); }};
}

}  // namespace

// Callers get a view, not a copy: the span points into storage that lives until the program ends,
// so it may be kept and iterated at any time. Its length changes only when an entry is added to
// the array below.
std::span<const CommandClass> commandClasses() {
    // A function-local static is initialised once, on the first call, and the language makes that
    // start-up thread-safe. The array's order is the order callers see, starting with the
    // cancel-and-reset command. Adding a command means one entry here plus its header among the
    // includes above.
    static const CommandClass classes[] = {
        entry<NVCmdCancelAndReset>("NVCmdCancelAndReset"),
        entry<NVCmdOpenCardReader>("NVCmdOpenCardReader"),
        entry<NVCmdOpenCardReaderWithScreenShow>("NVCmdOpenCardReaderWithScreenShow"),
        entry<NVCmdCloseCardReader>("NVCmdCloseCardReader"),
        entry<NVCmdCheckCardReader>("NVCmdCheckCardReader"),
        entry<NVCmdComCardReader>("NVCmdComCardReader"),
        entry<NVMX11CmdOpenAndReadSimposResult>("NVMX11CmdOpenAndReadSimposResult"),
        entry<NVMX11CmdGetDeviceInfo>("NVMX11CmdGetDeviceInfo"),
        entry<NVCmdGetDeviceInfo>("NVCmdGetDeviceInfo"),
        entry<NVCmdDeviceSetTime>("NVCmdDeviceSetTime"),
        entry<NVCmdDeviceGetTime>("NVCmdDeviceGetTime"),
        entry<NVCmdSetDeviceParams>("NVCmdSetDeviceParams"),
        entry<NVCmdGetDeviceParams>("NVCmdGetDeviceParams"),
        entry<NVCmdDeviceEcho>("NVCmdDeviceEcho"),
        entry<NVCmdGetStatus>("NVCmdGetStatus"),
        entry<NVCmdGetRandomNumber>("NVCmdGetRandomNumber"),
        entry<NVCmdSetCSN>("NVCmdSetCSN"),
        entry<NVCmdCAPublicKeySetting>("NVCmdCAPublicKeySetting"),
        entry<NVCmdAIDSetting>("NVCmdAIDSetting"),
        entry<NVCmdTerminalConfigSetting>("NVCmdTerminalConfigSetting"),
        entry<NVCmdSetTerminalParams>("NVCmdSetTerminalParams"),
        entry<NVCmdGetTransData>("NVCmdGetTransData"),
        entry<NVCmdExecuteStandardProcess>("NVCmdExecuteStandardProcess"),
        entry<NVCmdSecondaryAuthorization>("NVCmdSecondaryAuthorization"),
        entry<NVCmdEmvProcessEnd>("NVCmdEmvProcessEnd"),
        entry<NVCmdQPBOCProcess>("NVCmdQPBOCProcess"),
        entry<NVCmdStartStandardPinInput>("NVCmdStartStandardPinInput"),
        entry<NVCmdPinInputWithoutKeyboard>("NVCmdPinInputWithoutKeyboard"),
        entry<NVCmdRead>("NVCmdRead"),
        entry<NVCmdReadTimeOut>("NVCmdReadTimeOut"),
        entry<NVCmdInputData>("NVCmdInputData"),
        entry<NVCmdInputDataAndSaveInDevice>("NVCmdInputDataAndSaveInDevice"),
        entry<NVCmdLoadMasterKey>("NVCmdLoadMasterKey"),
        entry<NVCmdLoadMainKey>("NVCmdLoadMainKey"),
        entry<NVCmdLoadMainKeyAndVerify>("NVCmdLoadMainKeyAndVerify"),
        entry<NVCmdLoadWorkingKey>("NVCmdLoadWorkingKey"),
        entry<NVCmdLoadWorkingKeyAndVerify>("NVCmdLoadWorkingKeyAndVerify"),
        entry<NVCmdEncrypt>("NVCmdEncrypt"),
        entry<NVCmdDecrypt>("NVCmdDecrypt"),
        entry<NVCmdCalcMac>("NVCmdCalcMac"),
        entry<NVCmdCalMacDataFromPos>("NVCmdCalMacDataFromPos"),
        entry<NVCmdUpdateAppOrFirmware>("NVCmdUpdateAppOrFirmware"),
        entry<NVCmdOpenSwiper>("NVCmdOpenSwiper"),
        entry<NVCmdCloseSwiper>("NVCmdCloseSwiper"),
        entry<NVCmdAuthSwiper>("NVCmdAuthSwiper"),
        entry<NVCmdReadPlainResult>("NVCmdReadPlainResult"),
        entry<NVCmdSymmetricEncryptSwiper>("NVCmdSymmetricEncryptSwiper"),
        entry<NVCmdReadSimposResult>("NVCmdReadSimposResult"),
        entry<NVCmdReadSimposResultAndSave>("NVCmdReadSimposResultAndSave"),
        entry<NVCmdClearScreen>("NVCmdClearScreen"),
        entry<NVCmdSetDisplayType>("NVCmdSetDisplayType"),
        entry<NVCmdSetFlushType>("NVCmdSetFlushType"),
        entry<NVCmdSetCursorPosition>("NVCmdSetCursorPosition"),
        entry<NVCmdGetCursorPosition>("NVCmdGetCursorPosition"),
        entry<NVCmdGetLCDClass>("NVCmdGetLCDClass"),
        entry<NVCmdDrawBitmap>("NVCmdDrawBitmap"),
        entry<NVCmdDrawLine>("NVCmdDrawLine"),
        entry<NVCmdDrawRectangle>("NVCmdDrawRectangle"),
        entry<NVCmdFlush>("NVCmdFlush"),
        entry<NVCmdSetBackgroundLight>("NVCmdSetBackgroundLight"),
        entry<NVCmdGetFontSize>("NVCmdGetFontSize"),
        entry<NVCmdSetFontColor>("NVCmdSetFontColor"),
        entry<NVCmdDrawString>("NVCmdDrawString"),
        entry<NVCmdShowMenu>("NVCmdShowMenu"),
        entry<NVCmdSetWordStock>("NVCmdSetWordStock"),
        entry<NVCmdSetFontType>("NVCmdSetFontType"),
        entry<NVCmdPrinterInit>("NVCmdPrinterInit"),
        entry<NVCmdSetLineSpace>("NVCmdSetLineSpace"),
        entry<NVCmdSetDensity>("NVCmdSetDensity"),
        entry<NVCmdPaperThrow>("NVCmdPaperThrow"),
        entry<NVCmdPrintData>("NVCmdPrintData"),
        entry<NVCmdICCardTest>("NVCmdICCardTest"),
        entry<NVCmdSetICCardType>("NVCmdSetICCardType"),
        entry<NVCmdICCardEnable>("NVCmdICCardEnable"),
        entry<NVCmdICCardDisable>("NVCmdICCardDisable"),
        entry<NVCmdICCardCall>("NVCmdICCardCall"),
        entry<NVCmdQPCardEnable>("NVCmdQPCardEnable"),
        entry<NVCmdQPCardDisable>("NVCmdQPCardDisable"),
        entry<NVCmdQPCardCall>("NVCmdQPCardCall"),
        entry<NVCmdQPCardStoreKey>("NVCmdQPCardStoreKey"),
        entry<NVCmdQPCardLoadKey>("NVCmdQPCardLoadKey"),
        entry<NVCmdQPAuthByLoadKey>("NVCmdQPAuthByLoadKey"),
        entry<NVCmdQPAuthByExtendKey>("NVCmdQPAuthByExtendKey"),
        entry<NVCmdQPCardReadData>("NVCmdQPCardReadData"),
        entry<NVCmdQPCardWriteData>("NVCmdQPCardWriteData"),
        entry<NVCmdQPCardIncrement>("NVCmdQPCardIncrement"),
        entry<NVCmdQPCardDecrement>("NVCmdQPCardDecrement"),
        entry<NVCmdInitStore>("NVCmdInitStore"),
        entry<NVCmdGetStoreRecordNum>("NVCmdGetStoreRecordNum"),
        entry<NVCmdAddStoreRecord>("NVCmdAddStoreRecord"),
        entry<NVCmdUpdateStoreRecord>("NVCmdUpdateStoreRecord"),
        entry<NVCmdGetStoreRecord>("NVCmdGetStoreRecord"),
        entry<NVCmdBuzzer>("NVCmdBuzzer"),
        entry<NVCmdoperateLight>("NVCmdoperateLight"),
    };
    // The array converts to a span of its full length, so no count is kept by hand.
    return classes;
}

}  // namespace mx
