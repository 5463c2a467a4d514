// Bank cards: the add-card form (grouping, checks, the picker chain and what each kind of form
// does on submit), the pickers' searches, and the card list with its unbinding and chooser.
#include "AccountFixture.h"

#include "app/account/AddBankcardViewController.h"
#include "app/account/BankCardListViewController.h"
#include "app/account/CardScreens.h"
#include "app/account/PlacePickerViewController.h"
#include "app/account/TakeCashViewController.h"
#include "app/util/AccountKeys.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"

namespace accounttest {
namespace {

using app::AddBankcardViewController;
using app::PlacePickerViewController;
using platform::store::UserDefaults;

constexpr const char* kNumber = "6222021234567890";
constexpr const char* kGrouped = "6222 0212 3456 7890";

// The fixture adds helpers for the add-card form, its chain of pickers and its stored choices on
// top of the account fixture.
class CardsTest : public AccountTest {
  protected:
    // Opens the account first, then marks the operation log, so since() in a test sees only what
    // the form and the later steps send. The type and holder name are set in the push callback,
    // which runs before the form shows, so the form appears already set up for that kind.
    std::shared_ptr<AddBankcardViewController> openForm(unsigned type, const std::string& name = "张三") {
        openAccount();
        mark();
        return push<AddBankcardViewController>("AddBankcardVC", [&](AddBankcardViewController& f) {
            f.destinationType = type;
            f.name = name;
        });
    }
    // An absent key and a key stored as an empty string both read back as "", so a test cannot
    // tell the two apart through this helper.
    std::string stored(const char* key) { return UserDefaults::standard().stringForKey(key).value_or(""); }
    // Taps the picker button and the row showing `name` in the picker it opens.
    void pick(const char* button, const std::string& name) {
        // The ASSERTs in this void helper end only the helper on failure, not the test that calls
        // it. The failure is still recorded, so the test fails either way.
        ASSERT_TRUE(driver().tap(button));
        settle();
        // Checks that a picker is really on top before tapping a row, so a refused button shows up
        // here with its name rather than as a missing title.
        ASSERT_TRUE(driver().top<PlacePickerViewController>()) << button;
        ASSERT_TRUE(driver().tapTitle(name)) << name;
        settle();
    }
    // Fills both number fields and then ends editing, so any end-of-edit handling on the fields
    // has run before a test taps submit.
    void typeNumbers(const std::string& number, const std::string& confirm) {
        fill("bankCardNumberTextField", number);
        fill("confirmBankCardNumberTextFied", confirm);
        driver().endEditing();
    }
    // The picks must run in this order: each picker opens only once the choice before it has been
    // made (see EachPickerOpensOnlyAfterTheChoiceBeforeIt).
    void chooseAll() {
        pick("bankListButton", "工商银行");
        pick("provincesListButton", "广东");
        pick("cityListButton", "广州市");
        pick("banchListButton", "工商银行广州市分行营业部");
    }
    // Returns the message of the alert on screen, or "" when there is none, so an EXPECT on it
    // fails cleanly instead of dereferencing null.
    std::string msgBox() { return driver().alert() ? driver().alert()->message() : std::string(); }
};

// The grouping is checked twice: once on the static function with explicit edits, and once through
// typing into the live form.
TEST_F(CardsTest, CardNumbersAreGroupedInFoursAsTheyAreTyped) {
    // Each case gives the text before the edit, the range being replaced (start and length), the
    // replacement, and the expected text. nullopt means the edit is refused and the field keeps
    // its old text. Example: "6222" with "0" inserted at 4 gives "62220", which is regrouped as
    // "6222 0". Deleting the "0" at 5 from "6222 0" leaves "6222 ", and the trailing space is
    // dropped to give "6222". A letter or a dash refuses the whole edit.
    struct Case {
        const char* current;
        ui::TextRange range;
        const char* replacement;
        std::optional<std::string> result;
    } cases[] = {
        {"", {0, 0}, kNumber, kGrouped},        {"6222", {4, 0}, "0", "6222 0"},
        {"6222 0", {4, 1}, "", "6222 0"},  // deleting the space gives the same text back
        {"6222 0", {5, 1}, "", "6222"},    // no trailing space
        {"6222", {4, 0}, "a", std::nullopt},    {"", {0, 0}, "6222-0212", std::nullopt},
        {"", {0, 0}, "6222 0212", "6222 0212"},  // spaces in a paste are dropped first
    };
    // The static function is called with no form on screen, so these cases do not depend on any
    // view state.
    for (const auto& c : cases)
        EXPECT_EQ(AddBankcardViewController::groupedCardNumber(c.current, c.range, c.replacement), c.result)
            << c.current << " + " << c.replacement;
    // Type 2 is the kind that binds on submit, as the bind test below shows. Its holder name comes
    // in and is read-only.
    auto form = openForm(2);
    ASSERT_TRUE(form);
    // Typing the 16 digits in one go ends up as the same four groups of four that the static case
    // gives.
    driver().type("bankCardNumberTextField", kNumber);
    EXPECT_EQ(driver().text("bankCardNumberTextField"), kGrouped);
    // A refused character leaves the grouped text exactly as it was, with no partial change.
    driver().type("bankCardNumberTextField", "x");
    EXPECT_EQ(driver().text("bankCardNumberTextField"), kGrouped);
    EXPECT_EQ(driver().text("realNameTextField"), "张三");
    EXPECT_FALSE(driver().find<ui::TextField>("realNameTextField")->isEditable());
}

// The same form is reused for every case. fill replaces both fields each time, so no case sees
// text left over from the one before.
TEST_F(CardsTest, SubmitChecksComeInOrder) {
    auto form = openForm(2);
    ASSERT_TRUE(form);
    struct Case {
        std::string number, confirm;
        std::string toast;
    } cases[] = {
        {"", "6222", L("EnterAgain")},
        {"62220212345678", "62220212345679", L("EnterAgain")},
        {"", "", L("InputBankCardNumber")},
        {"622202123456", "622202123456", L("InputCorrectBankCardNumber")},                  // 12 digits
        {"62220212345678901234", "62220212345678901234", L("InputCorrectBankCardNumber")},  // 20
        {"6222021234567", "6222021234567", L("ImproveCardInformation")},                    // 13 pass
        {"6222021234567890123", "6222021234567890123", L("ImproveCardInformation")},        // 19 pass
    };
    // The cases show the order of the checks. A mismatch is reported before emptiness: "" against
    // "6222" gives EnterAgain. Then the length is checked, with 12 and 20 digits refused and 13
    // and 19 accepted. A number that passes these checks only reaches ImproveCardInformation,
    // because no bank or branch has been picked.
    for (const auto& c : cases) {
        typeNumbers(c.number, c.confirm);
        ASSERT_TRUE(driver().tap("comfirtbtn"));
        EXPECT_EQ(lastToast(), c.toast) << c.number << " / " << c.confirm;
    }
    // Settling lets any reply come in before checking that none of the refused submits sent a
    // bind.
    settle();
    EXPECT_TRUE(since("BankCardBind").empty());
}

// Each case taps a picker button before the step it depends on. The toast names the missing step,
// and the form stays on top.
TEST_F(CardsTest, EachPickerOpensOnlyAfterTheChoiceBeforeIt) {
    auto form = openForm(2);
    ASSERT_TRUE(form);
    auto& d = driver();
    struct Case {
        const char* button;
        std::string toast;
    } early[] = {{"bankListButton", L("InputBankCardNumber")},
                 {"provincesListButton", L("ChooseBelongBank")},
                 {"cityListButton", L("ChooseProvinces")},
                 {"banchListButton", L("ChooseCity")}};
    for (const auto& c : early) {
        ASSERT_TRUE(d.tap(c.button));
        EXPECT_EQ(lastToast(), c.toast) << c.button;
        EXPECT_EQ(d.topViewController(), form);
    }
    // A picker left without a choice opens nothing after it.
    typeNumbers(kNumber, kNumber);
    pick("bankListButton", "工商银行");
    ASSERT_TRUE(d.tap("provincesListButton"));
    settle();
    // The pop does not go through a row, so no province is stored or reported back to the form.
    accountNav()->popViewController(false);
    ASSERT_TRUE(d.tap("cityListButton"));
    EXPECT_EQ(lastToast(), L("ChooseProvinces"));
    EXPECT_EQ(d.topViewController(), form);
    settle();
    // Only the province list was requested, and it carries no provinceCode. The city picker never
    // got far enough to ask for cities.
    ASSERT_EQ(since("CitiesCode").size(), 1u);  // the province list only
    EXPECT_FALSE(since("CitiesCode")[0].child("provinceCode"));

    // A city picker opened with no province stored asks for nothing.
    UserDefaults::standard().removeObjectForKey(app::AccountKeys::kProvincesID);
    mark();
    auto city = push<PlacePickerViewController>("cityVC");
    ASSERT_TRUE(city);
    EXPECT_TRUE(since("CitiesCode").empty());
    EXPECT_TRUE(city->entries().empty());
}

// The four provinces come from the simulator's seeded data.
TEST_F(CardsTest, ProvincesAreFoundByPinyinInitialsOrByName) {
    openAccount();
    mark();
    auto picker = push<PlacePickerViewController>("provincesVC");
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->entries().size(), 4u);
    auto& d = driver();
    // Collects the names in the picker's current search results, in the order they are shown.
    auto results = [&] {
        std::vector<std::string> out;
        for (auto& e : picker->searchResults()) out.push_back(e.name);
        return out;
    };
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"gd", {"广东"}}, {"GD", {"广东"}}, {"g", {"广东", "广西"}}, {"广", {"广东", "广西"}}, {"bj", {"北京"}}};
    // Initials match without regard to case ("gd" and "GD"). One initial matches every province
    // that starts with it, so "g" gives two. A Chinese prefix also matches. Results keep the list
    // order.
    for (const auto& c : cases) {
        fill("searchField", c.text);
        EXPECT_EQ(results(), c.found) << c.text;
        EXPECT_TRUE(picker->searchDisplayController->isShowingResults());
    }
    // Clearing the text both empties the results and hides the results table.
    fill("searchField", "");
    EXPECT_TRUE(results().empty());
    EXPECT_FALSE(picker->searchDisplayController->isShowingResults());

    // The observer records the Json object of any "tongzhi" notification, so the test can check
    // what the picker announces on a choice.
    Json posted;
    auto token = platform::events::NotificationCenter::defaultCenter().addObserver(
        "tongzhi", [&](const platform::events::Notification& n) {
            // any_cast on a pointer gives null when the object is not a Json, so other payloads
            // are ignored rather than throwing.
            if (auto* j = std::any_cast<Json>(&n.object)) posted = *j;
        });
    // "g" and then a typed "d" make "gd", which narrows the results to the single row that
    // tapTitle then taps.
    fill("searchField", "g");
    d.type("searchField", "d");
    ASSERT_TRUE(d.tapTitle("广东"));
    // A choice is stored under both the id key and the name key, posted with the same id and name,
    // and the picker closes.
    EXPECT_EQ(stored(app::AccountKeys::kProvincesID), "44");
    EXPECT_EQ(stored(app::AccountKeys::kProvincesName), "广东");
    EXPECT_EQ(posted, (Json{{"provinceName", "广东"}, {"provinceId", "44"}}));
    EXPECT_NE(d.topViewController(), picker);
}

