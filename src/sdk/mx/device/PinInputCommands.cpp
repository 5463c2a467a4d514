/*
 * Builds the two PIN-entry commands. Each constructor fills the shared entry fields with fillEntry
 * and then encodes the account text with accountSymbol. The keypad command never sends an account
 * for input type 2, while the keyboardless one does. The keyboardless command also keeps a copy of
 * the plain PIN and wipes it on destruction.
 */
#include "sdk/mx/device/PinInputCommands.h"

#include <algorithm>

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// The account field of a PIN command: none (sent as twenty "F") for a text that is not plain
// ASCII or for an input type that sends no account.
std::optional<Bytes> accountSymbol(std::int32_t acctInputType, const std::string& text, bool plainForType2) {
    // Any byte at 0x80 or above makes the text non-ASCII; an empty text counts as ASCII and
    // becomes empty bytes before padding.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (acctInputType == 0 || (acctInputType == 2 && plainForType2)) {
        if (!ascii) return std::nullopt;
        return Bytes(text.begin(), text.end());
    }
    // Type 1 skips the ASCII check and hands the text to NVISOUtils::hexStr2Data; any other type
    // yields none.
    if (acctInputType == 1) return NVISOUtils::hexStr2Data(text);
    return std::nullopt;
}

}  // namespace

// The time-out is capped only from above, so a negative value goes through unchanged.
NVCmdStartStandardPinInput::NVCmdStartStandardPinInput(const NVWorkingKey& wk, std::int32_t pinManageType,
                                                       std::int32_t acctInputType, const std::string& acctSymbol,
                                                       std::int32_t inputMaxLen, std::optional<Bytes> pinPadding,
                                                       bool isEnterEnabled, std::optional<std::string> displayContent,
                                                       std::int32_t timeout)
    : isEnterEnabled(isEnterEnabled),
      timeout(std::min(timeout, kPinTimeoutMax)),
      displayContent(std::move(displayContent)) {
    fillEntry(wk, pinManageType, acctInputType, inputMaxLen, std::move(pinPadding));
    this->acctSymbol = accountSymbol(acctInputType, acctSymbol, false);
}

NVCmdPinInputWithoutKeyboard::NVCmdPinInputWithoutKeyboard(const NVWorkingKey& wk, std::int32_t pinManageType,
                                                           std::int32_t acctInputType, const std::string& acctSymbol,
                                                           std::int32_t inputMaxLen, std::optional<Bytes> pinPadding,
                                                           const Bytes& pin)
    : plainPin(pin) {
    fillEntry(wk, pinManageType, acctInputType, inputMaxLen, std::move(pinPadding));
    this->acctSymbol = accountSymbol(acctInputType, acctSymbol, true);
}

NVCmdPinInputWithoutKeyboard::~NVCmdPinInputWithoutKeyboard() {
    // Wiped only when present. Copying the command is deleted, so it holds no other copy of the
    // PIN.
    if (plainPin) wipeBytes(*plainPin);
}

}  // namespace mx
