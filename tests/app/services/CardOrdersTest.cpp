// Orders that pay a bank card, against the simulated platform: the transfer to a card and the
// credit-card repayment, from the card handed over to the order the checkout receives, with
// their remarks, speeds, pay types, amount checks and refusals; the credit-card list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/account/AddBankcardViewController.h"
#include "app/data/UserBaseData.h"
#include "app/services/CreditCardPayViewController.h"
#include "app/services/TransferViewController.h"
#include "app/util/DateUtil.h"
#include "platform/text/DateFormat.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "sim/platform/PlatformData.h"
#include "tests/app/services/ServiceFixture.h"

namespace servicetest {
namespace {

using app::CreditCardPayDetailViewController;
using app::TransferViewController;

// The card number every default card carries: tests expect it in full in the order's description
// and on the repayment checkout, masked to its last four digits on the transfer form, and never in
// the log.
constexpr const char* kCard = "6222021234567890";

// Builds the card handed to each form. Its holder name, city id, card index and branch id are the
// first four comma-separated parts of the order remark, so the default card gives the prefix
// "张三,110100,3,102100000001,". The name can be replaced to put a remark separator into it.
app::BankCardItem card(const std::string& name = "张三") {
    app::BankCardItem c;
    c.setName(name);
    c.setAccountNo(std::string(kCard));
    c.setBankCityId(std::string("110100"));
    c.setCardIdx(std::string("3"));
    c.setBranchBankId(std::string("102100000001"));
    c.setBankName(std::string("工商银行"));
    return c;
}

// The contrast of two opaque colours (1 to 21), from their relative luminance.
double contrast(const ui::Color& a, const ui::Color& b) {
    // WCAG relative luminance. Each channel, taken on a 0 to 1 scale, is linearised: below 0.03928
    // it is divided by 12.92, above it follows the 2.4 power curve. The three channels are then
    // weighted, green most.
    auto luminance = [](const ui::Color& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    double la = luminance(a), lb = luminance(b);
    // The lighter luminance goes over the darker, so argument order does not matter, and the 0.05
    // added to both keeps black finite. White on black gives (1 + 0.05) / (0 + 0.05) = 21; equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Fixture over ServiceTest that pins the wall clock and the date settings, so a repayment's
// timestamped remark is predictable. It also opens each card form with a chosen card and submits
// amounts on it.
class CardOrdersTest : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The time parsed here comes back in the repayment remark as "20160325-140509". If it
        // fails to parse, the fatal assertion ends SetUp and the test body is skipped rather than
        // run against a wrong clock.
        auto at = app::DateUtil::dateByString("2016-03-25 14:05:09", "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(at);
        ui_.clock().setWallTime(*at);
    }
    // Opens the transfer form from the Main storyboard, handing it the card through open's setup
    // callback; the card defaults to card().
    std::shared_ptr<TransferViewController> transfer(const app::BankCardItem& item = card()) {
        return open<TransferViewController>("Main", "TransferViewController",
                                            [&](TransferViewController& t) { t.setBankCardItem(item); });
    }
    std::shared_ptr<CreditCardPayDetailViewController> repayment(const app::BankCardItem& item = card()) {
        return open<CreditCardPayDetailViewController>(
            "Main", "CreditCardPayDetailViewController",
            [&](CreditCardPayDetailViewController& r) { r.setBankCardItem(item); });
    }
    // Submits `amount` on the transfer form.
    void submit(TransferViewController& t, const std::string& amount) {
        // The amount is the third field; the first two hold the holder's name and the masked card
        // and take no input. settle() after the tap lets the order request and its reply run
        // before the caller checks them.
        t.inputTextFields.at(2)->setText(amount);
        driver().tap("transferToHim");
        settle();
    }
    // The repayment counterpart, through its sum field and the creditPayBtn button.
    void submit(CreditCardPayDetailViewController& r, const std::string& amount) {
        r.sumTextField->setText(amount);
        driver().tap("creditPayBtn");
        settle();
    }
    // Returns to the form after a submit. It closes any message box and, if a checkout was pushed,
    // pops it without animation, so the next submit taps the form's own button again.
    void backToForm() {
        closeAlert();
        if (checkout()) nav()->popViewController(false);
        settle();
    }

    // Built with the fixture, before SetUp parses the clock, so both that parse and the remark's
    // formatting read the time in Asia/Shanghai.
    platform::text::ScopedDateSettings dates_{"Asia/Shanghai", "zh_CN"};
};

TEST_F(CardOrdersTest, ATransferOrdersToTheCardWithItsRemarkSpeedAndPayType) {
    auto t = transfer();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title(), "转账汇款");
    ASSERT_EQ(t->inputTextFields.size(), 3u);
    EXPECT_EQ(t->inputTextFields[0]->text(), "张三");
    EXPECT_EQ(t->inputTextFields[1]->text(), "************7890");
    EXPECT_FALSE(t->inputTextFields[0]->isUserInteractionEnabled());
    EXPECT_FALSE(t->inputTextFields[1]->isUserInteractionEnabled());
    EXPECT_TRUE(t->inputTextFields[2]->inputView());

    // mark() starts a new count: since("RequestOrder") returns only the requests made after it, so
    // each block sees exactly its own orders.
    mark();
    submit(*t, "100");
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].value("mobileNo"), kMerchant);
    EXPECT_EQ(orders[0].value("merchantId"), "0002000003");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    // Amounts go out in fen: 100 yuan becomes "10000", and 12.3 below becomes "1230".
    EXPECT_EQ(orders[0].value("orderAmt"), "10000");
    EXPECT_EQ(orders[0].value("orderDesc"), kCard);
    // A transfer's remark ends in "|", where a repayment's ends in the time.
    EXPECT_EQ(orders[0].value("orderRemark"), "张三,110100,3,102100000001,|");
    EXPECT_EQ(orders[0].value("commodityIDs"), "");
    EXPECT_EQ(orders[0].value("payTool"), "01");
    auto pay = checkout();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->orderData()->orderAmt(), "10000");
    // With no choice made, the pay type is 1 and is sent as payTool "01", the same as choosing
    // segment 1 below.
    EXPECT_EQ(pay->orderData()->orderPayType(), 1u);
    EXPECT_EQ(pay->orderData()->merchantId(), "0002000003");
    // The transfer checkout shows the card masked; the repayment checkout gets it in full.
    EXPECT_EQ(pay->orderData()->orderAccount(), "************7890");
    EXPECT_FALSE(pay->orderData()->mallOrder());
    EXPECT_FALSE(pay->payWay());
    // Neither the card number, the remark nor the session's token reaches the log.
    EXPECT_FALSE(log_.contains(kCard));
    EXPECT_FALSE(log_.contains("102100000001,|"));
    auto token = app::UserBaseData::current()->token().value_or("");
    // The token must be non-empty, or searching the log for it would prove nothing.
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(log_.contains(token));
    backToForm();

    // The speed picker: real time, then regular again; the pay types by segment.
    const struct {
        std::size_t speed;
        int segment;
        const char *productId, *payTool;
    } cases[] = {{0, 2, "0000000001", "02"}, {1, 0, "0000000000", "03"}, {1, 1, "0000000000", "01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId + std::string(" ") + c.payTool);
        ASSERT_TRUE(driver().tap("choosePayTimeBtn"));
        EXPECT_TRUE(t->speedPicker->isVisible());
        ASSERT_TRUE(t->speedPicker->selectRowByUser(c.speed, 0));
        EXPECT_FALSE(t->speedPicker->isVisible());
        // The button takes the title of the picked row from the form's numArr.
        EXPECT_EQ(t->choosePayTimeBtn->currentTitle(), t->numArr[c.speed]);
        ASSERT_TRUE(t->payTypeSeg->selectSegmentByUser(c.segment));
        mark();
        submit(*t, "12.3");
        orders = since("RequestOrder");
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].value("productId"), c.productId);
        EXPECT_EQ(orders[0].value("payTool"), c.payTool);
        EXPECT_EQ(orders[0].value("orderAmt"), "1230");
        ASSERT_TRUE(checkout());
        EXPECT_EQ(checkout()->orderData()->orderPayType(), static_cast<unsigned>(c.segment));
        EXPECT_EQ(checkout()->orderData()->productId(), c.productId);
        backToForm();
    }
}

