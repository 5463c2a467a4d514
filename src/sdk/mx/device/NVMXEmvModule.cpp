/*
 * Wraps each EMV command of the module's device in a blocking call. Parameter downloads reduce to
 * yes or no, the kernel step and second issuance turn their answers into transaction data, and the
 * data queries fetch tags by number. Packages that cannot be built stop before anything is sent
 * and pass the packing error out through the optional error pointer. Answers lacking an execute
 * result become an error that is also pushed onto the shared error stack. The online-PIN settings
 * are the only state, held behind mutex_, and controllers are built fresh on the owning device for
 * each request.
 */
#include "sdk/mx/device/NVMXEmvModule.h"

#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sdk/mx/emv/NVEmvTagDictionary.h"
#include "sdk/mx/emv/NVEmvTransferError.h"
#include "sdk/mx/emv/NVGetAcctInfoListener.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

namespace {

// Whether the package was built. On failure the packing error goes to error when a pointer is
// given.
template <class C>
bool packed(const Result<std::shared_ptr<C>>& command, ErrorPtr* error) {
    if (command.ok()) return true;
    if (error) *error = command.error();
    return false;
}

// An answer without a readable execute result says nothing about the card: it fails the run
// rather than counting as result 0.
ErrorPtr noExecuteResult(const char* code) {
    // The command code names which answer lacked the result, e.g. 1C05 for a kernel step; the same
    // text goes to the stack and into the returned error.
    const std::string text = std::string("EmvTransferException:no execute result in the ") + code + " answer!";
    NVExceptionErrorStack::sharedInstance().pushReason(text);
    return NVEmvTransferError::errorWithReason(text);
}

std::vector<std::int32_t> followedBy(std::vector<std::int32_t> tags,
                                     const std::optional<std::vector<std::int32_t>>& more) {
    // An absent list adds nothing. tags is a copy, so the caller's list is untouched, and
    // duplicates are kept.
    if (more) tags.insert(tags.end(), more->begin(), more->end());
    return tags;
}

}  // namespace

bool NVMXEmvModule::download(const CommandPtr& command) {
    // No answer at all counts as no, as does an answer that is not success.
    ResponsePtr answer = invoke(command);
    return answer && answer->isSuccess();
}

bool NVMXEmvModule::clearAllCAPublicKey(const Bytes& rid, ErrorPtr* error) {
    auto command = NVCmdCAPublicKeySetting::removeAllCmd(rid);
    // && stops before download when packing failed, so value() is only read from a built command.
    return packed(command, error) && download(command.value());
}

bool NVMXEmvModule::deleteCAPublicKey(const Bytes& rid, std::int32_t index, ErrorPtr* error) {
    auto command = NVCmdCAPublicKeySetting::delAPublicKeyCmd(rid, index);
    return packed(command, error) && download(command.value());
}

bool NVMXEmvModule::addCAPublicKey(NVCAPublicKey key, const Bytes& rid, ErrorPtr* error) {
    auto command = NVCmdCAPublicKeySetting::addAPublicKeyCmd(rid, key);
    return packed(command, error) && download(command.value());
}

bool NVMXEmvModule::addCAPublicKeyData(Bytes packedKey) {
    // Pre-packed bytes go out as given, with no check here; only the reader's answer decides the
    // result.
    return download(NVCmdCAPublicKeySetting::addAPublicKeyCmdData(std::move(packedKey)));
}

bool NVMXEmvModule::clearAllAID() { return download(NVCmdAIDSetting::removeAllCmd()); }

bool NVMXEmvModule::addAID(const NVAIDConfig& config, ErrorPtr* error) {
    auto command = NVCmdAIDSetting::addAIDCmd(config);
    return packed(command, error) && download(command.value());
}

bool NVMXEmvModule::addAIDData(Bytes packedAid) {
    return download(NVCmdAIDSetting::addAIDCmdData(std::move(packedAid)));
}

bool NVMXEmvModule::deleteAID(const Bytes& aid, ErrorPtr* error) {
    auto command = NVCmdAIDSetting::removeAIDCmd(aid);
    return packed(command, error) && download(command.value());
}

bool NVMXEmvModule::setTrmnlParams(const NVTerminalConfig& config, ErrorPtr* error) {
    auto command = NVCmdTerminalConfigSetting::initWithConfig(config);
    return packed(command, error) && download(command.value());
}

const NVEmvTag* NVMXEmvModule::systemSupportTagRef(std::int32_t tag) const {
    return NVEmvTagDictionary::shared().find(tag);
}

void NVMXEmvModule::setOnlinePinConfig(std::shared_ptr<const NVOnlinePinConfig> config) {
    std::lock_guard lock(mutex_);
    // Replaced whole under the lock. A pointer already handed out keeps its old settings alive
    // after a replace.
    onlinePinConfig_ = std::move(config);
}

std::shared_ptr<const NVOnlinePinConfig> NVMXEmvModule::onlinePinConfig() const {
    std::lock_guard lock(mutex_);
    return onlinePinConfig_;
}

std::shared_ptr<NVSimpleEmvTransController> NVMXEmvModule::emvTransControllerWithListener(
    std::shared_ptr<NVEmvControllerListener> listener) {
    // Each call makes a new controller with the payment steps; nothing ties it to this module
    // after the return.
    return NVSimpleEmvTransController::initWithDevice(owner(), std::move(listener),
                                                      NVSimpleEmvTransController::defaultTransSteps());
}

