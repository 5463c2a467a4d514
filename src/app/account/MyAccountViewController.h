// The account tab's root: the merchant's balances, the state of the real-name verification and
// the menu of the account area (withdrawal, records, identity, messages, quick-pay code,
// password, fee rates, card readers, log-out). Each appearance asks for the profile, the
// balances and the head picture; signed out, it presents sign-in and asks for nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/account/CodeView.h"
#include "app/data/UserInfo.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class Request;

// The balance row: title, amount and logo.
class MyAccount2TableViewCell : public platform::ui::TableViewCell {
  public:
    MyAccount2TableViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::Label> titleLabel, titleLabel2;
    std::shared_ptr<platform::ui::ImageView> logoImageView;
};

// Every other menu row.
class MyAccountTableViewCell : public platform::ui::TableViewCell {
  public:
    MyAccountTableViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::Label> titleLabel, titleLabel2;
    std::shared_ptr<platform::ui::ImageView> logoImageView;
    bool centredTitle = false;  // the log-out row
};

class MyAccountViewController : public platform::ui::ViewController,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate,
                                public platform::ui::AlertViewDelegate,
                                public ResponseData,
                                public getRespDescProtocol {
  public:
    static constexpr double kRowHeight = 45;
    static constexpr double kHeaderHeight = 110;

    // The tab's item reads "我的"; the screen's title is set when it loads.
    MyAccountViewController() { tabBarItem().title = "我的"; }
    std::string className() const override { return "MyAccountViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;
    void getRespDesc(const std::string& text) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // The left bar button: opens the settings drawer.
    void showSetup();
    // The footer's log-out button.
    void OutAct();
    void OutActButton(platform::ui::Control&) { OutAct(); }

    // The real-name row's text and whether it can be tapped, for a verification state.
    struct RealNameRow {
        std::string text;
        bool selectable = false;
    };
    static RealNameRow realNameRow(const std::optional<std::string>& state, const std::string& remark);

    // Menu table.
    std::size_t numberOfSections(platform::ui::TableView&) override { return 6; }
    std::size_t numberOfRows(platform::ui::TableView&, std::size_t section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    std::optional<double> heightForHeader(platform::ui::TableView&, std::size_t) override { return 0.0; }
    std::optional<double> heightForFooter(platform::ui::TableView&, std::size_t) override { return 10.0; }
    std::shared_ptr<platform::ui::View> viewForFooter(platform::ui::TableView&, std::size_t) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    // State.
    std::shared_ptr<Request> requst;
    std::optional<std::string> availableAmtStr, cashAvailableAmtStr;
    std::shared_ptr<UserInfo> info;
    std::string realNameStr;
    std::optional<std::string> state;
    std::string stateRemake;
    std::string ID;

    // Outlets.
    std::shared_ptr<platform::ui::TableView> myAccountTableView;
    std::shared_ptr<platform::ui::View> headImageViewBG, headiconView, OutFootView;
    std::shared_ptr<platform::ui::ImageView> headicon;
    std::shared_ptr<platform::ui::Label> usernameLabel, moneyLabel, withdrawalLabel;
    std::shared_ptr<platform::ui::Button> headiconButton, tuichu;
    const std::shared_ptr<platform::ui::ImageView>& headImageView() { return makeHeadImageView(); }

  private:
    const std::shared_ptr<platform::ui::ImageView>& makeHeadImageView();
    void push(const std::shared_ptr<platform::ui::ViewController>& vc);
    void showLogOutAlert();

    std::shared_ptr<platform::ui::ImageView> headImageView_;
};

}  // namespace app