// Starts from the hub so that the card list is the screen the form returns to after the bind.
TEST_F(CardsTest, ABindSendsThisFormsBranchAndTheListShowsTheNewCard) {
    openAccount();
    auto hub = driver().top<app::MyAccountViewController>();
    ASSERT_TRUE(hub->myAccountTableView->selectRowByUser({0, 1}));
    settle();
    auto list = driver().top<app::WithdrawalViewController>();
    ASSERT_TRUE(list);
    // The seeded merchant already has one card. Its row text is bank, card type and last four
    // digits, joined with "|".
    EXPECT_EQ(rowTexts(*list->withdrawalTableView), std::vector<std::string>{"工商银行|储蓄卡|尾号3446储蓄卡"});
    ASSERT_TRUE(driver().tap("addBankCardButton"));
    auto form = driver().top<AddBankcardViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->destinationType, 2u);
    EXPECT_EQ(driver().text("realNameTextField"), "张三");
    typeNumbers(kNumber, kNumber);
    pick("bankListButton", "工商银行");
    EXPECT_EQ(driver().text("bankListButton"), "工商银行");
    pick("provincesListButton", "广东");
    pick("cityListButton", "广州市");

    // Two branches of one name: the one chosen is the one bound.
    ASSERT_TRUE(driver().tap("banchListButton"));
    settle();
    auto branches = driver().top<PlacePickerViewController>();
    ASSERT_TRUE(branches);
    ASSERT_EQ(branches->entries().size(), 3u);
    const std::string twin = branches->entries()[2].id;
    ASSERT_EQ(branches->entries()[1].name, branches->entries()[2].name);
    // The search results keep the list order, so row 1 of the two matches is entries[2], the twin
    // whose id must be stored.
    fill("searchField", "dyzh");  // 第一支行
    ASSERT_EQ(branches->searchResults().size(), 2u);
    ASSERT_TRUE(branches->searchDisplayController->searchResultsTableView()->selectRowByUser({0, 1}));
    settle();
    EXPECT_EQ(stored(app::AccountKeys::kBranchID), twin);

    // Something else changes the stored branch meanwhile: the bind still sends this form's.
    UserDefaults::standard().setObject(std::string("308440100001"), app::AccountKeys::kBranchID);
    mark();
    // The second tap comes before any reply. Only one bind may be sent.
    ASSERT_TRUE(driver().tap("comfirtbtn"));
    ASSERT_TRUE(driver().tap("comfirtbtn"));  // sends nothing more
    settle();
    auto bind = since("BankCardBind");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_EQ(bind[0].value("bankId"), twin);
    EXPECT_EQ(bind[0].value("accountNo"), kNumber);
    EXPECT_EQ(bind[0].value("bandType"), "01");
    EXPECT_EQ(lastToast(), L("BindingSuccess"));
    EXPECT_EQ(driver().topViewController(), list);
    // Coming back to the list fetches it once more, and the new card shows at the end with its
    // last four digits, 7890.
    EXPECT_EQ(since("GetBankCardList2").size(), 1u);  // fetched again on return
    EXPECT_EQ(rowTexts(*list->withdrawalTableView).back(), "工商银行|储蓄卡|尾号7890储蓄卡");
    // No line of the log may contain the card number as typed.
    for (const auto& line : log_.lines()) EXPECT_EQ(line.find(kNumber), std::string::npos) << line;
}