// The tag list is unnamed and ignored; the query steps decide what is read.
std::optional<NVEmvCardInfo> NVMXEmvModule::accountInfoWithTags(const std::vector<std::int32_t>&) {
    auto listener = std::make_shared<NVGetAcctInfoListener>();
    auto controller =
        NVSimpleEmvTransController::initWithDevice(owner(), listener, NVSimpleEmvTransController::defaultQuerySteps());
    // Amount zero rounded to two decimal places, i.e. 0.00; the outcome is collected through the
    // listener below.
    controller->startEmvWithAmount(platform::text::Decimal::fromInt(0).rounded(2), std::nullopt, false);
    // Blocks the caller until the listener holds the end of the run.
    listener->waitForRslt();
    // A success without card info falls through to the failure path below.
    if (listener->isSuccess()) {
        if (auto info = listener->cardInfo()) return info;
    }
    const ErrorPtr err = listener->err();
    // The error's domain is appended, or (null) when the listener holds no error.
    NVExceptionErrorStack::sharedInstance().pushReason("EmvTransferException:failed to get acct info!" +
                                                       (err ? err->domain() : std::string("(null)")));
    return std::nullopt;
}

std::shared_ptr<NVEmvTransInfo> NVMXEmvModule::doEmvStep0(const NVEmvTransContext& context, ErrorPtr* error) {
    // A null info makes the step build new transaction data from the answer.
    return doEmvStep0(context, nullptr, error);
}

std::shared_ptr<NVEmvTransInfo> NVMXEmvModule::doEmvStep0(const NVEmvTransContext& context,
                                                          std::shared_ptr<NVEmvTransInfo> info, ErrorPtr* error,
                                                          std::function<bool()> sendWhile) {
    // A missing or dead device returns before packing, leaving error untouched.
    if (!owner() || !owner()->isAlive()) return nullptr;
    auto command = NVCmdExecuteStandardProcess::initWithContext(context);
    if (!command) {
        if (error) *error = command.error();
        return nullptr;
    }
    // Set before invoke so the check applies to the write itself.
    command.value()->sendWhile = std::move(sendWhile);
    auto answer = std::dynamic_pointer_cast<NVCmdExecuteStandardProcessResponse>(
        invoke(command.value(), kStepTimeoutSeconds, error));
    if (!answer) return nullptr;
    // An answer that arrived but lacks the result still sets error and returns none.
    if (!answer->executeResult()) {
        if (error) *error = noExecuteResult("1C05");
        return nullptr;
    }
    // Without info a new object is made from the answer. With one, the answer is merged into the
    // caller's object and that same pointer returned.
    if (!info) return std::make_shared<NVEmvTransInfo>(answer->transInfo());
    answer->transInfoWithContent(*info);
    return info;
}

std::shared_ptr<NVEmvTransInfo> NVMXEmvModule::doSecondIssurance0WithRequest(const NVSecondIssuanceRequest& request,
                                                                             std::shared_ptr<NVEmvTransInfo> info,
                                                                             ErrorPtr* error,
                                                                             std::function<bool()> sendWhile) {
    auto command = NVCmdSecondaryAuthorization::initWithRequest(request);
    if (!command) {
        if (error) *error = command.error();
        return nullptr;
    }
    command.value()->sendWhile = std::move(sendWhile);
    // Unlike the step, this uses invoke's default wait and does not check the device first.
    auto answer = std::dynamic_pointer_cast<NVCmdSecondaryAuthorizationResponse>(invoke(command.value()));
    if (!answer) return nullptr;
    if (!answer->executeResult()) {
        if (error) *error = noExecuteResult("1C06");
        return nullptr;
    }
    if (!info) return std::make_shared<NVEmvTransInfo>(answer->secondIssuanceRslt());
    answer->secondIssuanceRsltWithContent(*info);
    return info;
}

void NVMXEmvModule::doEmvFinish0(bool success) {
    // Only the end state derived from success goes into the command.
    auto command = std::make_shared<NVCmdEmvProcessEnd>(NVCmdEmvProcessEnd::initWithState(success));
    (void)invoke(command);  // the answer says nothing the caller uses
}

std::shared_ptr<NVEmvTransInfo> NVMXEmvModule::transInfoWithTags(const std::vector<std::int32_t>& tags) {
    // The caller's tags come first, then every tag tied to the transaction data, so one request
    // covers both.
    auto all = followedBy(tags, NVAbstractEmvPackage::relativeTagsWithEmvPackageClass<NVEmvTransInfo>());
    auto answer = std::dynamic_pointer_cast<NVCmdGetTransDataResponse>(
        invoke(std::make_shared<NVCmdGetTransData>(tagsToBytes(all))));
    // No answer, or one of another type, gives null.
    if (!answer) return nullptr;
    return std::make_shared<NVEmvTransInfo>(answer->transInfo());
}

std::optional<NVEmvCardInfo> NVMXEmvModule::cardInfoWithTags(const std::vector<std::int32_t>& tags) {
    auto all = followedBy(tags, NVAbstractEmvPackage::relativeTagsWithEmvPackageClass<NVEmvCardInfo>());
    auto answer = std::dynamic_pointer_cast<NVCmdGetTransDataResponse>(
        invoke(std::make_shared<NVCmdGetTransData>(tagsToBytes(all))));
    if (!answer) return std::nullopt;
    return answer->cardInfo();
}

Bytes NVMXEmvModule::tagsToBytes(const std::vector<std::int32_t>& tags) {
    Bytes out;
    // For example, 0x9F02 fits in two bytes, giving 9F 02, and 0x5A gives 5A. A negative tag
    // becomes a large unsigned value and takes four bytes, e.g. -1 gives FF FF FF FF.
    for (std::int32_t tag : tags) {
        const auto v = static_cast<std::uint32_t>(tag);
        // Tag 0 still takes one byte, 00.
        const int count = v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFF ? 3 : 4;
        // Highest byte first, with no length or separator between tags.
        for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
}

}  // namespace mx
