/*
 * Builds the swiper and track-read commands and decodes the track mask that comes back in their
 * answers. On a bad input, most constructors push a reason onto the shared error stack and still
 * build the command, with the affected field left at its default. The open command's factory is
 * the exception: for a bad time-out it returns none. Each read-model list a caller passes becomes
 * the one-byte track mask through NVSwipeReadModelUtil::toReadModel. The encrypted reads take
 * their algorithm numbers from NVAlgorithmModel's preset table, except the save variant, which
 * makes a fixed two-way choice.
 */
#include "sdk/mx/device/SwiperCommands.h"

#include "sdk/mx/device/EncryptedReadCommands.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// The account mask of the reads that do not take one from the caller.
const Bytes kDefaultAcctMask = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};

// Pushes a bare reason onto the process-wide error stack; the checks below report through it and
// then carry on.
void push(const std::string& text) { NVExceptionErrorStack::sharedInstance().pushReason(text); }

}  // namespace

// The upper bound is the sum 1 + 2 + 4 = 7, so a byte with any bit above bit 2 set is refused
// whole rather than having the extra bits ignored. Tracks come back as their mask values: 5 gives
// [1, 4] and 6 gives [2, 4].
std::optional<std::vector<std::int32_t>> parseTrackMask(std::uint8_t mask) {
    if (mask == 0 || mask > MASK_FIRSTTRACK + MASK_SECONDTRACK + MASK_THIRDTRACK) return std::nullopt;
    std::vector<std::int32_t> tracks;
    for (std::int32_t bit : {MASK_FIRSTTRACK, MASK_SECONDTRACK, MASK_THIRDTRACK}) {
        if (mask & bit) tracks.push_back(bit);
    }
    return tracks;
}

// Only the hash is converted to hexadecimal. The account text goes to NVAccount as it was decoded,
// and an absent hash stays absent.
template <class SelfT>
NVAccount TrackReadAnswer<SelfT>::accountInfo() const {
    std::optional<std::string> hash;
    if (accountHash) hash = NVISOUtils::hexStringWithData(*accountHash);
    return NVAccount(account, hash);
}

// Explicit instantiations: accountInfo is defined only in this file, so every answer type deriving
// from TrackReadAnswer must be listed here or its accountInfo will not link.
template class TrackReadAnswer<NVCmdReadPlainResultResponse>;
template class TrackReadAnswer<NVCmdReadSimposResultResponse>;
template class TrackReadAnswer<NVCmdReadSimposResultAndSaveResponse>;

// The time-out is checked first, and a bad one returns none before anything is built. The read
// mode is never checked; it only decides whether readModel is set. Example: readMode 2 with
// timeout 60 sends readModel 3, while readMode 4 sends readModel 0 and pushes no error.
std::shared_ptr<NVCmdOpenSwiper> NVCmdOpenSwiper::initWithReadModel(std::int32_t readMode, std::int32_t timeout) {
    if (timeout < 1 || timeout > 255) {
        push("not supporte timeout");
        return nullptr;
    }
    auto command = std::make_shared<NVCmdOpenSwiper>();
    if (readMode >= 0 && readMode <= 3) command->readModel = static_cast<std::uint8_t>(readMode + 1);
    command->timeout = timeout;
    return command;
}

// The mask follows toReadModel's rules, so an empty or unrecognised list gives 0 with no error
// pushed.
template <class SelfT, class ResponseT>
TrackMaskCommand<SelfT, ResponseT>::TrackMaskCommand(const std::vector<std::int32_t>& readModels)
    : readModel(NVSwipeReadModelUtil::toReadModel(readModels)) {}

// The constructor is defined only here, so each command built on TrackMaskCommand needs its own
// instantiation line.
template class TrackMaskCommand<NVCmdAuthSwiper, NVCmdAuthSwiperResponse>;
template class TrackMaskCommand<NVCmdReadPlainResult, NVCmdReadPlainResultResponse>;

// --- Encrypted reads

std::optional<std::vector<std::int32_t>> NVCmdReadSimposResultAndSaveResponse::parse(std::uint8_t mask) {
    // Unlike the plain answer's parse, this one also pushes an error with the offending byte in
    // hex before returning none. For example, mask 0x08 is refused and reported.
    auto tracks = parseTrackMask(mask);
    if (!tracks) {
        NVExceptionErrorStack::sharedInstance().push(
            NVExceptionError::errorWithReason("illegal input! " + NVISOUtils::hexStringWithData(Bytes{mask})));
    }
    return tracks;
}

// Delegates with the without-padding type, so this form always sends empty random bytes and
// ignores seed.
NVCmdReadSimposResult::NVCmdReadSimposResult(const std::vector<std::int32_t>& readModels, const NVWorkingKey& wk,
                                             const std::optional<Bytes>& seed, const std::optional<std::string>& flowId,
                                             std::string_view encryptAlgorithm)
    : NVCmdReadSimposResult(readModels, DATA_WITHOUT_PADDING, wk, seed, flowId, encryptAlgorithm) {}

