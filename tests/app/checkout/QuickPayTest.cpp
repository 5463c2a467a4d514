// Quick pay against the simulated platform: the bound-card list (rows, empty state, unbinding),
// the card forms and their checks, the order screen with a bound and with an entered card
// (the block the platform decrypts, with and without an SMS code), refusals, faults, and what
// the logs keep.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/checkout/BankCardBindViewController.h"
#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/MyBankListViewController.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "app/util/Marovell.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/text/Hex.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "tests/app/checkout/PaymentFixture.h"

namespace paytest {
namespace {

namespace ui = platform::ui;
using app::BankCardBindViewController;
using app::MyBankListViewController;
using app::QuickPayOrderViewController;

// Used by the tests as the card whose form leads straight to the order screen; its block carries
// empty validity and CVV2 fields, so the card number is followed by "&&&" and the phone.
constexpr const char* kDebitCard = "6222021234567890128";  // passes the check digit; type 1
// Used as the card whose form leads to the details form first; its block carries the validity
// "0829" and CVV2 "987" that enterCard types by default, between the card number and the phone.
constexpr const char* kCreditCard = "4111111111111111";    // passes the check digit; type 2
constexpr const char* kHolder = "李四";
// Ends in a lower-case x on purpose: the tests expect the card item and the block to carry it
// upper-cased, "11010119900307123X".
constexpr const char* kId = "11010119900307123x";
constexpr const char* kPhone = "13912345678";

// Adds to the payment world a record of cart-clearing notifications, helpers that open the card
// list and the card form with an order, and the decrypting of the block each application sends.
class QuickPayTest : public PaymentTest {
  protected:
    // The observer is registered after the base setup so every test starts with an empty
    // cartClears_. Each paid order is expected to add exactly one entry.
    void SetUp() override {
        PaymentTest::SetUp();
        clears_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            "ClearShoppingCartNotification", [this](const platform::events::Notification& n) {
                // std::any_cast on a pointer yields null instead of throwing when the object is
                // not a std::string. Such a notification is recorded as "?", so an unexpected
                // payload still counts but fails any comparison with the expected text.
                auto* text = std::any_cast<std::string>(&n.object);
                cartClears_.push_back(text ? *text : "?");
            });
    }

    // The order is set before the push because push settles the screen at once; the list must
    // already hold its order by then.
    std::shared_ptr<MyBankListViewController> openList(std::shared_ptr<app::OrderData> order) {
        auto list = std::dynamic_pointer_cast<MyBankListViewController>(
            ui::Storyboard::instantiate("QuickPay", "MyBankListViewController"));
        list->setOrderData(std::move(order));
        return push(list);
    }
    std::shared_ptr<BankCardBindViewController> openForm(std::shared_ptr<app::OrderData> order) {
        auto form = std::dynamic_pointer_cast<BankCardBindViewController>(
            ui::Storyboard::instantiate("QuickPay", "BankCardBindViewController"));
        form->setOrderData(std::move(order));
        return push(form);
    }
    // Each field is cleared first, so text left by the previous case in a loop never runs on into
    // the next. An empty value leaves the field empty rather than typing nothing into old text.
    void fill(const std::string& card, const std::string& name, const std::string& id, const std::string& phone) {
        for (auto [field, text] : {std::pair{"cardNum", card}, {"name", name}, {"icCard", id}, {"phone", phone}}) {
            driver().clear(field);
            if (!text.empty()) driver().type(field, text);
        }
    }
    // The entered card's forms, from the card form to the order screen.
    std::shared_ptr<QuickPayOrderViewController> enterCard(std::shared_ptr<app::OrderData> order,
                                                           const std::string& card, const std::string& name = kHolder,
                                                           const std::string& valid = "0829",
                                                           const std::string& cvv2 = "987") {
        // A fresh form is pushed on every call, even when one is already on the stack. The details
        // step is answered only if the card type led there, so debit and credit cards both end on
        // the order screen, or null if something else is on top.
        openForm(std::move(order));
        fill(card, name, kId, kPhone);
        EXPECT_TRUE(driver().tap("nextBtn"));
        settle();
        if (topClass() == "AddCardDetailInfoViewController") {
            driver().type("validDate", valid);
            driver().type("cvv2", cvv2);
            EXPECT_TRUE(driver().tap("comfirt"));
            settle();
        }
        return driver().top<QuickPayOrderViewController>();
    }
    // The decrypted quick-pay block of an application.
    std::string block(const sim::Envelope& apply) {
        // The block travels encrypted under the simulated platform's quick-pay key. A failed
        // decryption returns a marker text, so the comparison fails with a readable value instead
        // of dereferencing an empty optional.
        auto plain = sim_->keys().decrypt(sim::SimKeys::kQuickPay, apply.value("payInfo"));
        return plain ? *plain : std::string("(undecryptable)");
    }
    // The go-back after a payment is checked through this: only the root controller is left on the
    // current tab's stack.
    bool atRoot() { return nav()->viewControllers().size() == 1; }