// After all four picks, choosing the same province again keeps the later choices. Choosing a
// different bank clears the province, city and branch.
TEST_F(CardsTest, AnEarlierChoiceChangedClearsTheLaterOnes) {
    auto form = openForm(2);
    ASSERT_TRUE(form);
    typeNumbers(kNumber, kNumber);
    chooseAll();
    ASSERT_TRUE(form->chosen(AddBankcardViewController::kBranch));
    pick("provincesListButton", "广东");  // the same province again: the rest stays
    EXPECT_TRUE(form->chosen(AddBankcardViewController::kBranch));
    pick("bankListButton", "建设银行");
    for (auto step :
         {AddBankcardViewController::kProvince, AddBankcardViewController::kCity, AddBankcardViewController::kBranch})
        EXPECT_FALSE(form->chosen(step));
    // Clearing also drops the branch id held in the form's item, and the branch button goes back
    // to its prompt text.
    EXPECT_FALSE(form->item.branchBankId());
    EXPECT_EQ(driver().text("banchListButton"), "请选择开户支行");
    ASSERT_TRUE(driver().tap("cityListButton"));
    EXPECT_EQ(lastToast(), L("ChooseProvinces"));
    // With the later steps cleared, submit is refused as incomplete and sends nothing.
    ASSERT_TRUE(driver().tap("comfirtbtn"));
    EXPECT_EQ(lastToast(), L("ImproveCardInformation"));
}

