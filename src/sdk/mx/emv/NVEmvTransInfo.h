// The reader's transaction data, as an EMV package: what the answers of 1C04, 1C05, 1C06 and
// 1C08 unpack into. The members' declaration order is the order of the tags the controller asks
// the reader for. Its texts (externalToString) never show the card number, track or PIN data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/emv/NVAbstractEmvPackage.h"

namespace mx {

// A transaction-data package built on the EmvPackage base, which receives this class as its
// template argument, with every tag value held as an optional member or a plain number.
class NVEmvTransInfo : public EmvPackage<NVEmvTransInfo> {
  public:
    // The class name this package reports under.
    static constexpr const char* kClassName = "NVEmvTransInfo";
    // The tag list runs in the same order as the member declarations below. A new member therefore
    // needs its MX_EMV_TAG at the matching position, or the request order and the member order
    // drift apart.
    static constexpr auto emvTagDefineds() {
        return emvTagTable(
            MX_EMV_TAG(cardNo, 0x5A), MX_EMV_TAG(interface_device_serial_number, 0x9F1E),
            MX_EMV_TAG(cardSequenceNumber, 0x5F34), MX_EMV_TAG(cardExpirationDate, 0x5F24),
            MX_EMV_TAG(appCryptogram, 0x9F26), MX_EMV_TAG(executeRslt, 0xDF75),
            MX_EMV_TAG(cryptogramInformationData, 0x9F27), MX_EMV_TAG(issuerApplicationData, 0x9F10),
            MX_EMV_TAG(unpredictableNumber, 0x9F37), MX_EMV_TAG(appTransactionCounter, 0x9F36),
            MX_EMV_TAG(terminalVerificationResults, 0x95), MX_EMV_TAG(transactionDate, 0x9A),
            MX_EMV_TAG(transactionType, 0x9C), MX_EMV_TAG(amountAuthorisedNumeric, 0x9F02),
            MX_EMV_TAG(transactionCurrencyCode, 0x5F2A), MX_EMV_TAG(applicationInterchangeProfile, 0x82),
            MX_EMV_TAG(terminalCountryCode, 0x9F1A), MX_EMV_TAG(amountOtherNumeric, 0x9F03),
            MX_EMV_TAG(additionalTerminalCapabilities, 0x9F40), MX_EMV_TAG(ecIssuerAuthorizationCode, 0x9F74),
            MX_EMV_TAG(cvmRslt, 0x9F34), MX_EMV_TAG(terminalType, 0x9F35), MX_EMV_TAG(dedicatedFileName, 0x84),
            MX_EMV_TAG(appVersionNumberTerminalData, 0x9F09), MX_EMV_TAG(transactionSequenceCounter, 0x9F41),
            MX_EMV_TAG(issuerAuthenticationData, 0x91), MX_EMV_TAG(issuerScriptTemplate1, 0x71),
            MX_EMV_TAG(issuerScriptTemplate2, 0x72), MX_EMV_TAG(scriptExecuteRslt, 0xDF31),
            MX_EMV_TAG(cardProductIdatification, 0x9F63), MX_EMV_TAG(authorisationResponseCode, 0x8A),
            MX_EMV_TAG(chipSerialNo, 0xDF32), MX_EMV_TAG(sessionKeyData, 0xDF33),
            MX_EMV_TAG(terminalReadingTime, 0xDF34), MX_EMV_TAG(onLinePin, 0xDF36), MX_EMV_TAG(pbocCardFunds, 0x9F79),
            MX_EMV_TAG(qpbocCardFunds, 0x9F5D), MX_EMV_TAG(terminal_capabilities, 0x9F33),
            MX_EMV_TAG(inner_transaction_type, 0xDF7C), MX_EMV_TAG(track_2_eqv_data, 0x57), MX_EMV_TAG(aid_card, 0x4F),
            MX_EMV_TAG(transaction_time, 0x9F21), MX_EMV_TAG(errorcode, 0xDF76),
            MX_EMV_TAG(point_of_service_entry_mode, 0x9F39), MX_EMV_TAG(transaction_status_information, 0x9B),
            MX_EMV_TAG(app_preferred_name, 0x9F12), MX_EMV_TAG(application_label, 0x50),
            MX_EMV_TAG(encrypt_data, 0xDF78));
    }