// acctMask here is ten zero bytes, unlike the default mask of the save variant. The algorithm
// comes from NVAlgorithmModel::get. An unknown preset leaves the default-constructed model, so
// encryptAlgorithm, encryptModel and publicKeyIndex all become 0.
NVCmdReadSimposResult::NVCmdReadSimposResult(const std::vector<std::int32_t>& readModels,
                                             std::int32_t trackSecurityPaddingType, const NVWorkingKey& wk,
                                             const std::optional<Bytes>& seed, const std::optional<std::string>& flowId,
                                             std::string_view encryptAlgorithm)
    : readModel(NVSwipeReadModelUtil::toReadModel(readModels)),
      acctMask(Bytes(10, 0x00)),
      keyIndex(wk.index),
      keyPayload(wk.keyPayload()),
      flowId(flowId) {
    // This 255 is always replaced at the end by the mapped model's index, which is 0 when the
    // preset is unknown.
    publicKeyIndex = 255;
    if (trackSecurityPaddingType == DATA_WITH_PADDING) {
        random = seed;
    } else if (trackSecurityPaddingType == DATA_WITHOUT_PADDING) {
        random = Bytes{};
    } else {
        // After this push, random keeps its default.
        push("IllegalArgumentException:NOT SUPPORT THIS TYPE!" + std::to_string(trackSecurityPaddingType));
    }
    auto model = NVAlgorithmModel::get(encryptAlgorithm);
    if (!model) push("IllegalArgumentException:NOT SUPPORT THIS ALGORITHM!" + std::to_string(this->encryptAlgorithm));
    const NVAlgorithmModel mapped = model.value_or(NVAlgorithmModel());
    this->encryptAlgorithm = mapped.encryptAlgorithm;
    // Every model from the preset table is built with algorithm type 0, so encryptModel is 0 for
    // every preset.
    encryptModel = mapped.algorithmType;
    publicKeyIndex = mapped.publicKeyIndex;
}

// Runs all the checks of the padding-type form first, then attaches additionalMsg.
NVCmdReadSimposResult::NVCmdReadSimposResult(const std::vector<std::int32_t>& readModels,
                                             std::int32_t trackSecurityPaddingType, const NVWorkingKey& wk,
                                             const std::optional<Bytes>& seed, const std::optional<std::string>& flowId,
                                             std::string_view encryptAlgorithm,
                                             std::optional<std::string> additionalMsg)
    : NVCmdReadSimposResult(readModels, trackSecurityPaddingType, wk, seed, flowId, encryptAlgorithm) {
    this->additionalMsg = std::move(additionalMsg);
}

// An absent or empty acctMask falls back to the default mask. Unlike NVCmdReadSimposResult, this
// also records paddingType and converts flowId from hex text to bytes. It accepts only the first
// two presets, mapping them to 0 and 1 directly instead of using the preset table, so
// publicKeyIndex stays 255.
NVCmdReadSimposResultAndSave::NVCmdReadSimposResultAndSave(
    const std::vector<std::int32_t>& readModels, const std::optional<Bytes>& acctMask,
    std::int32_t trackSecurityPaddingType, const NVWorkingKey& wk, const std::optional<Bytes>& seed,
    const std::optional<std::string>& flowId, std::string_view encryptAlgorithm, std::optional<Bytes> accountTag,
    std::optional<Bytes> firstTrackTag, std::optional<Bytes> secondTrackTag, std::optional<Bytes> thirdTrackTag)
    : readModel(NVSwipeReadModelUtil::toReadModel(readModels)),
      acctMask(acctMask && !acctMask->empty() ? *acctMask : kDefaultAcctMask),
      keyIndex(wk.index),
      keyPayload(wk.keyPayload()),
      accountTag(std::move(accountTag)),
      firstTrackDataTag(std::move(firstTrackTag)),
      secondTrackDataTag(std::move(secondTrackTag)),
      thirdTrackDataTag(std::move(thirdTrackTag)) {
    if (flowId) this->flowId = NVISOUtils::hexStr2Data(*flowId);
    publicKeyIndex = 255;
    // paddingType is set only for a supported type; any other type keeps the defaults of random
    // and paddingType after the push.
    if (trackSecurityPaddingType == DATA_WITH_PADDING) {
        random = seed;
        paddingType = DATA_WITH_PADDING;
    } else if (trackSecurityPaddingType == DATA_WITHOUT_PADDING) {
        random = Bytes{};
        paddingType = DATA_WITHOUT_PADDING;
    } else {
        push("NOT SUPPORT THIS TYPE! " + std::to_string(trackSecurityPaddingType));
    }
    // Any other preset, even one the table maps, is refused here and leaves encryptAlgorithm at
    // its default.
    if (encryptAlgorithm == NVTrackEncryptAlgorithm_BY_RUVOR_MODEL) {
        this->encryptAlgorithm = 0;
    } else if (encryptAlgorithm == NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL) {
        this->encryptAlgorithm = 1;
    } else {
        push("NOT SUPPORT THIS ALGORITHM! " + std::string(encryptAlgorithm));
    }
}

// Only the two DES texts are handled; any other text pushes nothing and leaves publicKeyIndex,
// encryptModel and random at their defaults. In this code the without-security-padding choice
// sends the seed, and the with-padding choice sends empty random bytes.
NVCmdSymmetricEncryptSwiper::NVCmdSymmetricEncryptSwiper(const std::vector<std::int32_t>& readModels,
                                                         const std::optional<Bytes>& seed,
                                                         const std::optional<std::string>& flowId,
                                                         std::string_view encryptAlgorithm)
    : readModel(NVSwipeReadModelUtil::toReadModel(readModels)), flowId(flowId), acctMask(kDefaultAcctMask) {
    if (encryptAlgorithm == DES_WITHOUT_SECURITY_PADDING) {
        publicKeyIndex = 255;
        encryptModel = DATA_WITHOUT_PADDING;
        random = seed;
    } else if (encryptAlgorithm == DES_WITH_SECURITY_PADDING) {
        publicKeyIndex = 255;
        encryptModel = DATA_WITH_PADDING;
        random = Bytes{};
    }
}

}  // namespace mx
