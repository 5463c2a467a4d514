// The session record: the signed-in merchant (mobile number, token, name, type, picture), the
// company contacts and allowed reader kinds of the start-up agreement, and the last position.
// One record per process, reached through UserBaseData::current() (the application
// delegate's accessor forwards to it). Main thread only.
#pragma once

#include <memory>

#include "app/data/BaseData.h"

namespace app {

class UserBaseData : public BaseData {
  public:
    UserBaseData() = default;
    // A separate record read from a sign-in or registration reply: respCode/respDesc, then
    // mobileNo, token, userName, userType, customerId and pic from the top level, and device
    // from data.agreementInfo.posDevice. Never the session record itself.
    explicit UserBaseData(const nlohmann::ordered_json& dict);

    // The one instance, created on first use.
    static std::shared_ptr<UserBaseData> getInstance();
    // The session record kept for the application: getInstance() until replaced.
    static std::shared_ptr<UserBaseData> current();
    static void setCurrent(std::shared_ptr<UserBaseData> record);

    // Signed in: mobileNo holds at least one character.
    bool isSignedIn() const { return mobileNo_ && !mobileNo_->empty(); }
    // Return to sign-in: forgets the merchant (mobileNo, token, userName, userType, pic);
    // company fields, device and position stay.
    void clearSignIn();
    // Takes the merchant of a sign-in reply: mobileNo, token, userName and userType.
    void takeSignIn(const UserBaseData& reply);

    const Text& mobileNo() const { return mobileNo_; }
    void setMobileNo(Text v) { mobileNo_ = std::move(v); }
    const Text& token() const { return token_; }
    void setToken(Text v) { token_ = std::move(v); }
    const Text& userName() const { return userName_; }
    void setUserName(Text v) { userName_ = std::move(v); }
    const Text& userType() const { return userType_; }
    void setUserType(Text v) { userType_ = std::move(v); }
    const Text& customerId() const { return customerId_; }
    void setCustomerId(Text v) { customerId_ = std::move(v); }
    const Text& website() const { return website_; }
    void setWebsite(Text v) { website_ = std::move(v); }
    const Text& customerService() const { return customerService_; }
    void setCustomerService(Text v) { customerService_ = std::move(v); }
    const Text& company() const { return company_; }
    void setCompany(Text v) { company_ = std::move(v); }
    const Text& shortCompary() const { return shortCompary_; }
    void setShortCompary(Text v) { shortCompary_ = std::move(v); }
    const Text& email() const { return email_; }
    void setEmail(Text v) { email_ = std::move(v); }
    const Text& download() const { return download_; }
    void setDownload(Text v) { download_ = std::move(v); }
    const Text& device() const { return device_; }
    void setDevice(Text v) { device_ = std::move(v); }
    const Text& pic() const { return pic_; }
    void setPic(Text v) { pic_ = std::move(v); }
    float lon() const { return lon_; }
    void setLon(float v) { lon_ = v; }
    float lat() const { return lat_; }
    void setLat(float v) { lat_ = v; }

  private:
    Text mobileNo_, token_, userName_, userType_, customerId_;
    Text website_, customerService_, company_, shortCompary_, email_, download_;
    Text device_, pic_;
    float lon_ = 0;
    float lat_ = 0;
};

}  // namespace app
