/*
 * Builds the add-card form in code inside a scroll view and drives its four-step picker chain.
 * Each picker button checks that the step before it has a choice in this form, writes earlier
 * choices into user defaults for the picker to read, records the step it is waiting for, and
 * pushes the picker scene. The picker replies with a notification that reaches picked, which fills
 * the BankCardItem and clears later steps when the choice changed. The card-number fields are
 * rewritten on each keystroke through groupedCardNumber. Submit validates the form, then branches
 * on destinationType into a bind request, a push to the transfer form, or a credit-card query
 * whose reply opens the repayment form.
 */
#include "app/account/AddBankcardViewController.h"

#include "app/account/AccountSupport.h"
#include "app/account/CardScreens.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/AccountKeys.h"
#include "app/util/Common.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

namespace {

// One entry per picker step: the notification that carries the picker's choice, the keys of the
// chosen name and id in that notification's dictionary, and the button title shown while nothing
// is chosen.
struct StepInfo {
    const char* notification;
    const char* nameKey;
    const char* idKey;
    const char* prompt;  // the button's title before a choice
};
// Indexed by Step values 0 to 3, so the order of the entries must match the enum.
constexpr StepInfo kSteps[4] = {
    {"banktongzhi", "bankName", "bankId", "请选择开户银行"},
    {"tongzhi", "provinceName", "provinceId", "请选择开户省份"},
    {"citytongzhi", "cityName", "cityId", "请选择开户城市"},
    {"branchtongzhi", "branchName", "branchId", "请选择开户支行"},
};

// Removes only ASCII spaces. These are the separators that groupedCardNumber inserts.
std::string withoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

std::optional<std::string> AddBankcardViewController::groupedCardNumber(const std::string& current, ui::TextRange range,
                                                                        const std::string& replacement) {
    // Every non-space character must be a digit or '\b'. Any other character refuses the whole
    // change, so a paste such as "6222 0201" is accepted but "6222-0201" is refused.
    for (char c : withoutSpaces(replacement))
        if ((c < '0' || c > '9') && c != '\b') return std::nullopt;
    // The range is applied in UTF-16 units, as the text field reports it. Stripping spaces
    // afterwards also removes the separators already present in the current text, so regrouping
    // starts again from bare digits.
    std::string digits = withoutSpaces(ui::utf16Replace(current, range, withoutSpaces(replacement)));
    std::string grouped;
    // A space follows indices 3, 7, 11 and so on. For example, "62220201123" becomes "6222 0201
    // 123", and exactly eight digits give "6222 0201 " with a trailing space.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        grouped += digits[i];
        if (i % 4 == 3) grouped += ' ';
    }
    // Neither a digit nor a backspace at either end is dropped (the space after a last group).
    auto keep = [](char c) { return (c >= '0' && c <= '9') || c == '\b'; };
    // Trims non-digit, non-backspace characters from both ends. This drops the trailing space of a
    // completed group, so "6222 0201 " is shown as "6222 0201".
    std::size_t from = 0, to = grouped.size();
    while (from < to && !keep(grouped[from])) ++from;
    while (to > from && !keep(grouped[to - 1])) --to;
    return grouped.substr(from, to - from);
}