    // Holds the notification registration for the fixture's lifetime, so the observer keeps
    // feeding cartClears_ while the test runs.
    platform::events::ObserverToken clears_;
    std::vector<std::string> cartClears_;
};

TEST_F(QuickPayTest, ABoundCardIsListedMaskedAndPaysWithItsBindingAlone) {
    auto order = newOrder("1234");
    auto list = openList(order);
    EXPECT_FALSE(driver().isShown("noBankCark"));
    EXPECT_FALSE(driver().isShown("noBankCarktip"));
    ASSERT_EQ(list->bankTableView->numberOfRows(0), 1u);
    auto cell = list->bankTableView->cellForRow({0, 0});
    auto label = [&](int tag) { return std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(tag)); };
    EXPECT_EQ(label(MyBankListViewController::kBankNameTag)->text(), "工商银行");
    // The mask is fifteen asterisks followed by the last four digits of the bound card.
    EXPECT_EQ(label(MyBankListViewController::kCardNoTag)->text(), "***************3446");

    ASSERT_TRUE(list->bankTableView->selectRowByUser({0, 0}));
    settle();
    auto pay = driver().top<QuickPayOrderViewController>();
    ASSERT_TRUE(pay);
    ASSERT_TRUE(pay->bankCardItem() && pay->bankCardItem()->isBind());
    // The order was made for "1234" fen, which the screen shows as 1234 / 100 = "12.34".
    EXPECT_EQ(driver().text("orderAmt"), "12.34");
    EXPECT_EQ(driver().text("account"), shelltest::kMerchant);
    EXPECT_EQ(driver().text("bankCardNum"), "***************3446");

    ASSERT_TRUE(driver().tap("comfirt"));
    settle();
    auto apply = requests("QuickBankCardApply");
    ASSERT_EQ(apply.size(), 1u);
    // All card fields after the eight-zero prefix are empty (six "&"). The binding ID sent
    // alongside names the card.
    EXPECT_EQ(block(apply[0]), "00000000&&&&&&");
    EXPECT_EQ(apply[0].value("bindID"), "QB0001");
    EXPECT_EQ(apply[0].value("encodeType"), "quickPayment");
    for (const char* key : {"orderId", "orderAmt", "merchantId", "productId"}) {
        SCOPED_TRACE(key);
        // Each of the four order fields must pass through unchanged from the order object to the
        // application.
        EXPECT_EQ(apply[0].value(key), key == std::string("orderId")      ? *order->orderId()
                                       : key == std::string("orderAmt")   ? *order->orderAmt()
                                       : key == std::string("merchantId") ? *order->merchantId()
                                                                          : *order->productId());
    }
    // No code asked for: confirmed at once with an empty code.
    EXPECT_TRUE(requests("QuickBankCardMsg").empty());
    auto confirm = requests("QuickBankCardConfirm");
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].value("validateCode"), "");
    EXPECT_TRUE(orderPaid(*order->orderId()));
    // One clear notification with the text "1" for the one paid order.
    EXPECT_EQ(cartClears_, std::vector<std::string>{"1"});
    EXPECT_EQ(driver().toasts().back(), "支付成功");
    EXPECT_TRUE(driver().huds().empty());
    // The screen stays on top after success and returns to the root only once kGoBackDelay has
    // run.
    EXPECT_FALSE(atRoot());
    driver().runFor(QuickPayOrderViewController::kGoBackDelay);
    EXPECT_TRUE(atRoot());
}