    // The big-endian value of appVersionNumberTerminalData: 0 when it is absent or empty, -1
    // when it holds more than four bytes (00 30 → 48).
    std::int32_t appVersionNumberTerminal() const;

    // Tag 5A, which the dictionary marks as compressed numeric of any length.
    // NVGetAcctInfoListener copies this field and the next three into an NVEmvCardInfo.
    std::optional<std::string> cardNo;
    std::optional<std::string> interface_device_serial_number;
    std::optional<std::string> cardSequenceNumber;
    std::optional<std::string> cardExpirationDate;
    std::optional<Bytes> appCryptogram;
    // Tag DF75, a single binary byte according to the dictionary. It is a plain integer, so an
    // absent value reads as 0.
    std::int32_t executeRslt = 0;
    // Tag 9F27, which the dictionary fixes at one byte, so it fits a uint8. It is not optional, so
    // a missing tag cannot be told apart from a zero byte.
    std::uint8_t cryptogramInformationData = 0;
    std::optional<Bytes> issuerApplicationData;
    std::optional<Bytes> unpredictableNumber;
    std::optional<Bytes> appTransactionCounter;
    std::optional<Bytes> terminalVerificationResults;
    std::optional<std::string> transactionDate;
    // Tag 9C, one numeric byte in the dictionary. A missing tag leaves it at 0.
    std::int32_t transactionType = 0;
    std::optional<std::string> amountAuthorisedNumeric;
    std::optional<std::string> transactionCurrencyCode;
    std::optional<Bytes> applicationInterchangeProfile;
    std::optional<std::string> terminalCountryCode;
    std::optional<std::string> amountOtherNumeric;
    std::optional<Bytes> additionalTerminalCapabilities;
    std::optional<Bytes> ecIssuerAuthorizationCode;
    std::optional<Bytes> cvmRslt;
    std::optional<std::string> terminalType;
    std::optional<Bytes> dedicatedFileName;
    // Tag 9F09, which the dictionary fixes at two bytes. appVersionNumberTerminal() turns these
    // bytes into an integer.
    std::optional<Bytes> appVersionNumberTerminalData;
    std::optional<Bytes> transactionSequenceCounter;
    std::optional<Bytes> issuerAuthenticationData;
    std::optional<Bytes> issuerScriptTemplate1;
    std::optional<Bytes> issuerScriptTemplate2;
    std::optional<Bytes> scriptExecuteRslt;
    std::optional<Bytes> cardProductIdatification;
    std::optional<std::string> authorisationResponseCode;
    std::optional<Bytes> chipSerialNo;
    std::optional<Bytes> sessionKeyData;
    std::optional<std::string> terminalReadingTime;
    // Tag DF36, eight binary bytes in the dictionary.
    std::optional<Bytes> onLinePin;
    std::optional<std::string> pbocCardFunds;
    std::optional<std::string> qpbocCardFunds;
    std::optional<Bytes> terminal_capabilities;
    std::optional<Bytes> inner_transaction_type;
    // Tag 57, at most 19 bytes according to the dictionary.
    std::optional<Bytes> track_2_eqv_data;
    std::optional<Bytes> aid_card;
    std::optional<std::string> transaction_time;
    std::optional<Bytes> errorcode;
    std::optional<std::string> point_of_service_entry_mode;
    std::optional<Bytes> transaction_status_information;
    std::optional<std::string> app_preferred_name;
    std::optional<std::string> application_label;
    // Tag DF78, up to 1024 bytes according to the dictionary.
    std::optional<Bytes> encrypt_data;
};

}  // namespace mx