void AddBankcardViewController::viewDidLoad() {
    // The form's handlers, delegates and observers hold `weak`, so none of them keeps the form
    // alive after it is popped.
    auto self = std::static_pointer_cast<AddBankcardViewController>(shared_from_this());
    std::weak_ptr<AddBankcardViewController> weak = self;
    setTitle(localized("AddBankCard"));
    view()->setBackgroundColor(backgroundGrey());
    ui::Rect b = view()->bounds();
    addBankcardScrollView = std::make_shared<ui::ScrollView>(b);
    addBankcardScrollView->setName("addBankcardScrollView");
    view()->addSubview(addBankcardScrollView);
    double w = b.width;
    double y = 15;
    // Captures y by reference. Each call places its row 47 below the previous one (46 high plus a
    // 1-point grey gap), so the rows sit at 15, 62 and 109.
    auto field = [&](const std::string& title, const std::string& fieldName, const std::string& placeholder) {
        auto box = std::make_shared<ui::View>(ui::Rect{0, y, w, 46});
        box->setName(fieldName + "Bg");
        box->setBackgroundColor(ui::Color::white());
        box->addSubview(makeLabel({15, 13, 80, 20}, title, 15, ui::Color::hex("333333")));
        auto f = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 115, 46});
        f->setName(fieldName);
        f->setPlaceholder(placeholder);
        f->setFont(ui::Font::system(15));
        // Makes this form the field's delegate, so its keystrokes go through
        // textFieldShouldChangeCharacters.
        f->setDelegate(weak);
        box->addSubview(f);
        addBankcardScrollView->addSubview(box);
        y += 47;
        return f;
    };
    bankCardNumberTextField = field("卡号", "bankCardNumberTextField", "请输入银行卡号");
    bankCardNumberTextField->setKeyboardType(ui::KeyboardType::NumberPad);
    confirmBankCardNumberTextFied = field("确认卡号", "confirmBankCardNumberTextFied", "请再次输入银行卡号");
    confirmBankCardNumberTextFied->setKeyboardType(ui::KeyboardType::NumberPad);
    realNameTextField = field("持卡人", "realNameTextField", "请输入持卡人姓名");
    // Adds a 10-point gap, so the picker rows start at y 166.
    y += 10;
    auto picker = [&](Step step, const std::string& title, const std::string& buttonName) {
        auto box = std::make_shared<ui::View>(ui::Rect{0, y, w, 46});
        box->setBackgroundColor(ui::Color::white());
        box->addSubview(makeLabel({15, 13, 80, 20}, title, 15, ui::Color::hex("333333")));
        // The button starts with its step's prompt. clearAfter restores the same prompt when the
        // choice is dropped.
        auto button = std::make_shared<ui::Button>(ui::Rect{100, 0, w - 115, 46}, kSteps[step].prompt);
        button->setName(buttonName);
        button->setTitleFont(ui::Font::system(15));
        button->setTitleColor(ui::Color::hex("333333"));
        button->setContentAlignment(ui::TextAlignment::Left);
        button->setAdjustsTitleToFitWidth(true);
        box->addSubview(button);
        addBankcardScrollView->addSubview(box);
        y += 47;
        return button;
    };
    bankListButton = picker(kBank, "开户银行", "bankListButton");
    provincesListButton = picker(kProvince, "开户省份", "provincesListButton");
    cityListButton = picker(kCity, "开户城市", "cityListButton");
    banchListButton = picker(kBranch, "开户支行", "banchListButton");
    bankListButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->bankListAct();
    });
    provincesListButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->provincesListAst();
    });
    cityListButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->cityListAct();
    });
    banchListButton->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->banchListAct();
    });
    // After the four picker rows y is 354, so the confirm button sits at 374.
    comfirtbtn = makeButton({15, y + 20, w - 30, 46}, "确定", "comfirtbtn", accentColor(), ui::Color::white());
    comfirtbtn->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->addBankCard();
    });
    addBankcardScrollView->addSubview(comfirtbtn);
    // The content is at least as tall as the view. Otherwise it is y + 90 = 444, which covers the
    // button and a margin below it.
    addBankcardScrollView->setContentSize({w, std::max(b.height, y + 90)});

    // Type 2 shows the account holder and keeps it; type 1 shows it editable; others leave it empty.
    if (destinationType == 1 || destinationType == 2) realNameTextField->setText(name);
    realNameTextField->setEditable(destinationType != 2);

    auto& center = platform::events::NotificationCenter::defaultCenter();
    // Observers are registered for all four steps at once. picked ignores a step the form is not
    // waiting for. The tokens are stored in tokens_.
    for (int s = kBank; s <= kBranch; ++s) {
        tokens_[s] = center.addObserver(kSteps[s].notification, [weak, s](const platform::events::Notification& n) {
            if (auto me = weak.lock()) me->picked(static_cast<Step>(s), n);
        });
    }
}

// Null is returned only for a value outside the four enum cases.
std::shared_ptr<ui::Button> AddBankcardViewController::buttonOf(Step step) const {
    switch (step) {
        case kBank:
            return bankListButton;
        case kProvince:
            return provincesListButton;
        case kCity:
            return cityListButton;
        case kBranch:
            return banchListButton;
    }
    return nullptr;
}

// Opening the city picker writes the province id. Opening the branch picker also writes the city
// id and bank id. The bank and province pickers write nothing. Missing ids are written as an empty
// string.
void AddBankcardViewController::open(Step step, const char* scene) {
    auto& defaults = platform::store::UserDefaults::standard();
    // The pickers read the earlier choices from the stored values: make them this form's.
    if (step >= kCity) defaults.setObject(item.bankProviceId().value_or(""), AccountKeys::kProvincesID);
    if (step >= kBranch) {
        defaults.setObject(item.bankCityId().value_or(""), AccountKeys::kCityID);
        defaults.setObject(item.cardIdx().value_or(""), AccountKeys::kBankID);
    }
    auto picker = ui::Storyboard::instantiate("Main", scene);
    auto nav = navigationController();
    // awaiting_ is set only once the push can happen. If the scene cannot be created, no choice is
    // expected.
    if (!picker || !nav) return;
    awaiting_ = step;
    nav->pushViewController(picker, true);
}