// The whole road from the order screen: the checkout hands its order to the real card list, and
// a bound card the platform wants an SMS code for pays that order.
TEST_F(QuickPayTest, FromTheCheckoutABoundCardPaysTheOrderWithTheSmsCode) {
    // The simulated platform asks for an SMS code even for bound cards, so the road goes through
    // the code prompt.
    sim_->setQuickPaySmsForBoundCards(true);
    auto order = newOrder("1234");
    open(order, std::nullopt);
    ASSERT_TRUE(driver().tap("comfirt"));
    settle();
    auto list = driver().top<MyBankListViewController>();
    ASSERT_TRUE(list);
    // The list must hold the very order object the checkout opened, not a copy.
    EXPECT_EQ(list->orderData(), order);
    ASSERT_TRUE(list->bankTableView->selectRowByUser({0, 0}));
    settle();
    ASSERT_TRUE(driver().top<QuickPayOrderViewController>());
    EXPECT_EQ(driver().text("orderId"), *order->orderId());
    EXPECT_EQ(driver().text("orderAmt"), "12.34");

    ASSERT_TRUE(driver().tap("comfirt"));
    settle();
    auto apply = requests("QuickBankCardApply");
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_EQ(apply[0].value("orderId"), *order->orderId());
    EXPECT_EQ(apply[0].value("orderAmt"), "1234");
    EXPECT_EQ(apply[0].value("bindID"), "QB0001");
    EXPECT_EQ(requests("QuickBankCardMsg").size(), 1u);
    // The apply alone does not pay: the order stays unpaid until the code is confirmed.
    EXPECT_FALSE(orderPaid(*order->orderId()));
    answerAlert(sim::kSmsCode, "确定");
    auto confirm = requests("QuickBankCardConfirm");
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].value("validateCode"), sim::kSmsCode);
    EXPECT_TRUE(orderPaid(*order->orderId()));
    EXPECT_EQ(driver().toasts().back(), "支付成功");
    driver().runFor(QuickPayOrderViewController::kGoBackDelay);
    EXPECT_TRUE(atRoot());
}