// The amount and the pay type are changed while the order is being created: the form sends
// nothing more, and the checkout gets the amount and the pay type the order was created with,
// so the platform takes the payment.
TEST_F(CardOrdersTest, TheCheckoutGetsTheAmountAndPayTypeSentWhateverTheFormShowsWhenTheReplyComes) {
    auto t = transfer();
    mark();
    // The delay applies only to RequestOrder, so the order's reply is held while every other call
    // answers at once.
    auto held = sim::SimFaults::delayed(std::chrono::seconds(30));
    held.onlyFor = "RequestOrder";
    sim_->setFaults(held);
    t->inputTextFields.at(2)->setText("100");
    // Segment 2 sends payTool "02", as the checks after the release expect.
    ASSERT_TRUE(t->payTypeSeg->selectSegmentByUser(2));  // the account
    ASSERT_TRUE(driver().tap("transferToHim"));
    // A held reply is work in flight, so the clock stands still until it is released: wait for
    // the platform to hold the order, not for time to pass.
    ASSERT_TRUE(driver().runUntil([&] { return sim_->heldReplies() == 1; })) << "the order never reached the platform";
    t->inputTextFields.at(2)->setText("999");
    ASSERT_TRUE(t->payTypeSeg->selectSegmentByUser(1));  // the card
    driver().tap("transferToHim");  // a second order would be counted below, once the first is answered
    sim_->releaseHeld();
    // The faults are cleared once the held reply is released, so the checkout's later calls are
    // not delayed.
    sim_->clearFaults();
    settle();
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    // The order carries the values the form had when it was sent: "10000" for 100, not the 999
    // typed while it was held.
    EXPECT_EQ(orders[0].value("orderAmt"), "10000");
    EXPECT_EQ(orders[0].value("payTool"), "02");
    auto pay = checkout();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->orderData()->orderAmt(), "10000");
    EXPECT_EQ(pay->orderData()->orderPayType(), 2u);

    // Paid from the balance, as the order was created for.
    auto& d = driver();
    // Pays through the checkout: request the SMS code, type it, confirm, then type the password in
    // the prompt. The account payment must name the order the checkout received.
    ASSERT_TRUE(d.tap("getCodeBtn"));
    settle();
    ASSERT_TRUE(d.type("codeTextField", sim::kSmsCode));
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    auto prompt = d.alert();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(d.type(prompt->textFields().front(), shelltest::kPassword));
    ASSERT_TRUE(prompt->tapAction("确定"));
    settle();
    auto paid = since("MezraAcctPay");
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].value("orderId"), pay->orderData()->orderId());
    // The simulated database must record the order as paid from the account, matching pay type 2.
    auto status = sim_->db().query("SELECT status, paid_by FROM orders WHERE order_id = ?1",
                                   {pay->orderData()->orderId().value_or("")});
    ASSERT_TRUE(status && !status->empty());
    EXPECT_EQ(status->front()[0].value_or(""), "paid");
    EXPECT_EQ(status->front()[1].value_or(""), "account");
}

