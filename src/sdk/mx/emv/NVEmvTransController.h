// The EMV transaction controller protocol: one reader-driven contact or contactless transaction,
// started with an amount, handed to its listener at the online request, and finished with the
// issuer's answer (second issuance) or cancelled.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/text/Decimal.h"
#include "sdk/mx/emv/EmvTransactionPackages.h"
#include "sdk/mx/emv/NVEmvCardInfo.h"
#include "sdk/mx/emv/NVEmvTransInfo.h"

namespace mx {

class NVEmvTransController {
  public:
    using Decimal = platform::text::Decimal;

    virtual ~NVEmvTransController() = default;

    virtual void startEmvWithProcessingCode(std::int32_t processingCode, std::int32_t innerProcessingCode,
                                            const Decimal& amount, bool forceOnline) = 0;
    virtual void startEmvWithAmount(const Decimal& amount, const std::optional<Decimal>& cashback,
                                    bool forceOnline) = 0;
    virtual std::shared_ptr<NVEmvTransInfo> transferInfoWithTags(const std::vector<std::int32_t>& tags) = 0;
    virtual std::optional<NVEmvCardInfo> cardInfoWithTags(const std::vector<std::int32_t>& tags) = 0;
    virtual void selectApplicationWithAid(const std::any& aid) = 0;
    virtual void sendPinInputResult(const std::any& result) = 0;
    virtual void transferConfirm(bool confirmed) = 0;
    virtual std::shared_ptr<NVEmvTransInfo> secondIssuance(const NVSecondIssuanceRequest& request) = 0;
    virtual void cancelEmv() = 0;
};

}  // namespace mx
