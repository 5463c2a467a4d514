// The card facts a caller asks for after or outside a transaction, as an EMV package: the
// get-transaction-data answer unpacks into one, and the card-information query asks the reader
// for its tags.
#pragma once

#include <optional>
#include <string>

#include "sdk/mx/emv/NVAbstractEmvPackage.h"

namespace mx {

class NVEmvCardInfo : public EmvPackage<NVEmvCardInfo> {
  public:
    static constexpr const char* kClassName = "NVEmvCardInfo";
    static constexpr auto emvTagDefineds() {
        return emvTagTable(MX_EMV_TAG(cardNo, 0x5A), MX_EMV_TAG(interface_device_serial_number, 0x9F1E),
                           MX_EMV_TAG(card_sequence_number, 0x5F34), MX_EMV_TAG(cardExpirationDate, 0x5F24),
                           MX_EMV_TAG(cardBalance, 0x9F79));
    }

    NVEmvCardInfo() = default;
    // `cardBalance` stays absent.
    NVEmvCardInfo(std::optional<std::string> cardNo, std::optional<std::string> interface_device_serial_number,
                  std::optional<std::string> card_sequence_number, std::optional<std::string> cardExpirationDate)
        : cardNo(std::move(cardNo)),
          interface_device_serial_number(std::move(interface_device_serial_number)),
          card_sequence_number(std::move(card_sequence_number)),
          cardExpirationDate(std::move(cardExpirationDate)) {}

    std::optional<std::string> cardNo;                          // 5A, cn: the digits, trailing F dropped
    std::optional<std::string> interface_device_serial_number;  // 9F1E, ans
    std::optional<std::string> card_sequence_number;            // 5F34, n: without leading zeros
    std::optional<std::string> cardExpirationDate;              // 5F24, n: YYMMDD without leading zeros
    std::optional<std::string> cardBalance;                     // 9F79, n
};

}  // namespace mx
