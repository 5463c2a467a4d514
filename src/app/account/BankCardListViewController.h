// The bank cards bound to the merchant: the entry to a withdrawal of the balance to a card
// (destinationType 2) and to a transfer to a card (1). A row is unbound by a swipe; the add
// button opens the add-card form. chooseBankCardListController is its twin that only hands the
// tapped row's index back and closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/data/BankCardData.h"
#include "app/gateway/RequestTypeCode.h"
#include "platform/core/Clock.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class Request;

class BankcardTableViewCell : public platform::ui::TableViewCell {
  public:
    BankcardTableViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::ImageView> bankLogoImageView;
    std::shared_ptr<platform::ui::Label> bankNameLabel, cardTypeLabel, cardNumberLabel;
    std::shared_ptr<platform::ui::View> cellBG;
};

class BankCardListViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
  public:
    static constexpr platform::Duration kLoadingHud = std::chrono::seconds(1);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The add button.
    void addBankCard();

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return 80.0;
    }
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::EditingStyle,
                            const platform::ui::IndexPath& ip) override;
    void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

    // Inputs.
    unsigned destinationType = 0;
    nlohmann::ordered_json item;  // the service-menu entry ("title", "announce") for a transfer
    std::string name;

    // State.
    std::shared_ptr<Request> requst;
    std::shared_ptr<BankCardData> bankCardData;
    std::string cardNumber, cardIdx;
    std::shared_ptr<platform::ui::TableView> withdrawalTableView;
    std::shared_ptr<platform::ui::View> Notes;
    std::shared_ptr<platform::ui::ImageView> noBankCark;
    std::shared_ptr<platform::ui::Label> noBankCarktip;

  protected:
    // What a tap on the card of row `row` does after the row was noted.
    virtual void chose(std::size_t row) = 0;

  private:
    void send(RequestTypeCode code, const std::string& cardIdx);
    void handle(const Dict& reply, RequestTypeCode code, const std::string& unboundCardIdx);
    bool hasCards_ = false;
    std::vector<std::string> unbinding_;  // cards whose unbind is on its way
};

class WithdrawalViewController : public BankCardListViewController {
  public:
    std::string className() const override { return "WithdrawalViewController"; }

  protected:
    void chose(std::size_t row) override;
};

class chooseBankCardListController : public BankCardListViewController {
  public:
    using ChooseBlock = std::function<void(const std::string& index)>;
    std::string className() const override { return "chooseBankCardListController"; }
    void chooseBankCardNumBlock(ChooseBlock block) { chooseBankCardNumBlock_ = std::move(block); }

  protected:
    void chose(std::size_t row) override;

  private:
    ChooseBlock chooseBankCardNumBlock_;
};

}  // namespace app
