// The EMV parameter packages the host may download to the reader's kernel: one application
// (AID) with its risk-management values, the terminal configuration, and one certification
// authority public key. Nothing fills them with a built-in set; the caller supplies every value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/emv/NVAbstractEmvPackage.h"
#include "sdk/mx/model/Value.h"

namespace mx {

// One application entry for the reader's kernel. Like every package, its std::int32_t members
// always hold a value and are always packed, even at 0. Its optional byte members are packed only
// when the caller sets them.
class NVAIDConfig : public EmvPackage<NVAIDConfig> {
  public:
    static constexpr const char* kClassName = "NVAIDConfig";
    // Each binding ties a member to its EMV tag, and its type fixes the kind. EmvPackage builds
    // this table once per class, and relativeTags reports the tags in this order. Tag 0x9F06
    // carries the AID here and the RID in NVCAPublicKey.
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(aid, 0x9F06), MX_EMV_TAG(appSelectIndicator, 0xDF01),
                           MX_EMV_TAG(appVersionNumberTerminal, 0x9F09), MX_EMV_TAG(tacDefault, 0xDF11),
                           MX_EMV_TAG(tacOnLine, 0xDF12), MX_EMV_TAG(tacDenial, 0xDF13),
                           MX_EMV_TAG(terminalFloorLimit, 0x9F1B),
                           MX_EMV_TAG(thresholdValueForBiasedRandomSelection, 0xDF15),
                           MX_EMV_TAG(maxTargetPercentageForBiasedRandomSelection, 0xDF16),
                           MX_EMV_TAG(targetPercentageForRandomSelection, 0xDF17), MX_EMV_TAG(defaultDDOL, 0xDF14),
                           MX_EMV_TAG(onLinePinCapability, 0xDF18), MX_EMV_TAG(ecTransLimit, 0x9F7B),
                           MX_EMV_TAG(nciccOffLineFloorLimit, 0xDF19), MX_EMV_TAG(nciccTransLimit, 0xDF20),
                           MX_EMV_TAG(nciccCVMLimit, 0xDF21), MX_EMV_TAG(ecCapability, 0xDF24),
                           MX_EMV_TAG(coreConfigType, 0xDF25), MX_EMV_TAG(transactionType, 0x9C));
    }

    // Absent until the caller sets it, and left out of the package while absent.
    std::optional<Bytes> aid;
    // An integer member, so it is always packed, 0 when left unset.
    std::int32_t appSelectIndicator = 0;
    std::optional<Bytes> appVersionNumberTerminal;
    std::optional<Bytes> tacDefault;
    std::optional<Bytes> tacOnLine;
    std::optional<Bytes> tacDenial;
    std::optional<Bytes> terminalFloorLimit;
    std::optional<Bytes> thresholdValueForBiasedRandomSelection;
    std::int32_t maxTargetPercentageForBiasedRandomSelection = 0;
    std::int32_t targetPercentageForRandomSelection = 0;
    std::optional<Bytes> defaultDDOL;
    std::int32_t onLinePinCapability = 0;
    std::optional<Bytes> ecTransLimit;
    std::optional<Bytes> nciccOffLineFloorLimit;
    std::optional<Bytes> nciccTransLimit;
    std::optional<Bytes> nciccCVMLimit;
    std::int32_t ecCapability = 0;
    std::int32_t coreConfigType = 0;
    std::int32_t transactionType = 0;
};