void AddBankcardViewController::bankListAct() {
    // The bank picker requires a card number first. The number is stored in the item as typed,
    // with its group spaces.
    if (bankCardNumberTextField->text().empty())
        return FeedbackHUD::showHUDAddedTo(view(), localized("InputBankCardNumber"));
    item.setAccountNo(bankCardNumberTextField->text());
    open(kBank, "banklistVC");
}

void AddBankcardViewController::provincesListAst() {
    // The check uses chosen_, not the item's ids, so a choice counts only after picked accepted it
    // in this form.
    if (!chosen_[kBank]) return FeedbackHUD::showHUDAddedTo(view(), localized("ChooseBelongBank"));
    open(kProvince, "provincesVC");
}

void AddBankcardViewController::cityListAct() {
    if (!chosen_[kProvince]) return FeedbackHUD::showHUDAddedTo(view(), localized("ChooseProvinces"));
    open(kCity, "cityVC");
}

void AddBankcardViewController::banchListAct() {
    if (!chosen_[kCity]) return FeedbackHUD::showHUDAddedTo(view(), localized("ChooseCity"));
    open(kBranch, "branchVC");
}

// Later steps get their flags reset and their prompts restored. Province fields are cleared only
// after a bank choice, city fields after a bank or province choice, and branch fields always. For
// example, a new province clears city and branch but keeps bank and province.
void AddBankcardViewController::clearAfter(Step step) {
    for (int s = step + 1; s <= kBranch; ++s) {
        chosen_[s] = false;
        buttonOf(static_cast<Step>(s))->setTitle(kSteps[s].prompt);
    }
    if (step < kProvince) {
        item.setBankProvince(std::nullopt);
        item.setBankProviceId(std::nullopt);
    }
    if (step < kCity) {
        item.setBankCity(std::nullopt);
        item.setBankCityId(std::nullopt);
    }
    item.setBranchBankName(std::nullopt);
    item.setBranchBankId(std::nullopt);
}

void AddBankcardViewController::picked(Step step, const platform::events::Notification& n) {
    // Only the choice of the picker this form opened counts.
    if (awaiting_ != step) return;
    // The wait ends before the payload is checked, so a malformed choice still stops this form
    // from expecting more.
    awaiting_.reset();
    // The notification's object must hold a Dict. Anything else is dropped.
    const Dict* dict = std::any_cast<Dict>(&n.object);
    if (!dict) return;
    std::string pickedName = replyText(*dict, kSteps[step].nameKey);
    std::string pickedId = replyText(*dict, kSteps[step].idKey);
    // A choice without an id is ignored and leaves the earlier values and title unchanged.
    if (pickedId.empty()) return;
    Text previous;
    switch (step) {
        case kBank:
            previous = item.cardIdx();
            item.setBankName(pickedName);
            item.setCardIdx(pickedId);
            break;
        case kProvince:
            previous = item.bankProviceId();
            item.setBankProvince(pickedName);
            item.setBankProviceId(pickedId);
            break;
        case kCity:
            previous = item.bankCityId();
            item.setBankCity(pickedName);
            item.setBankCityId(pickedId);
            break;
        case kBranch:
            item.setBranchBankName(pickedName);
            item.setBranchBankId(pickedId);
            break;
    }
    // Picking the same id again keeps the later choices. The branch step has nothing after it, and
    // its `previous` stays empty.
    if (step != kBranch && previous != pickedId) clearAfter(step);
    chosen_[step] = true;
    buttonOf(step)->setTitle(pickedName);
}

bool AddBankcardViewController::textFieldShouldChangeCharacters(ui::TextField& field, ui::TextRange range,
                                                                const std::string& replacement) {
    if (&field != bankCardNumberTextField.get() && &field != confirmBankCardNumberTextFied.get()) return true;
    // Returning false means the field never applies the change itself. On a refused change the
    // text stays as it was.
    if (auto rebuilt = groupedCardNumber(field.text(), range, replacement)) field.setText(*rebuilt);
    return false;
}

bool AddBankcardViewController::textFieldShouldReturn(ui::TextField& field) {
    // The return key makes the field give up focus.
    field.resignFirstResponder(true);
    return true;
}

