// The packages the host sends during a reader-driven transaction: the context of a step (1C05)
// and the issuer's answer for second issuance (1C06).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/mx/emv/NVAbstractEmvPackage.h"

namespace mx {

class NVEmvTransContext : public EmvPackage<NVEmvTransContext> {
  public:
    static constexpr const char* kClassName = "NVEmvTransContext";
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(amountAuthorisedNumeric, 0x9F02), MX_EMV_TAG(amountOtherNumeric, 0x9F03),
                           MX_EMV_TAG(transactionType, 0x9C), MX_EMV_TAG(innerTransactionType, 0xDF7C),
                           MX_EMV_TAG(mediaType, 0xDF70), MX_EMV_TAG(pbocTransStep, 0xDF71),
                           MX_EMV_TAG(forceOnline, 0xDF72), MX_EMV_TAG(acctSelectedIndicator, 0xDF73),
                           MX_EMV_TAG(onlinePinParams, 0xDF74), MX_EMV_TAG(tagsRequired, 0xDF35));
    }

    std::optional<std::string> amountAuthorisedNumeric;  // fen as decimal digits
    std::optional<std::string> amountOtherNumeric;       // cashback in fen
    std::int32_t transactionType = 0;
    std::int32_t innerTransactionType = 0;
    std::int32_t mediaType = 0;      // 0 contact IC card, 1 contactless
    std::int32_t pbocTransStep = 0;  // where the reader stops: 0, 1, 4 or 6
    std::int32_t forceOnline = 0;
    std::int32_t acctSelectedIndicator = 0;
    std::optional<Bytes> onlinePinParams;
    std::optional<Bytes> tagsRequired;  // the wanted tags' bytes, concatenated
};

class NVSecondIssuanceRequest : public EmvPackage<NVSecondIssuanceRequest> {
  public:
    static constexpr const char* kClassName = "NVSecondIssuanceRequest";
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(authorisationResponseCode, 0x8A), MX_EMV_TAG(issuerScriptTemplate1, 0x71),
                           MX_EMV_TAG(issuerScriptTemplate2, 0x72), MX_EMV_TAG(issuerAuthenticationData, 0x91));
    }
    // Packed in this order.
    static constexpr auto emvTagFields() {
        return std::array<std::string_view, 4>{"authorisationResponseCode", "issuerScriptTemplate1",
                                               "issuerScriptTemplate2", "issuerAuthenticationData"};
    }

    std::optional<std::string> authorisationResponseCode;
    std::optional<Bytes> issuerScriptTemplate1;
    std::optional<Bytes> issuerScriptTemplate2;
    std::optional<Bytes> issuerAuthenticationData;
};

}  // namespace mx
