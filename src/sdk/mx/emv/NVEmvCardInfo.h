// The card facts a caller asks for after or outside a transaction.
#pragma once

#include <optional>
#include <string>

namespace mx {

class NVEmvCardInfo {
  public:
    NVEmvCardInfo() = default;
    NVEmvCardInfo(std::optional<std::string> cardNo, std::optional<std::string> interface_device_serial_number,
                  std::optional<std::string> card_sequence_number, std::optional<std::string> cardExpirationDate)
        : cardNo(std::move(cardNo)),
          interface_device_serial_number(std::move(interface_device_serial_number)),
          card_sequence_number(std::move(card_sequence_number)),
          cardExpirationDate(std::move(cardExpirationDate)) {}
    virtual ~NVEmvCardInfo() = default;

    std::optional<std::string> cardNo;
    std::optional<std::string> interface_device_serial_number;
    std::optional<std::string> card_sequence_number;
    std::optional<std::string> cardExpirationDate;
    std::optional<std::string> cardBalance;
};

}  // namespace mx
