/*
 * Reads sign-in replies into records and keeps two process-wide slots: a lazily created singleton,
 * and the current record, which falls back to that singleton until setCurrent() replaces it.
 * clearSignIn() and takeSignIn() change only the merchant fields.
 */
#include "app/data/UserBaseData.h"

#include "app/data/ReplyValue.h"

namespace app {
namespace {

std::shared_ptr<UserBaseData>& instanceSlot() {
    static std::shared_ptr<UserBaseData> instance;
    return instance;
}

std::shared_ptr<UserBaseData>& currentSlot() {
    static std::shared_ptr<UserBaseData> kept;
    return kept;
}

}  // namespace

UserBaseData::UserBaseData(const nlohmann::ordered_json& dict)
    : BaseData(dict),
      mobileNo_(textEntry(dict, "mobileNo")),
      token_(textEntry(dict, "token")),
      userName_(textEntry(dict, "userName")),
      userType_(textEntry(dict, "userType")),
      customerId_(textEntry(dict, "customerId")),
      pic_(textEntry(dict, "pic")) {
    // device_ is set only when both "data" and "data.agreementInfo" are objects; otherwise it
    // stays absent.
    if (const Dict* data = replyObject(dict, "data"))
        if (const Dict* info = replyObject(*data, "agreementInfo")) device_ = textEntry(*info, "posDevice");
}

std::shared_ptr<UserBaseData> UserBaseData::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_shared<UserBaseData>();
    return slot;
}

std::shared_ptr<UserBaseData> UserBaseData::current() {
    auto& slot = currentSlot();
    // setCurrent(nullptr) empties this slot, so the next call falls back to getInstance() again.
    if (!slot) slot = getInstance();
    return slot;
}

void UserBaseData::setCurrent(std::shared_ptr<UserBaseData> record) { currentSlot() = std::move(record); }

void UserBaseData::clearSignIn() {
    mobileNo_.reset();
    token_.reset();
    userName_.reset();
    userType_.reset();
    pic_.reset();
}

// Only these four are copied; the reply's customerId, pic and device stay out of this record.
void UserBaseData::takeSignIn(const UserBaseData& reply) {
    token_ = reply.token_;
    userName_ = reply.userName_;
    userType_ = reply.userType_;
    mobileNo_ = reply.mobileNo_;
}

}  // namespace app
