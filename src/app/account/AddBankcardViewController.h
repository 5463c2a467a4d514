// The form for a bank card: its number typed twice (grouped in fours as typed), the holder's
// name, and its bank, province, city and branch chosen in the pickers, in that order. Each
// picker opens only once the one before it gave a choice in this form, and a new earlier choice
// clears the later ones. What submit does depends on destinationType: 2 binds the card for
// withdrawals, 1 hands it to the transfer form, 3 asks for its credit-card details and hands it
// to the repayment form.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/data/BankCardData.h"
#include "app/gateway/ResponseData.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class ScrollView;
}  // namespace platform::ui

namespace app {

class Request;

class AddBankcardViewController : public platform::ui::ViewController,
                                  public platform::ui::TextFieldDelegate,
                                  public ResponseData {
  public:
    // The steps of the picker chain.
    enum Step { kBank = 0, kProvince = 1, kCity = 2, kBranch = 3 };

    std::string className() const override { return "AddBankcardViewController"; }

    // The card-number field's text after a proposed change: nothing when the change is refused
    // (a character other than a digit), else the digits grouped in fours.
    static std::optional<std::string> groupedCardNumber(const std::string& current, platform::ui::TextRange range,
                                                        const std::string& replacement);

    void viewDidLoad() override;

    void bankListAct();
    void provincesListAst();
    void cityListAct();
    void banchListAct();
    void addBankCard();

    bool textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Inputs.
    unsigned destinationType = 0;
    std::string name;

    BankCardItem item;
    bool chosen(Step s) const { return chosen_[s]; }
    std::shared_ptr<Request> request;

    std::shared_ptr<platform::ui::TextField> bankCardNumberTextField, confirmBankCardNumberTextFied, realNameTextField;
    std::shared_ptr<platform::ui::Button> bankListButton, provincesListButton, cityListButton, banchListButton,
        comfirtbtn;
    std::shared_ptr<platform::ui::ScrollView> addBankcardScrollView;

  private:
    void open(Step step, const char* scene);
    void picked(Step step, const platform::events::Notification& n);
    // Forgets the choices after `step`.
    void clearAfter(Step step);
    std::shared_ptr<platform::ui::Button> buttonOf(Step step) const;
    bool checkName(std::string& nameOut);

    bool chosen_[4] = {false, false, false, false};
    std::optional<Step> awaiting_;  // the picker on screen, whose choice is expected
    bool submitting_ = false;
    platform::events::ObserverToken tokens_[4];
};

}  // namespace app