// Type 1 leaves the holder name editable. Each refused name gets an alert, and confirming the
// alert keeps the form on top.
TEST_F(CardsTest, TransferAndCreditCardFormsNeedAPlainHolderName) {
    auto form = openForm(1);
    ASSERT_TRUE(form);
    auto& d = driver();
    EXPECT_TRUE(d.find<ui::TextField>("realNameTextField")->isEditable());
    typeNumbers(kNumber, kNumber);
    chooseAll();
    struct Case {
        const char* name;
        std::string box;
    } refused[] = {{"", L("InputRealName")}, {"张,三", L("NameWithSeparator")}, {"张|三", L("NameWithSeparator")}};
    for (const auto& c : refused) {
        fill("realNameTextField", c.name);
        ASSERT_TRUE(d.tap("comfirtbtn"));
        EXPECT_EQ(msgBox(), c.box) << c.name;
        d.tapAlertButton("确认");
        EXPECT_EQ(d.topViewController(), form);
    }
    // A valid name moves on to a transfer screen with the card details in hand. The number is
    // passed grouped, unlike the bind, which sends digits only.
    fill("realNameTextField", "李四");
    ASSERT_TRUE(d.tap("comfirtbtn"));
    auto transfer = d.top<app::CardFormPlaceholder>();
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->className(), "TransferViewController");
    EXPECT_EQ(transfer->bankCardItem.accountNo(), kGrouped);
    EXPECT_EQ(transfer->bankCardItem.name(), "李四");
    EXPECT_EQ(transfer->bankCardItem.branchBankName(), "工商银行广州市分行营业部");
    // This kind binds nothing and queries nothing. It only hands the card on.
    settle();
    EXPECT_TRUE(since("BankCardBind").empty());
    EXPECT_TRUE(since("QueryCreditInfo").empty());

    // Type 3 is pushed without a name, so the field starts empty and must be filled in.
    accountNav()->popToRootViewController(false);
    form =
        push<AddBankcardViewController>("AddBankcardVC", [](AddBankcardViewController& f) { f.destinationType = 3; });
    EXPECT_EQ(d.text("realNameTextField"), "");
    typeNumbers(kNumber, kNumber);
    chooseAll();
    fill("realNameTextField", "李四");
    mark();
    ASSERT_TRUE(d.tap("comfirtbtn"));
    settle();
    // Type 3 sends one credit query with the typed name and the grouped number. The repay screen's
    // item is filled from the reply to that query.
    auto query = since("QueryCreditInfo");
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(query[0].value("realName"), "李四");
    EXPECT_EQ(query[0].value("accountNo"), kGrouped);
    auto repay = d.top<app::CardFormPlaceholder>();
    ASSERT_TRUE(repay);
    EXPECT_EQ(repay->className(), "CreditCardPayDetailViewController");
    EXPECT_EQ(repay->bankCardItem.bankName(), "招商银行");
    EXPECT_EQ(repay->bankCardItem.cardIdx(), "308");
    EXPECT_EQ(repay->bankCardItem.payMode(), "01");
}