TEST_F(QuickPayTest, EnteredCardsPassTheFormsAndSendTheirFieldsInTheBlock) {
    const struct {
        const char* name;
        const char* card;
        const char* screenAfterForm;
        // Cases differ in the screen that follows the card form and in the card fields at the end
        // of the block.
        std::string expectedTail;  // the block after the hex name and the ID number
    } cases[] = {
        {"debit card: straight to the order", kDebitCard, "QuickPayOrderViewController",
         std::string(kDebitCard) + "&&&" + kPhone},
        {"credit card: details first", kCreditCard, "AddCardDetailInfoViewController",
         std::string(kCreditCard) + "&0829&987&" + kPhone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new order of "50" fen per case, shown as "0.50", so the second case never applies for
        // an order already paid.
        auto order = newOrder("50");
        // This first form only checks which screen follows. enterCard then starts again from a new
        // form, so each case queries the card twice.
        openForm(order);
        fill(c.card, kHolder, kId, kPhone);
        ASSERT_TRUE(driver().tap("nextBtn"));
        settle();
        EXPECT_EQ(topClass(), c.screenAfterForm);
        auto pay = enterCard(order, c.card);
        ASSERT_TRUE(pay);
        // The holder ID is stored upper-cased although it was typed with a lower-case x.
        EXPECT_EQ(pay->bankCardItem()->icCard(), "11010119900307123X");
        EXPECT_FALSE(pay->bankCardItem()->isBind());
        EXPECT_EQ(driver().text("orderAmt"), "0.50");

        ASSERT_TRUE(driver().tap("comfirt"));
        settle();
        auto apply = requests("QuickBankCardApply");
        ASSERT_FALSE(apply.empty());
        // Worked layout for the debit case: "00000000&" + hex of the holder's name +
        // "&11010119900307123X&" + "6222021234567890128" + "&&&" + phone. The credit case puts
        // "0829&987" between those last separators.
        EXPECT_EQ(block(apply.back()), "00000000&" + platform::text::toHex(std::string_view(kHolder)) +
                                           "&11010119900307123X&" + c.expectedTail);
        // A new card sends an empty binding ID. The card's own fields in the block identify it
        // instead.
        EXPECT_EQ(apply.back().value("bindID"), "");
        // A new card: the platform asks for the SMS code, sent as the prompt comes up.
        EXPECT_EQ(requests("QuickBankCardMsg").size(), apply.size());
        ASSERT_EQ(driver().alert() ? driver().alert()->title() : "", "安全验证");
        // The empty code is stopped on the device: a toast shows, the prompt comes back, and no
        // confirmation is sent.
        answerAlert("", "确定");  // an empty code is refused here and asked for again
        EXPECT_EQ(driver().toasts().back(), "验证码不能为空");
        ASSERT_TRUE(driver().alert());
        answerAlert(sim::kSmsCode, "确定");
        EXPECT_EQ(requests("QuickBankCardConfirm").back().value("validateCode"), sim::kSmsCode);
        EXPECT_TRUE(orderPaid(*order->orderId()));
        driver().runFor(QuickPayOrderViewController::kGoBackDelay);
        EXPECT_TRUE(atRoot());
    }
    // One cart clear per paid case, two in all.
    EXPECT_EQ(cartClears_.size(), 2u);
}

TEST_F(QuickPayTest, TheCardFormChecksItsFieldsInOrderBeforeAskingThePlatform) {
    // nine has nine characters and passes the name check; ten has ten and is refused.
    const std::string nine = "欧阳诸葛司马上官慕", ten = nine + "容";
    const struct {
        const char* name;
        std::string card, holder, id, phone;
        // Cases are ordered so each breaks one rule while all earlier rules pass. This shows the
        // order of the checks: presence, phone length 11, ID length 15 or 18, name length at most
        // 9.
        const char* message;  // the localised key shown; none: the platform is asked
    } cases[] = {
        {"no card number", "", kHolder, kId, kPhone, "PleaseEnterCorrectInformation"},
        {"no ID number", kDebitCard, kHolder, "", kPhone, "PleaseEnterCorrectInformation"},
        {"phone of 10", kDebitCard, kHolder, kId, "1391234567", "InputCorrectNumber"},
        {"phone of 12", kDebitCard, kHolder, kId, "139123456789", "InputCorrectNumber"},
        {"ID of 16", kDebitCard, kHolder, "1101011990030712", kPhone, "InputCorrectID"},
        {"ID of 17", kDebitCard, kHolder, "11010119900307123", kPhone, "InputCorrectID"},
        {"name of 10", kDebitCard, ten, kId, kPhone, "PleaseEnterCorrectName"},
        {"ID of 15, empty name", kDebitCard, "", "110101900307123", kPhone, nullptr},
        {"ID of 18, name of 9", kDebitCard, nine, kId, kPhone, nullptr},
    };
    auto order = newOrder("50");
    openForm(order);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before each tap: a refused case must add no query, an accepted one exactly one.
        std::size_t asked = requests("QuickBankCardQuery").size();
        fill(c.card, c.holder, c.id, c.phone);
        ASSERT_TRUE(driver().tap("nextBtn"));
        settle();
        if (c.message) {
            EXPECT_EQ(alertMessage(), platform::store::localizedString(c.message));
            EXPECT_EQ(requests("QuickBankCardQuery").size(), asked);
            closeAlert();
        } else {
            EXPECT_EQ(requests("QuickBankCardQuery").size(), asked + 1);
            EXPECT_EQ(requests("QuickBankCardQuery").back().value("cardNo"), kDebitCard);
            // Accepted cases reach the order screen. Popping back reuses the same form for the
            // next case, so fill's clearing matters.
            ASSERT_TRUE(nav()->popViewController(false));  // back from the order screen
            settle();
        }
    }
    // A credit-card number that fails the check digit is no card.
    fill("4111111111111112", kHolder, kId, kPhone);
    ASSERT_TRUE(driver().tap("nextBtn"));
    settle();
    EXPECT_EQ(alertMessage(), platform::store::localizedString("InvalidCardNumber"));
    // The alert is on top, and the form went no further.
    EXPECT_EQ(topClass(), "AlertController");
}