TEST_F(CardOrdersTest, ATransferChecksItsFieldsAndTellsARefusal) {
    auto t = transfer();
    mark();
    // Only the empty amount gets a message box; the others get a toast and no message box, because
    // alertMessage() is compared with an empty expected text. Three decimals and a bare ".5" both
    // get Highest2bit, 1000000 and 1234567.8 get Highest, and "0" and "0.00" get
    // InputCorrectAmount.
    const struct {
        const char* amount;
        std::string message;  // a message box
        std::string toast;
    } refused[] = {
        {"", L("IncompleteInformation"), ""},  {"12.345", "", L("Highest2bit")}, {".5", "", L("Highest2bit")},
        {"1000000", "", L("Highest")},         {"1234567.8", "", L("Highest")},  {"0", "", L("InputCorrectAmount")},
        {"0.00", "", L("InputCorrectAmount")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.amount);
        submit(*t, r.amount);
        EXPECT_EQ(alertMessage(), r.message);
        // The toast is compared only where one is expected.
        if (!r.toast.empty()) EXPECT_EQ(lastToast(), r.toast);
        closeAlert();
    }
    // None of the refused amounts reaches the platform.
    EXPECT_TRUE(since("RequestOrder").empty());
    // The platform refuses: a message box with its text; the form stays.
    answer("RequestOrder", "9999", "转账金额超限");
    submit(*t, "100");
    sim_->clearFaults();
    EXPECT_EQ(alertMessage(), "转账金额超限");
    // The message box is the top view controller, and the form is still last on the navigation
    // stack.
    EXPECT_EQ(driver().topViewController(), driver().alert());
    EXPECT_EQ(nav()->viewControllers().back(), t);
    closeAlert();

    // A holder's name holding a separator would shift the remark's parts: nothing is sent.
    for (const char* name : {"张,三", "张|三"}) {
        SCOPED_TRACE(name);
        auto named = transfer(card(name));
        mark();
        submit(*named, "100");
        EXPECT_EQ(alertMessage(), L("NameWithSeparator"));
        EXPECT_TRUE(since("RequestOrder").empty());
        closeAlert();
    }
}

