// The merchant's profile, from "data" / "resultBean" of the user-information reply.
#pragma once

#include <string>

#include "app/data/ReplyValue.h"

namespace app {

class UserInfo : public BaseData {
  public:
    UserInfo() = default;
    // `data` is the "resultBean" dictionary.
    explicit UserInfo(const Dict& data);

    MPOS_PROPERTY(Text, attention, setAttention)
    MPOS_PROPERTY(Text, authenFlag, setAuthenFlag)
    MPOS_PROPERTY(Text, businessLicence, setBusinessLicence)
    MPOS_PROPERTY(Text, certPid, setCertPid)
    MPOS_PROPERTY(Text, customerAddr, setCustomerAddr)
    MPOS_PROPERTY(Text, customerId, setCustomerId)
    MPOS_PROPERTY(Text, customerType, setCustomerType)
    MPOS_PROPERTY(Text, email, setEmail)
    MPOS_PROPERTY(Text, realName, setRealName)
    MPOS_PROPERTY(Text, remark, setRemark)
    MPOS_PROPERTY(Text, pic, setPic)
    MPOS_PROPERTY(Text, customerName, setCustomerName)  // never filled from a reply

  private:
    Text attention_;
    Text authenFlag_;
    Text businessLicence_;
    Text certPid_;
    Text customerAddr_;
    Text customerId_;
    Text customerType_;
    Text email_;
    Text realName_;
    Text remark_;
    Text pic_;
    Text customerName_;
};

}  // namespace app