TEST_F(QuickPayTest, TheDetailsFormStopsAtItsLengthsAndWantsADateAndACode) {
    openForm(newOrder("50"));
    fill(kCreditCard, kHolder, kId, kPhone);
    ASSERT_TRUE(driver().tap("nextBtn"));
    settle();
    ASSERT_EQ(topClass(), "AddCardDetailInfoViewController");
    // Both fields cap their length: five typed digits keep four, and four keep three.
    driver().type("validDate", "13291");
    driver().type("cvv2", "1234");
    EXPECT_EQ(driver().text("validDate"), "1329");
    EXPECT_EQ(driver().find<ui::TextField>("cvv2")->text(), "123");
    const struct {
        const char* date;
        const char* code;
        const char* message;
    } cases[] = {{"1329", "123", app::AddCardDetailInfoViewController::kBadValidDate},
                 {"082", "123", app::AddCardDetailInfoViewController::kBadValidDate},
                 {"0829", "12", app::AddCardDetailInfoViewController::kBadCvv2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        driver().clear("validDate");
        driver().type("validDate", c.date);
        driver().clear("cvv2");
        driver().type("cvv2", c.code);
        ASSERT_TRUE(driver().tap("comfirt"));
        EXPECT_EQ(alertMessage(), c.message);
        closeAlert();
    }
}

// Several unbindings under way at once each remove the card they named.
TEST_F(QuickPayTest, UnbindingsBeforeTheFirstReplyRemoveTheCardsTheyNamed) {
    // Two more bindings for the same merchant give three rows in all, QB0001 first.
    for (auto [bind, card] : {std::pair{"QB0002", "6222020200112233453"}, {"QB0003", "6222020200112233461"}})
        sim_->db().query("INSERT INTO quick_cards VALUES (?1, ?2, ?3, '工商银行', '张三', '110101199003070011', ?2)",
                         {bind, shelltest::kMerchant, card});
    auto list = openList(newOrder("50"));
    ASSERT_EQ(list->bankTableView->numberOfRows(0), 3u);
    // Both before any reply: the first and then the second row.
    ASSERT_TRUE(list->bankTableView->commitDeleteByUser({0, 0}));
    ASSERT_TRUE(list->bankTableView->commitDeleteByUser({0, 1}));
    settle();
    // The two requests are under way at once, so the platform may see (and answer) them in
    // either order; each reply must remove its own card whichever comes first.
    auto unbinds = requests("UnbindQuickBankCard");
    ASSERT_EQ(unbinds.size(), 2u);
    // A multiset compares the named IDs whatever order the requests arrived in, and a card named
    // twice would still show.
    std::multiset<std::string> named{unbinds[0].value("bindID"), unbinds[1].value("bindID")};
    EXPECT_EQ(named, (std::multiset<std::string>{"QB0001", "QB0002"}));
    ASSERT_EQ(list->bankData()->bankCardArr().size(), 1u);
    EXPECT_EQ(list->bankData()->bankCardArr()[0].bindID(), "QB0003");
    ASSERT_EQ(list->bankTableView->numberOfRows(0), 1u);
    auto last = list->bankTableView->cellForRow({0, 0});
    EXPECT_EQ(
        std::dynamic_pointer_cast<ui::Label>(last->contentView()->viewWithTag(MyBankListViewController::kCardNoTag))
            ->text(),
        "***************3461");
    // The last one too: an empty list, and the empty state stays away.
    ASSERT_TRUE(list->bankTableView->commitDeleteByUser({0, 0}));
    settle();
    EXPECT_EQ(list->bankTableView->numberOfRows(0), 0u);
    // Deleting the last card must not bring back the empty state that an empty first load shows.
    EXPECT_FALSE(driver().isShown("noBankCarktip"));
}

TEST_F(QuickPayTest, ListRepliesOfAnyShapeLeaveAUsableScreen) {
    // With no bound cards the first load shows the empty state and tip.
    sim_->db().query("DELETE FROM quick_cards", {});
    auto list = openList(newOrder("50"));
    EXPECT_TRUE(driver().isShown("noBankCark"));
    EXPECT_EQ(driver().text("noBankCarktip"), MyBankListViewController::kEmptyText);
    EXPECT_EQ(list->bankTableView->numberOfRows(0), 0u);
    using Json = nlohmann::ordered_json;
    const struct {
        const char* name;
        Json reply;
        std::size_t rows;
        std::string message;
    } cases[] = {
        {"a card without icon", Json::parse(R"({"respCode":"0000","data":{"resultBean":[{"bindID":"B1",
            "cardNo":"6222000011112222","bankName":"建设银行"}]}})"),
         1, ""},
        {"resultBean not a list", Json::parse(R"({"respCode":"0000","data":{"resultBean":"none"}})"), 0, ""},
        {"not read at all", Json::object(), 0, app::kUnreadableReply},
        {"refused", Json::parse(R"({"respCode":"9007","respDesc":"查询失败"})"), 0, "查询失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replies are fed straight into the list's handler, bypassing the platform, so malformed
        // shapes can be tried.
        list->responseWithDict(c.reply, app::RequestType::kGetQuickBankCard);
        settle();
        // An empty expected message means no alert may be shown. closeAlert runs every round so
        // the next case starts clean.
        EXPECT_EQ(alertMessage(), c.message);
        closeAlert();
        // Row counts are checked only when the reply was accepted. A refusal or unreadable reply
        // is judged by its message alone.
        if (c.message.empty()) EXPECT_EQ(list->bankTableView->numberOfRows(0), c.rows);
        if (c.rows) {
            auto icon = std::dynamic_pointer_cast<ui::ImageView>(
                list->bankTableView->cellForRow({0, 0})->contentView()->viewWithTag(
                    MyBankListViewController::kIconTag));
            // A card row without an icon in the reply shows the image named "icon".
            EXPECT_EQ(icon->imageName(), "icon");
        }
    }
}