TEST_F(CardOrdersTest, ARepaymentOrdersWithTheTimeInItsRemark) {
    // Builds the default card and sets a pay mode only when one is given. "02" shows 普通还款, while
    // "01" and no mode at all show 实时还款.
    auto withMode = [](const char* mode) {
        auto c = card();
        if (mode) c.setPayMode(std::string(mode));
        return c;
    };
    EXPECT_EQ(repayment(withMode("02"))->chooseTypeBtn->currentTitle(), "普通还款");
    EXPECT_EQ(repayment(withMode("01"))->chooseTypeBtn->currentTitle(), "实时还款");
    auto r = repayment(withMode(nullptr));
    EXPECT_EQ(r->chooseTypeBtn->currentTitle(), "实时还款");
    ASSERT_TRUE(driver().tap("chooseTypeBtn"));
    // Row 1 of the picker switches to 普通还款, which sends productId "0000000000".
    ASSERT_TRUE(r->speedPicker->selectRowByUser(1, 0));
    EXPECT_EQ(r->chooseTypeBtn->currentTitle(), "普通还款");

    mark();
    submit(*r, "1500");
    auto orders = since("RequestOrder");
    ASSERT_EQ(orders.size(), 1u);
    // The repayment merchant differs from the transfer's "0002000003".
    EXPECT_EQ(orders[0].value("merchantId"), "0002000001");
    EXPECT_EQ(orders[0].value("productId"), "0000000000");
    EXPECT_EQ(orders[0].value("orderAmt"), "150000");
    EXPECT_EQ(orders[0].value("orderDesc"), kCard);
    // The fifth remark part is the pinned clock written as date, dash, time: 2016-03-25 14:05:09
    // gives "20160325-140509".
    EXPECT_EQ(orders[0].value("orderRemark"), "张三,110100,3,102100000001,20160325-140509");
    EXPECT_EQ(orders[0].value("commodityIDs"), "");
    EXPECT_EQ(orders[0].value("payTool"), "01");
    auto pay = checkout();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->orderData()->orderAccount(), kCard);
    EXPECT_EQ(pay->orderData()->orderPayType(), 1u);
    EXPECT_EQ(pay->orderData()->merchantId(), "0002000001");
    EXPECT_FALSE(log_.contains("20160325-140509"));
    // Pops the checkout so the form is on top again for the second submit.
    nav()->popViewController(false);
    settle();

    // A second submit while the order is on its way sends nothing, and the checkout gets the
    // pay type the order went out with.
    mark();
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::seconds(30)));
    r->sumTextField->setText("20");
    driver().tap("creditPayBtn");
    // Waits until the form reports an order in flight, so the second submit lands while the first
    // order is held.
    driver().runUntil([&] { return r->isOrdering(); });
    r->actionPay(*r->creditPayBtn);  // the HUD covers the button: the action itself
    // Choosing segment 2 after the send must leave the checkout's pay type at 1.
    ASSERT_TRUE(r->payTypeSeg->selectSegmentByUser(2));
    // releaseHeldReply() must find the held reply; settle() then lets the checkout open.
    ASSERT_TRUE(releaseHeldReply());
    sim_->clearFaults();
    settle();
    EXPECT_EQ(since("RequestOrder").size(), 1u);
    ASSERT_TRUE(checkout());
    EXPECT_EQ(checkout()->orderData()->orderPayType(), 1u);
}

