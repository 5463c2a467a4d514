/*
 * Builds the merchant profile from a reply's "resultBean" dictionary by copying eleven text
 * entries through a key-to-member table. customerName is not among them.
 */
#include "app/data/UserInfo.h"

namespace app {

UserInfo::UserInfo(const Dict& data) : BaseData(data) {
    // Each key is read with BaseData::textEntry, and a missing entry leaves its member absent.
    static const std::pair<const char*, Text UserInfo::*> fields[] = {
        {"attention", &UserInfo::attention_},
        {"authenFlag", &UserInfo::authenFlag_},
        {"businessLicence", &UserInfo::businessLicence_},
        {"certPid", &UserInfo::certPid_},
        {"customerAddr", &UserInfo::customerAddr_},
        {"customerId", &UserInfo::customerId_},
        {"customerType", &UserInfo::customerType_},
        {"email", &UserInfo::email_},
        {"realName", &UserInfo::realName_},
        {"remark", &UserInfo::remark_},
        {"pic", &UserInfo::pic_},
    };
    copyTexts(*this, data, fields);
}

}  // namespace app
