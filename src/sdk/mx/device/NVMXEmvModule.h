// The EMV module (type 9): downloads the reader's EMV parameters, runs the reader's EMV kernel to
// a step of a transaction (1C05), hands the issuer's answer to the card (1C06), ends the EMV
// process (1C07), reads transaction and card data (1C04), keeps the online-PIN settings every
// transaction context of its device carries, and makes the transaction controllers.
//
// Every operation runs on the caller's thread and blocks it for the command's wait.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/NVOnlinePinConfig.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/emv/NVEmvControllerListener.h"
#include "sdk/mx/emv/NVEmvTag.h"

namespace mx {

class NVSimpleEmvTransController;

class NVMXEmvModule : public NVAbstractModule {
  public:
    // The wait of a run to a step.
    static constexpr int kStepTimeoutSeconds = 30;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleEmv; }

    // Parameter downloads: yes exactly when the reader answered with success. A package that
    // cannot be packed sends nothing and answers no (`error`, when given, says why).
    bool clearAllCAPublicKey(const Bytes& rid, ErrorPtr* error = nullptr);
    bool deleteCAPublicKey(const Bytes& rid, std::int32_t index, ErrorPtr* error = nullptr);
    bool addCAPublicKey(NVCAPublicKey key, const Bytes& rid, ErrorPtr* error = nullptr);
    bool addCAPublicKeyData(Bytes packed);
    bool clearAllAID();
    bool addAID(const NVAIDConfig& config, ErrorPtr* error = nullptr);
    bool addAIDData(Bytes packed);
    bool deleteAID(const Bytes& aid, ErrorPtr* error = nullptr);
    bool setTrmnlParams(const NVTerminalConfig& config, ErrorPtr* error = nullptr);

    // The dictionary's entry for a tag, or none.
    const NVEmvTag* systemSupportTagRef(std::int32_t tag) const;

    // The settings every controller of this device packs into its contexts; none by default.
    void setOnlinePinConfig(std::shared_ptr<const NVOnlinePinConfig> config);
    std::shared_ptr<const NVOnlinePinConfig> onlinePinConfig() const;

    // A payment controller on the module's device (steps 0 and 4); the module keeps no reference.
    std::shared_ptr<NVSimpleEmvTransController> emvTransControllerWithListener(
        std::shared_ptr<NVEmvControllerListener> listener);
    // Runs the query steps (0 and 2) with amount 0.00 and waits for the end: the card's number,
    // reader serial, sequence number and expiry, or none (then "EmvTransferException:failed to
    // get acct info!<error>" is on the error stack). The tags do not enter the request.
    std::optional<NVEmvCardInfo> accountInfoWithTags(const std::vector<std::int32_t>& tags);

    // One run of the kernel to the step the context names (1C05, 30 s): the transaction data of
    // the answer, or none. `error` gets the failure of a failed, timed-out or cancelled command
    // or of a context that cannot be packed; a dead device gives none and leaves it unset.
    std::shared_ptr<NVEmvTransInfo> doEmvStep0(const NVEmvTransContext& context, ErrorPtr* error);
    // The same, filling `info` from the answer. With `sendWhile`, the command goes out only while
    // it answers yes: a transaction ended before the write sends nothing more.
    std::shared_ptr<NVEmvTransInfo> doEmvStep0(const NVEmvTransContext& context, std::shared_ptr<NVEmvTransInfo> info,
                                               ErrorPtr* error, std::function<bool()> sendWhile = {});
    // Second issuance (1C06): the answer's transaction data (merged into `info` when given), or
    // none; `error`, when given, gets why when the request cannot be packed or the answer holds
    // no execute result. A 1C05 answer without one fails the same way. `sendWhile` as for the
    // steps.
    std::shared_ptr<NVEmvTransInfo> doSecondIssurance0WithRequest(const NVSecondIssuanceRequest& request,
                                                                  std::shared_ptr<NVEmvTransInfo> info = nullptr,
                                                                  ErrorPtr* error = nullptr,
                                                                  std::function<bool()> sendWhile = {});
    // The end of the EMV process (1C07): end state 00 for success, 01 otherwise; the answer is
    // not looked at.
    void doEmvFinish0(bool success);
    // Transaction data (1C04) of the tags, followed by all the tags of the transaction data.
    std::shared_ptr<NVEmvTransInfo> transInfoWithTags(const std::vector<std::int32_t>& tags);
    // Card information (1C04) of the tags, followed by the card information's tags.
    std::optional<NVEmvCardInfo> cardInfoWithTags(const std::vector<std::int32_t>& tags);

    // Each tag as its fewest big-endian bytes (1 up to FF, 2 up to FFFF, 3 up to FFFFFF, else
    // 4), concatenated in list order.
    static Bytes tagsToBytes(const std::vector<std::int32_t>& tags);

  private:
    bool download(const CommandPtr& command);

    mutable std::mutex mutex_;
    std::shared_ptr<const NVOnlinePinConfig> onlinePinConfig_;
};

}  // namespace mx