TEST_F(CardOrdersTest, ARepaymentAmountFollowsTheRechargeRuleAndARefusalGoesBackToTheRoot) {
    auto r = repayment();
    mark();
    // An empty amount gets the form's kEmptyAmount message box; the refusals below get only a
    // toast.
    submit(*r, "");
    EXPECT_EQ(alertMessage(), CreditCardPayDetailViewController::kEmptyAmount);
    closeAlert();
    const struct {
        const char* amount;
        const char* key;
    } refused[] = {
        {"abc", "请输入充值金额"}, {"-5", "请输入充值金额"}, {"1000000", "请输入充值金额"}, {"12.345", "CorrectPrice"}};
    // "abc", a negative amount and 1000000 all get the 请输入充值金额 toast, and three decimals get
    // CorrectPrice.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.amount);
        submit(*r, c.amount);
        EXPECT_EQ(lastToast(), L(c.key));
    }
    EXPECT_TRUE(since("RequestOrder").empty());

    // A name with a separator orders nothing.
    auto named = repayment(card("张|三"));
    submit(*named, "100");
    EXPECT_EQ(alertMessage(), L("NameWithSeparator"));
    EXPECT_TRUE(since("RequestOrder").empty());
    closeAlert();
    nav()->popViewController(false);
    settle();

    // Refused: told, and 2 s later back at the root.
    answer("RequestOrder", "9999", "还款失败");
    submit(*r, "0.5");
    sim_->clearFaults();
    EXPECT_EQ(lastToast(), "还款失败");
    EXPECT_GT(nav()->viewControllers().size(), 1u);
    // 100 ms short of kBackAfterFailure the stack is still deeper than the root. 200 ms later, 100
    // ms past it, only the root is left.
    driver().runFor(CreditCardPayDetailViewController::kBackAfterFailure - std::chrono::milliseconds(100));
    EXPECT_GT(nav()->viewControllers().size(), 1u);
    driver().runFor(std::chrono::milliseconds(200));
    settle();
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

