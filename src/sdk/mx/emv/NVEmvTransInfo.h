// Transaction information of an EMV flow, as the reader answers it: the card facts the
// listeners read from a finished or online-requesting transaction.
#pragma once

#include <optional>
#include <string>

namespace mx {

class NVEmvTransInfo {
  public:
    virtual ~NVEmvTransInfo() = default;

    std::optional<std::string> cardNo;
    std::optional<std::string> interface_device_serial_number;
    std::optional<std::string> cardSequenceNumber;
    std::optional<std::string> cardExpirationDate;
};

}  // namespace mx
