// The result of a card read: a result type (0 when the read produced card data) and the card
// data the reader gave (tracks as the reader encrypted them, expiry, service code, key serial
// number, extra data). The one-shot read's result adds the reader kinds that took the card and
// the account number. Results do not change once made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/device/NVAccount.h"
#include "sdk/mx/model/Bytes.h"

namespace mx {

// Result types of the one-shot read.
inline constexpr std::int32_t kSwipeResultData = 0;
inline constexpr std::int32_t kSwipeResultTimeout = 6;
inline constexpr std::int32_t kSwipeResultFailed = 7;

class NVSwipeResult {
  public:
    // Only a result type; no card data.
    explicit NVSwipeResult(std::int32_t rsltType) : rsltType_(rsltType) {}
    // Card data (result type 0).
    NVSwipeResult(std::optional<NVAccount> account, std::optional<std::vector<std::int32_t>> readModels,
                  std::optional<Bytes> firstTrackData, std::optional<Bytes> secondTrackData,
                  std::optional<Bytes> thirdTrackData, std::optional<Bytes> trackDatas = std::nullopt,
                  std::optional<std::string> validDate = std::nullopt,
                  std::optional<std::string> serviceCode = std::nullopt, std::optional<Bytes> ksn = std::nullopt,
                  std::optional<Bytes> extInfo = std::nullopt);
    virtual ~NVSwipeResult() = default;

    std::int32_t rsltType() const { return rsltType_; }
    const std::optional<NVAccount>& account() const { return account_; }
    const std::optional<std::vector<std::int32_t>>& readModels() const { return readModels_; }
    const std::optional<Bytes>& firstTrackData() const { return firstTrackData_; }
    const std::optional<Bytes>& secondTrackData() const { return secondTrackData_; }
    const std::optional<Bytes>& thirdTrackData() const { return thirdTrackData_; }
    const std::optional<Bytes>& trackDatas() const { return trackDatas_; }
    const std::optional<std::string>& validDate() const { return validDate_; }
    const std::optional<std::string>& serviceCode() const { return serviceCode_; }
    const std::optional<Bytes>& ksn() const { return ksn_; }
    const std::optional<Bytes>& extInfo() const { return extInfo_; }

    // One line for logs: "swipRslt(rsltType:0,acct:******1234,readModels:2|4|,firstTrackData:
    // <track redacted, 0 bytes>,…)". The account number keeps only its last four digits and the
    // tracks show only their length.
    virtual std::string description() const;

  private:
    std::int32_t rsltType_ = 0;
    std::optional<NVAccount> account_;
    std::optional<std::vector<std::int32_t>> readModels_;
    std::optional<Bytes> firstTrackData_;
    std::optional<Bytes> secondTrackData_;
    std::optional<Bytes> thirdTrackData_;
    std::optional<Bytes> trackDatas_;
    std::optional<std::string> validDate_;
    std::optional<std::string> serviceCode_;
    std::optional<Bytes> ksn_;
    std::optional<Bytes> extInfo_;
};

class NVMX11SwipeResult : public NVSwipeResult {
  public:
    using NVSwipeResult::NVSwipeResult;

    // The reader kinds that took the card, in the order 4, 5, 6.
    const std::vector<std::int32_t>& moduleTypes() const { return moduleTypes_; }
    void setModuleTypes(std::vector<std::int32_t> types) { moduleTypes_ = std::move(types); }
    // The account number as the reader gave it (masked digits as "*").
    const std::optional<std::string>& acctId() const { return acctId_; }
    void setAcctId(std::optional<std::string> acctId) { acctId_ = std::move(acctId); }

    // The base line with the reader kinds and the masked account number added.
    std::string description() const override;

  private:
    std::vector<std::int32_t> moduleTypes_;
    std::optional<std::string> acctId_;
};

}  // namespace mx
