// The bank card as the account area hands it to the card forms it opens: the transfer to a
// card ("TransferViewController") and the credit-card repayment ("CreditCardPayDetailViewController")
// take the card through this interface. Until a real form is registered under one of those
// scenes, a plain screen of that name keeps the card it was given.
#pragma once

#include <memory>
#include <string>

#include "app/data/BankCardData.h"
#include "app/shell/Placeholders.h"

namespace app {

class BankCardItemReceiver {
  public:
    virtual ~BankCardItemReceiver() = default;
    virtual void setBankCardItem(const BankCardItem& item) = 0;
};

class CardFormPlaceholder : public PlaceholderViewController, public BankCardItemReceiver {
  public:
    CardFormPlaceholder(std::string name, std::string title)
        : PlaceholderViewController(std::move(name), std::move(title)) {}
    void setBankCardItem(const BankCardItem& item) override { bankCardItem = item; }
    BankCardItem bankCardItem;
};

}  // namespace app