TEST_F(QuickPayTest, RefusalsAndFaultsEndTheRoadWithAMessageAndNothingPaidTwice) {
    // A paid order cannot be applied for again: the refusal shows, then the root.
    auto order = newOrder("1234");
    openList(order);
    auto list = driver().top<MyBankListViewController>();
    ASSERT_TRUE(list->bankTableView->selectRowByUser({0, 0}));
    settle();
    auto pay = driver().top<QuickPayOrderViewController>();
    // Two fast presses: one application, one confirmation.
    pay->quickPay(*pay->comfirt);
    pay->quickPay(*pay->comfirt);
    settle();
    EXPECT_EQ(requests("QuickBankCardApply").size(), 1u);
    EXPECT_EQ(requests("QuickBankCardConfirm").size(), 1u);
    ASSERT_TRUE(orderPaid(*order->orderId()));
    // Back at the root, so each case below pushes its own order screen.
    driver().runFor(QuickPayOrderViewController::kGoBackDelay);

    struct Case {
        const char* name;
        std::function<void()> fault;
        std::string toast;
    };
    // The first case needs no fault: the order paid above is refused by the platform itself.
    const Case cases[] = {
        {"order paid already", [] {}, "订单已支付"},
        {"connection dropped", [this] { sim_->setFaults(sim::SimFaults::dropped()); }, "网络连接失败,请稍后重试"},
        {"reply not XML", [this] { sim_->setFaults(sim::SimFaults::replacedBody("<<garbage")); },
         app::kUnreadableReply},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh order screen per case, with the same paid order and the bound card item from
        // above.
        auto again = std::dynamic_pointer_cast<QuickPayOrderViewController>(
            ui::Storyboard::instantiate("QuickPay", "QuickPayOrderViewController"));
        again->setOrderData(order);
        again->setBankCardItem(pay->bankCardItem());
        push(again);
        c.fault();
        ASSERT_TRUE(driver().tap("comfirt"));
        settle();
        // Faults are cleared right after the exchange, so later cases and the teardown see a
        // normal platform.
        sim_->clearFaults();
        EXPECT_EQ(driver().toasts().back(), c.toast);
        EXPECT_TRUE(driver().huds().empty());
        EXPECT_FALSE(atRoot());
        driver().runFor(QuickPayOrderViewController::kGoBackDelay);
        EXPECT_TRUE(atRoot());
    }
    // None of the failed cases reached a confirmation.
    EXPECT_EQ(requests("QuickBankCardConfirm").size(), 1u);

    // A wrong code: refused, then the root; cancelling the prompt confirms nothing.
    auto second = newOrder("88");
    // "000000" is sent as a wrong code. The empty entry stands for cancelling the prompt instead
    // of answering it.
    for (const char* answer : {"000000", ""}) {
        SCOPED_TRACE(answer);
        auto payNew = enterCard(second, kDebitCard);
        ASSERT_TRUE(payNew);
        ASSERT_TRUE(driver().tap("comfirt"));
        settle();
        std::size_t confirms = requests("QuickBankCardConfirm").size();
        if (*answer) {
            answerAlert(answer, "确定");
            EXPECT_EQ(driver().toasts().back(), "验证码错误");
            EXPECT_EQ(requests("QuickBankCardConfirm").size(), confirms + 1);
            driver().runFor(QuickPayOrderViewController::kGoBackDelay);
        } else {
            ASSERT_TRUE(driver().alert()->tapAction("取消"));
            settle();
            EXPECT_EQ(requests("QuickBankCardConfirm").size(), confirms);
        }
        EXPECT_TRUE(atRoot());
    }
    EXPECT_FALSE(orderPaid(*second->orderId()));
    // Only the first order's payment cleared the cart.
    EXPECT_EQ(cartClears_.size(), 1u);
}

