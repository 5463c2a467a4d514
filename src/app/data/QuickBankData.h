// The merchant's quick-pay cards, from the quick-pay card list reply. Its code and message
// come from "data" / "result", not from the reply's top level.
#pragma once

#include <string>
#include <vector>

#include "app/data/ReplyValue.h"

namespace app {

class QuickBankItem {
  public:
    QuickBankItem() = default;
    // One element of the card list.
    explicit QuickBankItem(const Dict& data);

    MPOS_PROPERTY(Text, bindID, setBindID)
    MPOS_PROPERTY(Text, cardNo, setCardNo)
    MPOS_PROPERTY(Text, bankName, setBankName)
    MPOS_PROPERTY(Text, iconUrl, setIconUrl)
    // Set by the screens.
    MPOS_PROPERTY(unsigned, cardType, setCardType)
    MPOS_PROPERTY(unsigned, isValid, setIsValid)
    MPOS_PROPERTY(bool, isBind, setIsBind)
    MPOS_PROPERTY(Text, validateCode, setValidateCode)
    MPOS_PROPERTY(Text, cvv2, setCvv2)
    MPOS_PROPERTY(Text, name, setName)
    MPOS_PROPERTY(Text, icCard, setIcCard)
    MPOS_PROPERTY(Text, phone, setPhone)

  private:
    Text bindID_;
    Text cardNo_;
    Text bankName_;
    Text iconUrl_;
    unsigned cardType_ = 0;
    unsigned isValid_ = 0;
    bool isBind_ = false;
    Text validateCode_;
    Text cvv2_;
    Text name_;
    Text icCard_;
    Text phone_;
};

class QuickBankData : public BaseData {
  public:
    QuickBankData() = default;
    // Code and message from "data" / "result", one item per element of "data" / "resultBean".
    explicit QuickBankData(const Dict& data);

    std::vector<QuickBankItem>& bankCardArr() { return bankCardArr_; }
    const std::vector<QuickBankItem>& bankCardArr() const { return bankCardArr_; }

  private:
    std::vector<QuickBankItem> bankCardArr_;
};

}  // namespace app