// Adds two cards for the seeded merchant, so the list shows three: the seeded card ending 3446,
// then these two in insertion order.
TEST_F(CardsTest, TheCardListOpensByKindUnbindsTheRightCardsAndTheChooserHandsBackAnIndex) {
    for (const char* number : {"6222020200112233453", "6222020200112233461"})
        sim_->db().query(
            "INSERT INTO bank_cards (mobile, account_no, holder, bank_name, bank_id, bind_type) VALUES"
            " (?1, ?2, '张三', '工商银行', '102440100001', '01')",
            {kMerchant, number});
    openAccount();
    mark();
    auto list = push<app::WithdrawalViewController>("WithdrawalVC",
                                                    [](app::WithdrawalViewController& l) { l.destinationType = 2; });
    ASSERT_TRUE(list);
    // Opening the list sends exactly one request. Type 2 asks with bindType "01", cardIdx "0" and
    // cardNum "10".
    auto sent = since("GetBankCardList2");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("bindType"), "01");
    EXPECT_EQ(sent[0].value("cardIdx"), "0");
    EXPECT_EQ(sent[0].value("cardNum"), "10");
    EXPECT_FALSE(driver().isShown("noBankCark"));
    // Takes the last characters of each row. Their number is the byte length of "3446储蓄卡", and
    // every row ends in four digits plus the same suffix, so the cut falls in the same place on
    // each row.
    auto tails = [&] {
        std::vector<std::string> out;
        for (auto& t : rowTexts(*list->withdrawalTableView))
            out.push_back(t.substr(t.size() - std::string("3446储蓄卡").size()));
        return out;
    };
    ASSERT_EQ(tails(), (std::vector<std::string>{"3446储蓄卡", "3453储蓄卡", "3461储蓄卡"}));

    // A tap opens the withdrawal with the card.
    ASSERT_TRUE(list->withdrawalTableView->selectRowByUser({0, 1}));
    auto take = driver().top<app::TakeCashViewController>();
    ASSERT_TRUE(take);
    EXPECT_EQ(take->cardNumber, "6222020200112233453");
    EXPECT_EQ(take->cardIdx, list->bankCardData->bankCardArr()[1].cardIdx());
    accountNav()->popToViewController(list, false);
    settle();

    // A refused unbind keeps the row; two swipes before the replies unbind the two cards swiped.
    answer("BankCardUnBind", "9008");
    ASSERT_TRUE(list->withdrawalTableView->commitDeleteByUser({0, 0}));
    settle();
    EXPECT_EQ(msgBox(), "失败了");
    driver().tapAlertButton("确认");
    EXPECT_EQ(tails().size(), 3u);
    sim_->clearFaults();
    mark();
    // All three swipes come before any reply, so the rows have not moved yet. Row 0 is 3446 both
    // times and row 1 is 3453. That makes two distinct cards and two requests, and only 3461 is
    // left.
    ASSERT_TRUE(list->withdrawalTableView->commitDeleteByUser({0, 0}));
    ASSERT_TRUE(list->withdrawalTableView->commitDeleteByUser({0, 1}));
    ASSERT_TRUE(list->withdrawalTableView->commitDeleteByUser({0, 0}));  // the same card again: not sent twice
    settle();
    EXPECT_EQ(since("BankCardUnBind").size(), 2u);
    EXPECT_EQ(tails(), std::vector<std::string>{"3461储蓄卡"});

    // The chooser hands back the index of the row picked, and closes.
    sim_->db().query(
        "INSERT INTO bank_cards (mobile, account_no, holder, bank_name, bank_id, bind_type) VALUES"
        " (?1, '6222020200112233479', '张三', '工商银行', '102440100001', '01'),"
        " (?1, '6222020200112233487', '张三', '工商银行', '102440100001', '01')",
        {kMerchant});
    std::string chosen;
    // The block is set in the push callback, so it is in place before a row can be picked.
    auto chooser = push<app::chooseBankCardListController>(
        "chooseBankCardListController", [&](app::chooseBankCardListController& c) {
            c.destinationType = 2;
            c.chooseBankCardNumBlock([&](const std::string& index) { chosen = index; });
        });
    ASSERT_TRUE(chooser);
    // The index is handed back as the text of the row number picked. Picking also pops back to the
    // list.
    ASSERT_TRUE(chooser->withdrawalTableView->selectRowByUser({0, 2}));
    EXPECT_EQ(chosen, "2");
    EXPECT_EQ(driver().topViewController(), list);
}

// A newly registered merchant has no cards. Type 1 asks with bindType "02", and the title comes
// from the item passed in.
TEST_F(CardsTest, AMerchantWithoutCardsSeesTheNoCardPicture) {
    openAccount(sim::NewMerchant::kMobile, sim::NewMerchant::kPassword);
    mark();
    auto list = push<app::WithdrawalViewController>("WithdrawalVC", [](app::WithdrawalViewController& l) {
        l.destinationType = 1;
        l.item = {{"title", "转账到银行卡"}, {"announce", "实时到账,手续费0.5%"}};
    });
    ASSERT_TRUE(list);
    EXPECT_EQ(since("GetBankCardList2").at(0).value("bindType"), "02");
    EXPECT_EQ(list->title(), "转账到银行卡");
    // With no cards, the no-card picture and its tip are shown, and the table has no rows.
    EXPECT_TRUE(driver().isShown("noBankCark"));
    EXPECT_EQ(driver().text("noBankCarktip"), "你还没有绑定过银行卡哦");
    EXPECT_EQ(list->withdrawalTableView->numberOfRows(0), 0u);
}

}  // namespace
}  // namespace accounttest
