/*
 * Implements the swiper operations as one reader command each through `invoke`. Typed answers are
 * read back with a dynamic cast. Plain and encrypted reads map the answer to an `NVSwipeResult`
 * the same way: a non-zero result type gives a result holding only that type, otherwise the tracks
 * and account data. The `readEncrypt` overloads only reorder or default their arguments and
 * forward to the padded encrypted read.
 */
#include "sdk/mx/device/NVMXSwiper.h"

#include "sdk/mx/device/EncryptedReadCommands.h"
#include "sdk/mx/device/SwiperCommands.h"
#include "sdk/mx/device/TrackEncryption.h"

namespace mx {

namespace {

// Read mode 2 of the open command (sent as 3).
constexpr std::int32_t kOpenReadMode = 2;

}  // namespace

bool NVMXSwiper::checkOpenSwiperWithTimeout(std::int32_t timeout) {
    // The factory gives null for a timeout outside its accepted range, and the method then returns
    // false without sending.
    auto command = NVCmdOpenSwiper::initWithReadModel(kOpenReadMode, timeout);
    if (!command) return false;
    ResponsePtr answer = invoke(command);
    // Both a typed answer and its success flag are required; a missing answer counts as failure.
    return answer && answer->isSuccess();
}

// The answer is ignored, so a failed close is not reported.
void NVMXSwiper::closeSwiper() { (void)invoke(std::make_shared<NVCmdCloseSwiper>()); }

std::shared_ptr<NVSwipeResult> NVMXSwiper::readPlainResultWithReadModel(std::uint32_t readModel) {
    // Wraps the single mode in a one-element list so both plain reads share one path.
    return readPlainResultWithReadModels({static_cast<std::int32_t>(readModel)});
}

std::shared_ptr<NVSwipeResult> NVMXSwiper::readPlainResultWithReadModels(const std::vector<std::int32_t>& readModels) {
    auto answer = std::dynamic_pointer_cast<NVCmdReadPlainResultResponse>(
        invoke(std::make_shared<NVCmdReadPlainResult>(readModels), kPlainReadTimeoutSeconds));
    if (!answer) return nullptr;
    // For example, a reader result type of 3 yields a result carrying only 3 and no track data.
    if (answer->rsltType != 0) return std::make_shared<NVSwipeResult>(answer->rsltType);
    return std::make_shared<NVSwipeResult>(answer->accountInfo(), answer->readModels(), answer->firstTrackData,
                                           answer->secondTrackData, answer->thirdTrackData);
}

std::shared_ptr<NVSwipeResult> NVMXSwiper::readPKIResultWithReadModel(std::int32_t readModel, const std::string& flowId,
                                                                      const std::optional<Bytes>& random) {
    (void)invoke(
        std::make_shared<NVCmdSymmetricEncryptSwiper>(std::vector<std::int32_t>{readModel}, random, flowId, "RSA"));
    return nullptr;
}

std::shared_ptr<NVSwipeResult> NVMXSwiper::readSimposResultWithReadModel(const std::vector<std::int32_t>& readModels,
                                                                         const NVWorkingKey& wk,
                                                                         const std::optional<Bytes>& seed,
                                                                         const std::optional<std::string>& flowId,
                                                                         std::string_view encryptAlgorithm) {
    auto answer = std::dynamic_pointer_cast<NVCmdReadSimposResultResponse>(
        invoke(std::make_shared<NVCmdReadSimposResult>(readModels, wk, seed, flowId, encryptAlgorithm)));
    // This overload returns none when no answer came, unlike the padded overload below.
    if (!answer) return nullptr;
    if (answer->rsltType != 0) return std::make_shared<NVSwipeResult>(answer->rsltType);
    return std::make_shared<NVSwipeResult>(answer->accountInfo(), answer->readModels(), answer->firstTrackData,
                                           answer->secondTrackData, answer->thirdTrackData);
}

std::shared_ptr<NVSwipeResult> NVMXSwiper::readSimposResultWithReadModel(
    const std::vector<std::int32_t>& readModels, std::int32_t trackSecurityPaddingType, const NVWorkingKey& wk,
    const std::optional<Bytes>& seed, const std::optional<std::string>& flowId, std::string_view encryptAlgorithm) {
    auto answer =
        std::dynamic_pointer_cast<NVCmdReadSimposResultResponse>(invoke(std::make_shared<NVCmdReadSimposResult>(
            readModels, trackSecurityPaddingType, wk, seed, flowId, encryptAlgorithm)));
    // A missing answer becomes a failed-result object, so callers of this overload always get a
    // non-null result.
    if (!answer) return std::make_shared<NVSwipeResult>(kSwipeResultFailed);
    if (answer->rsltType != 0) return std::make_shared<NVSwipeResult>(answer->rsltType);
    // The sixth argument is left empty. The remaining fields are filled only by this padded read.
    return std::make_shared<NVSwipeResult>(answer->accountInfo(), answer->readModels(), answer->firstTrackData,
                                           answer->secondTrackData, answer->thirdTrackData, std::nullopt,
                                           answer->validDate, answer->serviceCode, answer->ksn, answer->extInfo);
}

std::shared_ptr<NVSwipeResult> NVMXSwiper::readEncryptResultWithReadModel(
    const std::vector<std::int32_t>& readModels, std::int32_t securePaddingType, const NVWorkingKey& wk,
    std::string_view encryptAlgorithm, const std::optional<Bytes>& seed, const std::optional<std::string>& flowId) {
    // The parameter order differs from the target's: the algorithm comes before seed and flowId
    // here, so it is moved to the end.
    return readSimposResultWithReadModel(readModels, securePaddingType, wk, seed, flowId, encryptAlgorithm);
}

std::shared_ptr<NVSwipeResult> NVMXSwiper::readEncryptResultWithReadModel(const std::vector<std::int32_t>& readModels,
                                                                          const NVWorkingKey& wk,
                                                                          std::string_view encryptAlgorithm) {
    // Uses no padding and sends neither a seed nor a flow id.
    return readSimposResultWithReadModel(readModels, DATA_WITHOUT_PADDING, wk, std::nullopt, std::nullopt,
                                         encryptAlgorithm);
}

}  // namespace mx