TEST_F(CardOrdersTest, TheCreditCardListShowsBandsOpensTheFormAndUnbindsByCard) {
    // Two more bind-type 04 cards for the merchant. The list then shows three rows, and row 1 is
    // the first card inserted here.
    sim_->db().query(
        "INSERT INTO bank_cards (mobile, account_no, holder, bank_name, bank_id, bind_type) VALUES"
        " (?1, '6225880112233458', '张三', '招商银行', '308', '04'),"
        " (?1, '6225880112233466', '张三', '招商银行', '308', '04')",
        {kMerchant});
    mark();
    auto list = open<app::CreditCardPayViewController>("Main", "CreditCardPayViewController",
                                                       [](app::CreditCardPayViewController& l) {
                                                           l.item = {{"title", "信用卡还款"}, {"announce", "实时到账"}};
                                                       });
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "信用卡还款");
    auto lists = since("GetBankCardList2");
    ASSERT_EQ(lists.size(), 1u);
    // The list request asks for bind-type 04 cards from index 0, ten at most.
    EXPECT_EQ(lists[0].value("bindType"), "04");
    EXPECT_EQ(lists[0].value("cardIdx"), "0");
    EXPECT_EQ(lists[0].value("cardNum"), "10");
    ASSERT_EQ(list->tableView->numberOfRows(0), 3u);
    EXPECT_FALSE(list->noBankCark->isVisible());
    // The bands alternate by row, pale for rows 0 and 2 and red for row 1; tag 5 is the band view.
    const ui::Color bands[] = {ui::Color::rgb(224, 224, 169), ui::Color::rgb(187, 95, 95),
                               ui::Color::rgb(224, 224, 169)};
    for (std::size_t row = 0; row < 3; ++row) {
        auto cell = list->tableView->cellForRow({0, row});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->contentView()->viewWithTag(5)->backgroundColor(), bands[row]);
        for (int tag : {2, 4}) {  // the bank's name and the card number read on the band
            auto text = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(tag));
            // 4.5 to 1 is the WCAG minimum contrast for normal text.
            EXPECT_GE(contrast(text->textColor(), bands[row]), 4.5) << "row " << row << " tag " << tag;
        }
        // The number on the band is masked from its first four characters.
        EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(4))->text().substr(0, 4),
                  "****");
    }
    EXPECT_EQ(list->heightForRow(*list->tableView, {0, 0}), 135);

    // A row opens the repayment form with its card.
    ASSERT_TRUE(list->tableView->selectRowByUser({0, 1}));
    settle();
    auto form = driver().top<CreditCardPayDetailViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->bankCardItem.accountNo(), "6225880112233458");
    nav()->popViewController(false);
    settle();

    // Two swipes before the replies: each reply removes the card it answers for.
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::seconds(5)));
    // With replies held for 5 s, the first two swipes are both on row 0 and name the same card,
    // while the third names row 2. Afterwards the middle card, 6225880112233458, must be the only
    // one left. That holds only if each reply removes the card it answers for, not whatever row
    // sits at that index by then.
    list->commitEditingStyle(*list->tableView, ui::EditingStyle::Delete, {0, 0});
    list->commitEditingStyle(*list->tableView, ui::EditingStyle::Delete, {0, 0});  // the same card: sent once
    list->commitEditingStyle(*list->tableView, ui::EditingStyle::Delete, {0, 2});
    sim_->clearFaults();
    sim_->releaseHeld();
    settle();
    ASSERT_EQ(list->tableView->numberOfRows(0), 1u);
    EXPECT_EQ(list->bankData->bankCardArr()[0].accountNo(), "6225880112233458");
    EXPECT_FALSE(list->noBankCark->isVisible());

    // The add button opens the add-card form; the layout's segue opens it in credit-card mode.
    EXPECT_FALSE(list->shouldPerformSegueWithIdentifier(app::CreditCardPayViewController::kDetailSegue, nullptr));
    EXPECT_TRUE(list->shouldPerformSegueWithIdentifier(app::CreditCardPayViewController::kAddSegue, nullptr));
    ASSERT_TRUE(list->performSegueWithIdentifier(app::CreditCardPayViewController::kAddSegue, nullptr));
    settle();
    auto add = driver().top<app::AddBankcardViewController>();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->destinationType, 3u);
}

TEST_F(CardOrdersTest, AnEmptyCreditCardListKeepsTheNoCardPicture) {
    // Removing every bind-type 04 card leaves the list with no rows. The no-card picture and its
    // tip stay visible, and the notes label reads 信用卡还款 even though the list is given no item.
    sim_->db().query("DELETE FROM bank_cards WHERE bind_type = '04'", {});
    auto list = open<app::CreditCardPayViewController>("Main", "CreditCardPayViewController");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->notes->text(), "信用卡还款");
    EXPECT_EQ(list->tableView->numberOfRows(0), 0u);
    EXPECT_TRUE(list->noBankCark->isVisible());
    EXPECT_EQ(list->noBankCarktip->text(), "你还没有绑定过银行卡哦");
}

}  // namespace
}  // namespace servicetest
