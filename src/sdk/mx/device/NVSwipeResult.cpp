/*
 * Builds the one-line log text of a card-read result and holds the card-data constructor. The base
 * description writes the result type, account, read models and three tracks, and the one-shot
 * result's override appends its reader kinds and account number to that line. Both send account
 * numbers through maskedNumber and tracks through trackText.
 */
#include "sdk/mx/device/NVSwipeResult.h"

#include "platform/log/Redact.h"

namespace mx {

namespace {

// An absent number prints as "(null)"; a present one, even empty, goes to the platform masker.
std::string maskedNumber(const std::optional<std::string>& number) {
    return number ? platform::log::maskCardNumber(*number) : "(null)";
}

std::string trackText(const std::optional<Bytes>& track) {
    if (!track) return "(null)";
    // Tracks are only ever shown redacted at track sensitivity, never as raw bytes.
    return platform::log::redact(ByteView(*track), platform::log::Sensitivity::track);
}

}  // namespace

NVSwipeResult::NVSwipeResult(std::optional<NVAccount> account, std::optional<std::vector<std::int32_t>> readModels,
                             std::optional<Bytes> firstTrackData, std::optional<Bytes> secondTrackData,
                             std::optional<Bytes> thirdTrackData, std::optional<Bytes> trackDatas,
                             std::optional<std::string> validDate, std::optional<std::string> serviceCode,
                             std::optional<Bytes> ksn, std::optional<Bytes> extInfo)
    : rsltType_(kSwipeResultData),
      account_(std::move(account)),
      readModels_(std::move(readModels)),
      firstTrackData_(std::move(firstTrackData)),
      secondTrackData_(std::move(secondTrackData)),
      thirdTrackData_(std::move(thirdTrackData)),
      trackDatas_(std::move(trackDatas)),
      validDate_(std::move(validDate)),
      serviceCode_(std::move(serviceCode)),
      ksn_(std::move(ksn)),
      extInfo_(std::move(extInfo)) {}

std::string NVSwipeResult::description() const {
    std::string out = "swipRslt(rsltType:" + std::to_string(rsltType_) + ",";
    // An absent account and an account without acctId both print "(null)".
    out += "acct:" + maskedNumber(account_ ? account_->acctId : std::nullopt) + ",";
    out += "readModels:";
    if (readModels_) {
        // Each model is followed by "|", so models 2 and 4 give "2|4|"; absent and empty lists
        // both leave the field blank.
        for (std::int32_t m : *readModels_) out += std::to_string(m) + "|";
    }
    out += ",firstTrackData:" + trackText(firstTrackData_) + ",";
    out += "secondTrackData:" + trackText(secondTrackData_) + ",";
    // trackDatas, validDate, serviceCode, ksn and extInfo stay out of the log line.
    out += "thirdTrackData:" + trackText(thirdTrackData_) + ")";
    return out;
}

std::string NVMX11SwipeResult::description() const {
    std::string out = NVSwipeResult::description();
    out += " moduleTypes:";
    for (std::int32_t t : moduleTypes_) out += std::to_string(t) + "|";
    // Added after the base line's closing parenthesis; an empty moduleTypes_ leaves "moduleTypes:"
    // blank.
    out += ",acctId:" + maskedNumber(acctId_);
    return out;
}

}  // namespace mx
