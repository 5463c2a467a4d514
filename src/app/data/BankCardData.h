// The merchant's bound bank cards, from the bound-card list reply.
#pragma once

#include <string>
#include <vector>

#include "app/data/ReplyValue.h"

namespace app {

class BankCardItem {
  public:
    BankCardItem() = default;
    // One element of the card list.
    explicit BankCardItem(const Dict& data);

    MPOS_PROPERTY(Text, accountNo, setAccountNo)
    MPOS_PROPERTY(Text, bankCity, setBankCity)
    MPOS_PROPERTY(Text, bankCityId, setBankCityId)
    MPOS_PROPERTY(Text, bankName, setBankName)
    MPOS_PROPERTY(Text, bankProvince, setBankProvince)
    MPOS_PROPERTY(Text, bankProviceId, setBankProviceId)
    MPOS_PROPERTY(Text, branchBankId, setBranchBankId)
    MPOS_PROPERTY(Text, branchBankName, setBranchBankName)
    MPOS_PROPERTY(Text, cardIdx, setCardIdx)
    MPOS_PROPERTY(Text, flagInfo, setFlagInfo)
    MPOS_PROPERTY(Text, name, setName)
    MPOS_PROPERTY(Text, remark, setRemark)
    MPOS_PROPERTY(Text, iconUrl, setIconUrl)
    MPOS_PROPERTY(Text, payMode, setPayMode)  // set by the add-card form

  private:
    Text accountNo_;
    Text bankCity_;
    Text bankCityId_;
    Text bankName_;
    Text bankProvince_;
    Text bankProviceId_;
    Text branchBankId_;
    Text branchBankName_;
    Text cardIdx_;
    Text flagInfo_;
    Text name_;
    Text remark_;
    Text iconUrl_;
    Text payMode_;
};

class BankCardData : public BaseData {
  public:
    BankCardData() = default;
    // The reply's code and message, then one item per element of "data" / "resultBean".
    explicit BankCardData(const Dict& data);

    std::vector<BankCardItem>& bankCardArr() { return bankCardArr_; }
    const std::vector<BankCardItem>& bankCardArr() const { return bankCardArr_; }

  private:
    std::vector<BankCardItem> bankCardArr_;
};

}  // namespace app