// The terminal configuration that 1C03 sends. Most identifiers here are optional texts rather than
// bytes, so they take the packager's text kind and are left out while absent. terminalType and
// pointOfServiceEntryMode are integers and are always packed.
class NVTerminalConfig : public EmvPackage<NVTerminalConfig> {
  public:
    static constexpr const char* kClassName = "NVTerminalConfig";
    // Tag 0xDF01 binds aidPartlyMatchSupported here and appSelectIndicator in NVAIDConfig. The two
    // tables belong to separate packages, so the shared tag never meets itself among one class's
    // bindings.
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(trmnlICSConfig, 0xDF7A), MX_EMV_TAG(terminalType, 0x9F35),
                           MX_EMV_TAG(terminalCapabilities, 0x9F33), MX_EMV_TAG(additionalTerminalCapabilities, 0x9F40),
                           MX_EMV_TAG(pointOfServiceEntryMode, 0x9F39), MX_EMV_TAG(acquirerIdentifier, 0x9F01),
                           MX_EMV_TAG(merchantCategryCode, 0x9F15), MX_EMV_TAG(merchantIdentifier, 0x9F16),
                           MX_EMV_TAG(transactionCurrencyCode, 0x5F2A), MX_EMV_TAG(transactionCurrencyExp, 0x5F36),
                           MX_EMV_TAG(transationReferenceCurrencyCode, 0x9F3C),
                           MX_EMV_TAG(transationReferenceCurrencyExp, 0x9F3D), MX_EMV_TAG(terminalCountryCode, 0x9F1A),
                           MX_EMV_TAG(interfaceDeviceSerialNumber, 0x9F1E), MX_EMV_TAG(terminalIdentification, 0x9F1C),
                           MX_EMV_TAG(defaultTDOL, 0xDF45), MX_EMV_TAG(aidPartlyMatchSupported, 0xDF01),
                           MX_EMV_TAG(fallbackPosentry, 0xDF40));
    }

    std::optional<Bytes> trmnlICSConfig;
    std::int32_t terminalType = 0;
    std::optional<Bytes> terminalCapabilities;
    std::optional<Bytes> additionalTerminalCapabilities;
    std::int32_t pointOfServiceEntryMode = 0;
    std::optional<std::string> acquirerIdentifier;
    std::optional<std::string> merchantCategryCode;
    std::optional<std::string> merchantIdentifier;
    std::optional<std::string> transactionCurrencyCode;
    std::optional<std::string> transactionCurrencyExp;
    std::optional<std::string> transationReferenceCurrencyCode;
    std::optional<std::string> transationReferenceCurrencyExp;
    std::optional<Bytes> terminalCountryCode;
    std::optional<std::string> interfaceDeviceSerialNumber;
    std::optional<std::string> terminalIdentification;
    std::optional<Bytes> defaultTDOL;
    // A uint8_t takes the 8-bit kind and, like the integers, is always packed; it stays 0 unless
    // the caller sets it.
    std::uint8_t aidPartlyMatchSupported = 0;
    std::optional<Bytes> fallbackPosentry;
};

// One certification authority public key for 1C01. The constructors fill every member except rid,
// which the add command sets from its own argument before packing.
class NVCAPublicKey : public EmvPackage<NVCAPublicKey> {
  public:
    static constexpr const char* kClassName = "NVCAPublicKey";
    // The declared order is rid, index, date, the two algorithm indicators, then modulus, exponent
    // and checksum. The class defines no emvTagFields, so packingOrder reports none for it.
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(rid, 0x9F06), MX_EMV_TAG(index, 0x9F22), MX_EMV_TAG(expirationDate, 0xDF05),
                           MX_EMV_TAG(hashAlgorithmIndicator, 0xDF06), MX_EMV_TAG(publicKeyAlgorithmIndicator, 0xDF07),
                           MX_EMV_TAG(modulus, 0xDF02), MX_EMV_TAG(exponent, 0xDF04), MX_EMV_TAG(sha1CheckSum, 0xDF03));
    }

    // Leaves every optional part absent and every number at 0.
    NVCAPublicKey() = default;
    // `rid` stays absent; the caller sets it.
    NVCAPublicKey(std::int32_t index, std::int32_t hashAlgorithmIndicator, std::int32_t publicKeyAlgorithmIndicator,
                  std::optional<Bytes> modulus, std::optional<Bytes> exponent, std::optional<Bytes> sha1CheckSum,
                  std::optional<std::string> expirationDateString);
    // The same with the date kept as its "yyyyMMdd" text in the device's time zone.
    NVCAPublicKey(std::int32_t index, std::int32_t hashAlgorithmIndicator, std::int32_t publicKeyAlgorithmIndicator,
                  std::optional<Bytes> modulus, std::optional<Bytes> exponent, std::optional<Bytes> sha1CheckSum,
                  Date expirationDate);

    // "CA Public Key:[KeySize: 1024-bit,Exponent:03,Modulus:…,Checksum:…]"
    std::string description() const;

    // Absent after either parameterised constructor. removeAllCmd builds a key with only this set,
    // leaving the numbers at 0.
    std::optional<Bytes> rid;
    std::int32_t index = 0;
    // Kept as text; the Date constructor stores it as "yyyyMMdd".
    std::optional<std::string> expirationDate;
    std::int32_t hashAlgorithmIndicator = 0;
    std::int32_t publicKeyAlgorithmIndicator = 0;
    // Its byte length times 8 is the key size that description reports.
    std::optional<Bytes> modulus;
    std::optional<Bytes> exponent;
    std::optional<Bytes> sha1CheckSum;
};

}  // namespace mx
