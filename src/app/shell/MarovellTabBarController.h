// The three-tab root (services, mall, account) inside the side-menu container. It is the
// application's fixed point for the return to sign-in and for the message poll, which on
// the first tab picked after each sign-in turns the messages flagged for reminding into
// local notifications 10 s ahead.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/data/OrderData.h"
#include "app/gateway/ResponseData.h"
#include "platform/core/Clock.h"
#include "platform/ui/TabBarController.h"

namespace platform::ui {
class SideMenuController;
}

namespace app {

class Request;

class MarovellTabBarController : public platform::ui::TabBarController,
                                 public platform::ui::TabBarControllerDelegate,
                                 public ResponseData {
  public:
    static constexpr platform::Duration kReminderDelay = std::chrono::seconds(10);

    std::string className() const override { return "MarovellTabBarController"; }

    // The tab bar loaded last (kept after its container is dismissed); nothing before the
    // first sign-in.
    static std::shared_ptr<MarovellTabBarController> getMarovellTabBarController();
    // The side-menu container a sign-in lands in: a new tab bar with the settings drawer; none
    // when the storyboard gives no tab bar.
    static std::shared_ptr<platform::ui::SideMenuController> makeSignedInContainer();

    // Dismisses the side-menu container, uncovering the sign-in screen, and forgets the
    // signed-in merchant in the session (number, token, name, type, picture).
    void gotoLoginViewCtrl();

    // The side-menu container holding this tab bar (not retained: the container owns the tab bar).
    std::shared_ptr<platform::ui::ViewController> parentCtrl() const { return parentCtrl_.lock(); }
    void setParentCtrl(std::weak_ptr<platform::ui::ViewController> c) { parentCtrl_ = std::move(c); }
    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> d) { orderData_ = std::move(d); }
    const std::string& printInfo() const { return printInfo_; }
    void setPrintInfo(std::string p) { printInfo_ = std::move(p); }

    void viewDidLoad() override;

    bool tabBarControllerShouldSelect(platform::ui::TabBarController&, platform::ui::ViewController&) override {
        return true;
    }
    void tabBarControllerDidSelect(platform::ui::TabBarController&, platform::ui::ViewController&) override;

    // Sends one message poll.
    void loadRequest();
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // "<mobile number>oldMsgId": the newest message id that user has seen.
    static std::string oldMsgIdKey(const std::string& mobileNo) { return mobileNo + "oldMsgId"; }

  private:
    std::weak_ptr<platform::ui::ViewController> parentCtrl_;
    std::shared_ptr<OrderData> orderData_;
    std::string printInfo_;
    std::shared_ptr<Request> requst_;
    bool fristTime_ = true;
    std::string newMsgId_;
    nlohmann::ordered_json dataDic_;
};

}  // namespace app
