// The PIN-input module (type 2): the reader's PIN pad and key store as the host sees it. PIN entry
// on the reader's keypad (1A01, with or without waiting) or with a PIN the host holds (1A16), the
// reader's encryption and decryption (1A03) and MAC (1A04, in 512-byte blocks for long data)
// under a working key, and the loading of master, main and working keys (1A02, 1A05).
//
// A keypad entry is abortable: cancelPinInput tells the reader (cancel and reset) and the entry
// ends as cancelled. Entries end in a PIN-finished event: success with the encrypted block,
// cancelled by the card-holder's cancel key (or a cancel), or failed with the error of a
// time-out, a lost link or a reader refusal. Key time-outs above the command's one-byte field
// are sent as 255 seconds, and the host waits 3 seconds longer than the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sdk/mx/device/RunningInput.h"
#include "sdk/mx/event/DeviceEvents.h"

namespace mx {

// The result of PIN entry without the keypad.
class NVPinEncryptResult {
  public:
    NVPinEncryptResult(std::optional<Bytes> encryptPin, std::optional<Bytes> ksn)
        : encrypPin_(std::move(encryptPin)), ksn_(std::move(ksn)) {}
    const std::optional<Bytes>& encrypPin() const { return encrypPin_; }
    const std::optional<Bytes>& ksn() const { return ksn_; }

  private:
    std::optional<Bytes> encrypPin_;
    std::optional<Bytes> ksn_;
};

class NVMXPinInput : public NVAbstractModule {
  public:
    // The wait of the main-key loads.
    static constexpr int kMainKeyTimeoutSeconds = 5;
    // The block size of a long MAC.
    static constexpr std::size_t kMacBlock = 512;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModulePinInput; }

    // PIN entry on the keypad; returns at once, and the listener receives one PIN-finished event.
    void startPinInputWithWorkingKey(const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType,
                                     const std::string& acctSymbol, std::int32_t inputMaxLen,
                                     std::optional<Bytes> pinPadding, bool isEnterEnabled,
                                     std::optional<std::string> displayContent, std::int32_t timeout,
                                     const ListenerPtr& inputListener);
    // The same, waiting for the end: the PIN-finished event, never none.
    std::shared_ptr<NVPinInputFinishedEvent> startPinInputWithWorkingKey(
        const NVWorkingKey& wk, std::int32_t pinManageType, std::int32_t acctInputType, const std::string& acctSymbol,
        std::int32_t inputMaxLen, std::optional<Bytes> pinPadding, bool isEnterEnabled,
        std::optional<std::string> displayContent, std::int32_t timeout);
    // The reader encrypts `pin` (digits as bytes); the caller's buffer is zeroed once the command
    // holds it, and the command's copy when the command goes. The block and key serial number, or
    // none.
    std::shared_ptr<NVPinEncryptResult> startPinInputWithoutKeyboard(const NVWorkingKey& wk, std::int32_t pinManageType,
                                                                     std::int32_t acctInputType,
                                                                     const std::string& acctSymbol,
                                                                     std::int32_t inputMaxLen,
                                                                     std::optional<Bytes> pinPadding, Bytes& pin);
    // Stops the entry that runs (the reader hears a cancel and reset); nothing when none runs.
    void cancelPinInput();

    // The reader's ciphertext or plaintext, or none (no answer, or the reader refused).
    std::optional<Bytes> encryptWithWorkingKey(const NVWorkingKey& wk, std::int32_t encryptType, Bytes input,
                                               std::optional<Bytes> cbcInit);
    std::optional<Bytes> decryptWithWorkingKey(const NVWorkingKey& wk, std::int32_t decryptType, Bytes input,
                                               std::optional<Bytes> cbcInit);
    // A MAC in one command (at most 1,024 bytes); none when no answer came.
    std::optional<Bytes> calcMac(const NVWorkingKey& wk, const Bytes& input);
    std::optional<Bytes> calcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t macAlgorithm);
    std::optional<Bytes> calcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t macAlgorithm,
                                 std::int32_t pinManageType);
    // The MAC with the key serial number; none when no answer came.
    std::shared_ptr<NVMacResult> calcMacWithKsn(const NVWorkingKey& wk, const Bytes& input, std::int32_t macAlgorithm,
                                                std::int32_t pinManageType);
    // Long data in blocks of 512 bytes (flags 01 for all but the last, 02 for the last; one
    // command with 03 for 512 bytes or fewer); none when a block gets no answer.
    std::shared_ptr<NVMacResult> calcMacWithBigData(const NVWorkingKey& wk, const Bytes& input,
                                                    std::int32_t macAlgorithm, std::int32_t pinManageType);

    // Key loads: the reader's check value, or none when the reader refused or did not answer
    // (then `error`, when given, gets -103 with the answer code in its text).
    std::optional<Bytes> loadWorkingKeyWithWorkingKeyType(std::int32_t type, std::int32_t mainKeyIndex,
                                                          std::int32_t workingKeyIndex, Bytes data, ErrorPtr* error);
    std::optional<Bytes> loadWorkingKeyWithWorkingKeyType(std::int32_t type, std::int32_t mainKeyIndex,
                                                          std::int32_t workingKeyIndex, Bytes data, Bytes checkValue,
                                                          ErrorPtr* error);
    void loadMasterKeyWithKEKKeyIndex(std::int32_t kekKeyIndex, std::int32_t masterKeyIndex, Bytes data,
                                      ErrorPtr* error);
    std::optional<Bytes> loadMainKeyWithKeyUsingType(std::int32_t type, std::int32_t mainIndex, Bytes data,
                                                     ErrorPtr* error);
    std::optional<Bytes> loadMainKeyWithKeyUsingType(std::int32_t type, std::int32_t mainIndex,
                                                     std::int32_t transportKeyIndex, Bytes data, ErrorPtr* error);
    std::optional<Bytes> loadMainKeyWithKeyUsingType(std::int32_t type, std::int32_t mainIndex,
                                                     std::int32_t transportKeyIndex, Bytes data, Bytes checkValue,
                                                     ErrorPtr* error);

    // The keypad entry last started, or none.
    std::shared_ptr<NVCmdStartStandardPinInput> lastCmd() const;
    void setLastCmd(std::shared_ptr<NVCmdStartStandardPinInput> command);
    // Drops `command` as the last entry when it still is (its entry has ended).
    void forgetEntry(const std::shared_ptr<NVCmdStartStandardPinInput>& command);

  private:
    std::shared_ptr<NVCmdStartStandardPinInput> pinCommand(const NVWorkingKey& wk, std::int32_t pinManageType,
                                                           std::int32_t acctInputType, const std::string& acctSymbol,
                                                           std::int32_t inputMaxLen, std::optional<Bytes> pinPadding,
                                                           bool isEnterEnabled,
                                                           std::optional<std::string> displayContent,
                                                           std::int32_t timeout);
    std::shared_ptr<NVCmdCalcMacResponse> macCommand(const NVWorkingKey& wk, const Bytes& input,
                                                     std::int32_t macAlgorithm, std::int32_t pinManageType,
                                                     std::uint8_t blockFlag);

    // Shared with the entries' event makers, which forget an entry once it has ended.
    std::shared_ptr<RunningInput<NVCmdStartStandardPinInput>> running_ =
        std::make_shared<RunningInput<NVCmdStartStandardPinInput>>();
};

}  // namespace mx