TEST_F(QuickPayTest, ANineCharacterChineseNameMakesTheBlockTooLongAndNothingIsSent) {
    auto order = newOrder("50");
    // The nine-character name passes the form check, but its bytes turn into a long hex run in the
    // block (27 bytes in UTF-8, so 54 hex digits).
    auto pay = enterCard(order, kCreditCard, "欧阳诸葛司马上官慕");
    ASSERT_TRUE(pay);
    // The exchange count shows that no request of any kind left the device.
    std::size_t before = sim_->exchangeCount();
    ASSERT_TRUE(driver().tap("comfirt"));
    settle();
    EXPECT_EQ(sim_->exchangeCount(), before);
    EXPECT_EQ(driver().toasts().back(), app::Marovell::kTooLongMessage);
    EXPECT_TRUE(driver().huds().empty());
    driver().runFor(QuickPayOrderViewController::kGoBackDelay);
    EXPECT_TRUE(atRoot());
}

TEST_F(QuickPayTest, AnEndedSessionReturnsToSignIn) {
    auto order = newOrder("50");
    openList(order);
    ASSERT_TRUE(driver().top<MyBankListViewController>()->bankTableView->selectRowByUser({0, 0}));
    settle();
    // The session ends between the card choice and the confirm, so the apply meets an ended
    // session.
    expireSessions();
    ASSERT_TRUE(driver().tap("comfirt"));
    settle();
    EXPECT_TRUE(login());
    EXPECT_TRUE(driver().huds().empty());
    EXPECT_FALSE(orderPaid(*order->orderId()));
}

TEST_F(QuickPayTest, LogsKeepNoCardDataCodesOrToken) {
    // Capture records every log line from here to the end of the test, across the whole payment.
    platform::log::Capture capture;
    auto order = newOrder("50");
    auto pay = enterCard(order, kCreditCard);
    ASSERT_TRUE(pay);
    ASSERT_TRUE(driver().tap("comfirt"));
    settle();
    answerAlert(sim::kSmsCode, "确定");
    ASSERT_TRUE(orderPaid(*order->orderId()));
    auto apply = requests("QuickBankCardApply");
    ASSERT_EQ(apply.size(), 1u);
    std::string token = app::UserBaseData::current()->token().value_or("");
    ASSERT_FALSE(token.empty());
    // Searched for: the encrypted block, the card number, the ID without its last character
    // (matching both x and X forms), the CVV2 as it sits in the block, and the session token.
    for (const std::string& secret : {apply[0].value("payInfo"), std::string(kCreditCard),
                                      std::string("11010119900307123"), std::string("&987&"), token}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(capture.contains(secret));
    }
    // The confirmed code is searched for as it would appear in a JSON body.
    EXPECT_FALSE(capture.contains("\"validateCode\":\"123456\""));
}

}  // namespace
}  // namespace paytest
