// The packages of a contactless QPBOC run: its input (amount, transaction types, the tags wanted
// back) and the shape of its result, offered to callers (the SDK reads QPBOC answers as
// transaction information).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/emv/NVAbstractEmvPackage.h"

namespace mx {

// Input of a QPBOC run. Each MX_EMV_TAG below pairs a member with its tag; pack() writes these
// members followed by the package's extra entries, and leaves out members whose tag the dictionary
// does not know.
class NVQpbocInputInfo : public EmvPackage<NVQpbocInputInfo> {
  public:
    static constexpr const char* kClassName = "NVQpbocInputInfo";
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(amountAuthorisedNumeric, 0x9F02), MX_EMV_TAG(transactionType, 0x9C),
                           MX_EMV_TAG(innerTransactionType, 0xDF7C), MX_EMV_TAG(tagsRequired, 0xDF35));
    }

    // Packed by its tag's form in the dictionary; if 9F02 has the n form with a fixed length of 6,
    // "100" becomes 00 00 00 00 01 00.
    std::optional<std::string> amountAuthorisedNumeric;  // fen as decimal digits
    std::int32_t transactionType = 0;
    std::int32_t innerTransactionType = 0;
    // Bytes are copied into the entry as they are; only the dictionary's length rule for DF35
    // still applies.
    std::optional<Bytes> tagsRequired;  // the wanted tags' bytes, concatenated
};

// The result of a QPBOC run as unpack() fills it: members whose tag does not appear, or whose
// entry breaks its length rule, keep the defaults below (0 or empty).
class NVQpbocOutput : public EmvPackage<NVQpbocOutput> {
  public:
    static constexpr const char* kClassName = "NVQpbocOutput";
    static constexpr auto emvTagDefineds() {
        // A tag listed here but missing from the dictionary is dropped by unpack(), even when the
        // bytes carry it.
        return emvTagTable(MX_EMV_TAG(appCryptogram, 0x9F26), MX_EMV_TAG(executeRslt, 0xDF75),
                           MX_EMV_TAG(cryptogramInformationData, 0x9F27), MX_EMV_TAG(issuerApplicationData, 0x9F10),
                           MX_EMV_TAG(unpredictableNumber, 0x9F37), MX_EMV_TAG(appTransactionCounter, 0x9F36),
                           MX_EMV_TAG(terminalVerificationResults, 0x95), MX_EMV_TAG(transactionDate, 0x9A),
                           MX_EMV_TAG(transactionType, 0x9C), MX_EMV_TAG(amountAuthorisedNumeric, 0x9F02),
                           MX_EMV_TAG(transactionCurrencyCode, 0x5F2A), MX_EMV_TAG(applicationInterchangeProfile, 0x82),
                           MX_EMV_TAG(terminalCountryCode, 0x9F1A), MX_EMV_TAG(amountOtherNumeric, 0x9F03),
                           MX_EMV_TAG(additionalTerminalCapabilities, 0x9F33), MX_EMV_TAG(cvmRslt, 0x9F34),
                           MX_EMV_TAG(terminalType, 0x9F35), MX_EMV_TAG(IntegererfaceDeviceSerialNumber, 0x9F1E),
                           MX_EMV_TAG(dedicatedFileName, 0x84), MX_EMV_TAG(appVersionNumberTerminal, 0x9F09),
                           MX_EMV_TAG(transactionSequenceCounter, 0x9F41), MX_EMV_TAG(cardProductIdatification, 0x9F63),
                           MX_EMV_TAG(issuerAuthenticationData, 0x91), MX_EMV_TAG(issuerScriptTemplate1, 0x71),
                           MX_EMV_TAG(issuerScriptTemplate2, 0x72), MX_EMV_TAG(chipSerialNo, 0xDF32),
                           MX_EMV_TAG(sessionKeyData, 0xDF33), MX_EMV_TAG(terminalReadingTime, 0xDF34));
    }

    // A Bytes member takes an entry's value as it is, whatever the tag's form, once the length
    // rule passes.
    std::optional<Bytes> appCryptogram;
    std::int32_t executeRslt = 0;
    std::uint8_t cryptogramInformationData = 0;
    std::optional<Bytes> issuerApplicationData;
    std::optional<Bytes> unpredictableNumber;
    std::int32_t appTransactionCounter = 0;  // the counter's value (9F36 02 00 7B → 123)
    std::optional<Bytes> terminalVerificationResults;
    // A text member gets cn or n values as their digit text, and text values decoded from GB18030.
    std::optional<std::string> transactionDate;
    std::int32_t transactionType = 0;
    std::optional<std::string> amountAuthorisedNumeric;
    std::optional<std::string> transactionCurrencyCode;
    std::optional<Bytes> applicationInterchangeProfile;
    std::optional<std::string> terminalCountryCode;
    std::optional<std::string> amountOtherNumeric;
    std::optional<Bytes> additionalTerminalCapabilities;
    std::optional<Bytes> cvmRslt;
    std::optional<std::string> terminalType;
    std::optional<std::string> IntegererfaceDeviceSerialNumber;
    std::optional<Bytes> dedicatedFileName;
    std::int32_t appVersionNumberTerminal = 0;  // the version's value (9F09 00 30 → 48)
    std::optional<Bytes> transactionSequenceCounter;
    std::optional<Bytes> cardProductIdatification;
    std::optional<Bytes> issuerAuthenticationData;
    std::optional<Bytes> issuerScriptTemplate1;
    std::optional<Bytes> issuerScriptTemplate2;
    std::optional<Bytes> chipSerialNo;
    std::optional<Bytes> sessionKeyData;
    std::optional<std::string> terminalReadingTime;
};

}  // namespace mx
