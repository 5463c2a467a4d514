// Quick pay, first step: the merchant's bound quick-pay cards. A card is chosen to pay the order
// with (the order screen follows), unbound by deleting its row, or a new card is entered.
//
// Main thread. Each unbinding is its own request, and its reply removes the card it named, so
// several unbindings may be under way at once.
#pragma once

#include <memory>
#include <string>

#include "app/checkout/OrderDataReceiver.h"
#include "app/data/OrderData.h"
#include "app/data/QuickBankData.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class Request;

class MyBankListViewController : public platform::ui::ViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate,
                                 public ResponseData,
                                 public OrderDataReceiver {
  public:
    static constexpr const char* kCellIdentifier = "MyCardCell";
    static constexpr const char* kPaySegue = "NoCardPaySegue";
    static constexpr const char* kAddCardSegue = "AddQuickCardSegue";
    static constexpr const char* kEmptyText = "你还没有绑定过银行卡哦";
    // Tags of a row's subviews.
    static constexpr int kIconTag = 1, kBankNameTag = 2, kCardNoTag = 3, kBackgroundTag = 4;
    static constexpr double kRowHeight = 76;

    std::string className() const override { return "MyBankListViewController"; }

    const std::shared_ptr<OrderData>& orderData() const { return orderData_; }
    void setOrderData(std::shared_ptr<OrderData> order) override { orderData_ = std::move(order); }

    // Outlet.
    std::shared_ptr<platform::ui::TableView> bankTableView;
    // The empty state, made on first use.
    const std::shared_ptr<platform::ui::ImageView>& noBankCark();
    const std::shared_ptr<platform::ui::Label>& noBankCarktip();

    const std::shared_ptr<QuickBankData>& bankData() const { return bankData_; }
    const std::shared_ptr<QuickBankItem>& bankItem() const { return bankItem_; }

    void loadView() override;
    void viewDidLoad() override;
    // The storyboard may not start the pay segue; a chosen row does.
    bool shouldPerformSegueWithIdentifier(const std::string& identifier, platform::ui::View* sender) override;
    void prepareForSegue(platform::ui::Segue& segue, platform::ui::View* sender) override;

    void addBankCard();

    // Table.
    std::size_t numberOfRows(platform::ui::TableView&, std::size_t section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::EditingStyle style,
                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

  private:
    class UnbindReply;
    // The reply to the unbinding of the card `bindID`.
    void unbound(const nlohmann::ordered_json& dict, const std::string& bindID);
    // What every reply does first: the empty state goes once a reply lists cards; a refusal is
    // shown. False for a refusal.
    bool common(const nlohmann::ordered_json& dict);

    std::shared_ptr<OrderData> orderData_;
    std::shared_ptr<Request> request_;
    std::shared_ptr<QuickBankData> bankData_;
    std::shared_ptr<QuickBankItem> bankItem_;
    std::shared_ptr<platform::ui::ImageView> noBankCark_;
    std::shared_ptr<platform::ui::Label> noBankCarktip_;
};

}  // namespace app