bool AddBankcardViewController::checkName(std::string& nameOut) {
    // nameOut receives the field text before the checks, so the caller sees it even when the check
    // fails.
    nameOut = realNameTextField->text();
    if (nameOut.empty()) {
        Common::showMsgBox("", localized("InputRealName"), shared_from_this());
        return false;
    }
    // The name travels inside order remarks whose fields are joined by "," and "|".
    if (nameOut.find(',') != std::string::npos || nameOut.find('|') != std::string::npos ||
        nameOut.find("，") != std::string::npos) {
        Common::showMsgBox("", localized("NameWithSeparator"), shared_from_this());
        return false;
    }
    return true;
}

void AddBankcardViewController::addBankCard() {
    // Blocks a second submit while a bind or credit query is in flight. Type 1 pushes without a
    // request and never sets this flag.
    if (submitting_) return;
    std::string number = bankCardNumberTextField->text();
    // The two fields are compared as shown, spaces included. Both are grouped the same way, so
    // equal digits give equal text.
    if (confirmBankCardNumberTextFied->text() != number)
        return FeedbackHUD::showHUDAddedTo(view(), localized("EnterAgain"));
    if (number.empty()) return FeedbackHUD::showHUDAddedTo(view(), localized("InputBankCardNumber"));
    std::size_t length = ui::utf16Length(number);
    // The length counts the group spaces. For example, 12 digits give 14 units and fail, 13 give
    // 16 and pass, 19 give 23 and pass, and 20 give 24 and fail.
    if (length < 16 || length > 23) return FeedbackHUD::showHUDAddedTo(view(), localized("InputCorrectBankCardNumber"));
    // All four picker steps must have a choice made in this form.
    for (bool c : chosen_)
        if (!c) return FeedbackHUD::showHUDAddedTo(view(), localized("ImproveCardInformation"));
    item.setAccountNo(number);
    auto self = std::static_pointer_cast<AddBankcardViewController>(shared_from_this());
    // The new Request replaces any earlier one. It is kept in `request` while its reply is
    // awaited.
    request = Request::initWithDelegate(self);
    std::string holder;
    switch (destinationType) {
        case 2:
            // The binding sends the stored branch: this form's.
            platform::store::UserDefaults::standard().setObject(item.branchBankId().value_or(""),
                                                                AccountKeys::kBranchID);
            submitting_ = true;
            // Spaces are stripped only for the bind. The credit query below sends the number as
            // grouped.
            request->BankCardBind(withoutSpaces(number), "01");
            return;
        case 1: {
            if (!checkName(holder)) return;
            item.setName(holder);
            auto vc = ui::Storyboard::instantiate("Main", "TransferViewController");
            auto receiver = std::dynamic_pointer_cast<BankCardItemReceiver>(vc);
            auto nav = navigationController();
            if (!receiver || !nav) return;
            // The transfer form receives a copy of the item, and this form stays under it in the
            // stack.
            receiver->setBankCardItem(item);
            nav->pushViewController(vc, true);
            return;
        }
        case 3:
            if (!checkName(holder)) return;
            item.setName(holder);
            submitting_ = true;
            request->checkCreditCardInfo(holder, number);
            return;
        default:
            // Any other destinationType does nothing after validation.
            return;
    }
}

void AddBankcardViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // Cleared on every reply, success or failure, so the user can submit again.
    submitting_ = false;
    if (!replySucceeded(dict)) return FeedbackHUD::showHUDAddedTo(view(), replyMessage(dict));
    auto nav = navigationController();
    if (requestType == RequestType::kBankCardBind) {
        // Shown on the navigation's view, which stays while the form goes.
        FeedbackHUD::showHUDAddedTo(nav ? nav->view() : view(), localized("BindingSuccess"));
        if (nav) nav->popViewController(true);
    } else if (requestType == RequestType::kQueryCreditInfo) {
        // The query's bank id and name overwrite the bank chosen in the picker before the item
        // goes to the repayment form.
        item.setCardIdx(replyText(dict, "bankId"));
        item.setBankName(replyText(dict, "bankName"));
        item.setPayMode(replyText(dict, "payMode"));
        auto vc = ui::Storyboard::instantiate("Main", "CreditCardPayDetailViewController");
        auto receiver = std::dynamic_pointer_cast<BankCardItemReceiver>(vc);
        if (!receiver || !nav) return;
        receiver->setBankCardItem(item);
        nav->pushViewController(vc, true);
    }
}

}  // namespace app
