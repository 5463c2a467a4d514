// The card balance enquiry against the simulated platform with scripted readers: the reader
// kind chosen in the embedded chooser, the audio road with its PIN entries and the enquiry's
// fields, the balance in yuan, a card without PIN and the enquiry HUD's limit, the two
// Bluetooth roads (the Dacoria manager's waiting notices start no read), and nothing heard or
// read once the screen has gone.
#include <gtest/gtest.h>

#include "app/checkout/BalanceEnquiryViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "platform/core/FollowedClock.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "readers/ItavoAudioVpos.h"
#include "tests/app/checkout/AudioJackRig.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using app::BalanceEnquiryViewController;
using platform::store::UserDefaults;

constexpr const char* kEnquiryOrder = "0000000000000000";

std::size_t starts(const std::shared_ptr<FakeAdapter>& a) {
    std::lock_guard lock(a->mutex);
    return a->starts.size();
}

class BalanceEnquiryTest : public CheckoutTest {
  protected:
    // The enquiry as the service menu opens it, with the reader kind chosen by its button
    // (none: the chooser stays up).
    std::shared_ptr<BalanceEnquiryViewController> openEnquiry(const char* chooserButton) {
        auto vc = std::dynamic_pointer_cast<BalanceEnquiryViewController>(
            platform::ui::Storyboard::instantiate("Main", "BalanceEnquiryViewController"));
        EXPECT_TRUE(vc);
        if (!vc) return nullptr;
        vc->setItem({{"image", "serve_query"},
                     {"title", "余额查询"},
                     {"announce", "支持各大银行借记卡余额查询"},
                     {"channelID", "0009"}});
        nav()->pushViewController(vc, true);
        settle();
        if (chooserButton) {
            driver().runFor(app::PayWayViewController::kSlideIn);
            EXPECT_TRUE(driver().tap(chooserButton));
            settle();
            // The next click is a deliberate one, not the rest of the choice's double click.
            driver().runFor(platform::ui::doubleClickSettings().interval);
        }
        return vc;
    }
    std::string serial() {
        char text[16];
        std::snprintf(text, sizeof text, "%06ld", app::Request::currentSerial());
        return text;
    }
};

TEST_F(BalanceEnquiryTest, TheAudioReaderCardsBalanceIsAskedWithItsPinAndShownInYuan) {
    auto& d = driver();
    platform::log::Capture log;
    auto vc = openEnquiry(nullptr);
    EXPECT_EQ(vc->title(), "余额查询");
    EXPECT_EQ(d.text("cardNum"), "卡内余额");
    EXPECT_FALSE(d.isShown("blanceMoneyVIew"));
    EXPECT_FALSE(d.isShown("swiperingView"));
    ASSERT_TRUE(d.isShown("payWayBox"));
    d.runFor(app::PayWayViewController::kSlideIn);
    ASSERT_TRUE(d.tap("itavoPlugeButton"));
    settle();
    EXPECT_EQ(vc->payWay(), "音频");
    EXPECT_FALSE(d.isShown("payWayBox"));

    // Nothing in the jack.
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    EXPECT_EQ(alertMessage(), "未检测到刷卡头,请插入重试");
    closeMessage();

    // PIN entries: empty and seven characters are refused; six go.
    auto record = card(kVerifiedCard);
    for (const char* entry : {"", "1234567"}) {
        SCOPED_TRACE(entry);
        payAndRead(record);
        EXPECT_EQ(adapter()->starts.back().orderId, kEnquiryOrder);
        EXPECT_EQ(adapter()->starts.back().transLogNo, serial());
        EXPECT_TRUE(d.isShown("blanceMoneyVIew"));
        EXPECT_FALSE(d.isShown("swiperingView"));
        enterPin(entry);
        EXPECT_EQ(alertMessage(), "请输入正确密码");
        closeMessage();
    }
    EXPECT_TRUE(requests("BankCardBalance").empty());
    payAndRead(record);
    enterPin(kPin);
    auto asked = requests("BankCardBalance");
    ASSERT_EQ(asked.size(), 1u);
    const auto& q = asked[0];
    EXPECT_EQ(q.value("cardInfo"), record->cardInfo);
    EXPECT_EQ(q.value("ICCardInfo"), record->data55);
    EXPECT_EQ(q.value("ICCardSerial"), record->sequensNo);
    EXPECT_EQ(q.value("ICCardValidDate"), record->expiryDate);
    EXPECT_EQ(q.value("merchantId"), "");
    EXPECT_EQ(q.value("orderId"), kEnquiryOrder);
    EXPECT_EQ(q.value("encodeType"), "bankpassword");
    EXPECT_EQ(pinOf(q), kPin);
    EXPECT_TRUE(d.huds().empty());
    EXPECT_EQ(d.text("cardNum"), "8888.88");
    EXPECT_EQ(d.text("balanceMoneyLab"), "￥8888.88");
    EXPECT_FALSE(log.contains(kPin));
    EXPECT_FALSE(log.contains(kVerifiedCard));

    // The balance as the reply carries it; a refusal keeps what the labels showed.
    struct Case {
        const char* reply;
        const char* yuan;
    } cases[] = {{R"({"respCode":"0000","balance":"12345"})", "123.45"},
                 {R"({"respCode":"0000","balance":1})", "0.01"},
                 {R"({"respCode":"0000"})", "0.00"},
                 {R"({"respCode":"0000","balance":"余额"})", "0.00"},
                 {R"({"respCode":"0000","balance":[1]})", "0.00"},
                 {R"({"respCode":"1001","respDesc":"查询失败"})", "0.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        vc->responseWithDict(nlohmann::ordered_json::parse(c.reply), app::RequestType::kBankCardBalance);
        EXPECT_EQ(d.text("cardNum"), c.yuan);
        EXPECT_EQ(d.text("balanceMoneyLab"), std::string("￥") + c.yuan);
    }
    EXPECT_EQ(alertMessage(), "查询失败");
    closeMessage();

    // Leaving by the balance view's button empties the amount.
    ASSERT_TRUE(d.tap("sureMoneyBtn"));
    settle();
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_EQ(vc->balanceMoneyLab->text(), "");
}

// A read that ends without a card (the reader's time-out, the reader unplugged, a read that
// reports no record, the Nolvar reader's time-out or declined chip, a printer reader that goes
// silent) takes the card prompt away and, but for the read that reports no record, says so in the
// checkout's words: the toast for a read that gave no card, the message for a reader no longer in
// the jack. The next start reads and asks for the balance.
TEST_F(BalanceEnquiryTest, AFailedReadLeavesTheStartButtonUsable) {
    auto& d = driver();
    auto vc = openEnquiry("itavoPlugeButton");
    enum class Fail { timeOut, unplugged, noRecord, nolvarTimeOut, nolvarChipDeclined, printerSilent };
    const struct {
        const char* name;
        Fail fail;
    } cases[] = {{"time-out", Fail::timeOut},
                 {"unplugged", Fail::unplugged},
                 {"no record", Fail::noRecord},
                 {"Nolvar reader's time-out", Fail::nolvarTimeOut},
                 {"Nolvar chip declined", Fail::nolvarChipDeclined},
                 {"printer reader silent", Fail::printerSilent}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t toastsBefore = d.toasts().size();
        switch (c.fail) {
            case Fail::timeOut:
            case Fail::unplugged:
            case Fail::noRecord: {
                if (!adapter()) {
                    manager_->initDeviceWithType(1);
                    settle();
                }
                auto a = adapter();
                ASSERT_TRUE(a);
                std::size_t before = starts(a);
                ASSERT_TRUE(d.tap("comfirt"));
                ASSERT_TRUE(waitFor([&] { return starts(a) > before && d.isShown("swiperingView"); }));
                if (c.fail == Fail::timeOut)
                    platform::GlobalQueue::async([a] { a->reportKind(-1); });
                else if (c.fail == Fail::noRecord)
                    platform::GlobalQueue::async([a] { a->reportCard(nullptr); });
                else
                    manager_->outputDevice(platform::audio::RouteChangeReason::oldDeviceUnavailable);
                break;
            }
            case Fail::nolvarTimeOut:
            case Fail::nolvarChipDeclined:
                ASSERT_NO_FATAL_FAILURE(failNolvarRead(c.fail == Fail::nolvarChipDeclined));
                break;
            case Fail::printerSilent: {
                AudioJackRig rig;
                rig.setUp();
                rig.payOnSilentPrinter(d);
                rig.tearDown();
                readers::PosManager::setCurrent(manager_);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                break;
            }
        }
        ASSERT_TRUE(waitFor([&] { return !d.isShown("swiperingView"); }));
        settle();
        const auto toasts = d.toasts();
        const std::vector<std::string> told(toasts.begin() + static_cast<std::ptrdiff_t>(toastsBefore), toasts.end());
        if (c.fail == Fail::unplugged) {
            EXPECT_EQ(alertMessage(), "未检测到刷卡头,请插入重试");
            EXPECT_TRUE(told.empty());
            closeMessage();
        } else {
            EXPECT_FALSE(d.alert());
            EXPECT_EQ(told, c.fail == Fail::noRecord ? std::vector<std::string>{}
                                                     : std::vector<std::string>{"卡号没有获取的，请重新刷"});
        }
        EXPECT_EQ(nav()->viewControllers().back(), vc);
    }
    manager_->initDeviceWithType(1);
    settle();
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    EXPECT_EQ(requests("BankCardBalance").size(), 1u);
    EXPECT_EQ(d.text("cardNum"), "8888.88");
}

TEST_F(BalanceEnquiryTest, ACardWithoutPinIsAskedWithSixZerosAndTheHudGoesAfter35Seconds) {
    auto& d = driver();
    openEnquiry("itavoPlugeButton");
    // The platform holds the reply past the client's time-out; the clock moves by hand while
    // the request is in flight.
    auto held = sim::SimFaults::delayed(200s);
    held.onlyFor = "BankCardBalance";
    sim_->setFaults(held);
    payAndRead(card(kVerifiedCard, /*hasPassword=*/false), /*settleAfter=*/false);
    EXPECT_FALSE(pinPrompt());
    ASSERT_TRUE(waitFor([&] { return !d.huds().empty(); }));
    ASSERT_EQ(d.huds().size(), 1u);
    EXPECT_EQ(d.huds()[0]->labelText(), "正在查询...");
    ui_.clock().advance(34s);
    platform::RunLoop::main().drain();
    EXPECT_EQ(d.huds().size(), 1u);
    ui_.clock().advance(1500ms);
    EXPECT_TRUE(waitFor([&] { return d.huds().empty(); }));
    timeOutHeldRequest();
    sim_->clearFaults();
    EXPECT_EQ(alertMessage(), "请求超时,请稍后重试");
    // The platform records the request once it let the reply go.
    ASSERT_TRUE(waitFor([&] { return !requests("BankCardBalance").empty(); }));
    auto asked = requests("BankCardBalance");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(pinOf(asked[0]), "000000");
}

TEST_F(BalanceEnquiryTest, AnEndedSessionSignsOutWithTheHudGone) {
    auto& d = driver();
    openEnquiry("itavoPlugeButton");
    expireSessions();
    payAndRead(card(kVerifiedCard));
    enterPin(kPin);
    d.runFor(3s);
    EXPECT_EQ(topClass(), "LoginViewController");
    EXPECT_TRUE(d.huds().empty());
    EXPECT_FALSE(d.alert());
}

TEST_F(BalanceEnquiryTest, ObservationsAndReadsEndWhenThePersonLeaves) {
    auto& d = driver();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    std::size_t observers = center.observerCount();
    manager_->initDeviceWithType(1);
    settle();
    auto reader = adapter();
    auto vc = openEnquiry("itavoPlugeButton");
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return starts(reader) == 1; }));
    nav()->popToRootViewController(false);
    settle();
    EXPECT_EQ(center.observerCount(), observers);

    // The read finishes after the person left: nothing is asked, no prompt comes.
    report(card(kVerifiedCard));
    center.post("startswipe");
    settle();
    EXPECT_FALSE(d.alert());
    EXPECT_TRUE(requests("BankCardBalance").empty());
    EXPECT_EQ(starts(reader), 1u);

    // The service menu keeps its screens: the same enquiry shown again listens again.
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    nav()->pushViewController(vc, true);
    settle();
    closeMessage();
    d.runFor(app::PayWayViewController::kSlideIn);
    ASSERT_TRUE(d.tap("itavoBTButton"));
    d.runFor(platform::ui::doubleClickSettings().interval);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return created_.size() == 2 && starts(created_.back()) == 1; }));
    EXPECT_EQ(created_.back()->starts[0].orderId, kEnquiryOrder);
    nav()->popToRootViewController(false);
    settle();
    EXPECT_EQ(center.observerCount(), observers);
    std::weak_ptr<BalanceEnquiryViewController> weak = vc;
    vc.reset();
    settle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(BalanceEnquiryTest, BluetoothRoadsReadWithTheEnquirysOrderAndDacoriaNoticesStartNoRead) {
    auto& d = driver();
    auto& center = platform::events::NotificationCenter::defaultCenter();

    // Itavo: the bound reader is searched; its opened link (from a thread of its own) starts
    // the read under the enquiry's order id.
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    auto vc = openEnquiry("itavoBTButton");
    EXPECT_TRUE(requests("BindTerminal").empty());  // checked when the screen shows again
    ASSERT_TRUE(d.tap("comfirt"));
    EXPECT_EQ(platform::ui::ProgressHUD::HUDForView(vc->view())->labelText(), "KT00000001 搜索中..");
    ASSERT_TRUE(waitFor([&] { return !created_.empty() && starts(created_.back()) == 1; }));
    EXPECT_EQ(created_.back()->kind, 2);
    EXPECT_EQ(created_.back()->starts[0].orderId, kEnquiryOrder);
    report(card(kVerifiedCard));
    ASSERT_TRUE(pinPrompt());
    pinPrompt()->dismissViewController(false);
    d.runFor(2s);  // the search HUD lingers after the link opened

    // Shown again (back from another screen): the binding is checked for the chosen kind.
    nav()->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    nav()->popViewController(false);
    settle();
    EXPECT_EQ(requests("BindTerminal").size(), 1u);
    EXPECT_TRUE(d.huds().empty());
    EXPECT_TRUE(d.isShown("payWayBox"));
    nav()->popToRootViewController(false);
    settle();

    // Dacoria: the manager gets the enquiry's order, no cash and action 2.
    manager_->initDeviceWithType(1);
    settle();
    auto jack = adapter();
    UserDefaults::standard().setObject(std::string("RW00000001"), app::AccountKeys::kSerialNumber);
    vc = openEnquiry("dcBTButton");
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    EXPECT_EQ(dacoria_->calls,
              (std::vector<std::string>{"viewController", "delegate", std::string("orderId ") + kEnquiryOrder,
                                        "transLogo " + serial(), "cash", "actionType 2", "search"}));
    EXPECT_DOUBLE_EQ(dacoria_->cash, 0);
    for (const char* show : {"yes", "no"}) {
        center.post("startswipe", {}, nlohmann::ordered_json{{"showSwipe", show}});
        settle();
        EXPECT_EQ(d.isShown("swiperingView"), std::string(show) == "yes");
    }
    EXPECT_EQ(starts(jack), 0u);
    // Its card data go to the PIN prompt at once, whatever the record says. The reader stays
    // connected, so no notice hides the card prompt: the card's arrival does, and the balance
    // shows after the PIN.
    center.post("startswipe", {}, nlohmann::ordered_json{{"showSwipe", "yes"}});
    settle();
    auto delegate = dacoria_->delegate.lock();
    ASSERT_TRUE(delegate);
    delegate->dcBlueToothManagerResponseByCardInfo(card(kVerifiedCard, /*hasPassword=*/false));
    settle();
    EXPECT_FALSE(d.isShown("swiperingView"));
    EXPECT_TRUE(d.isShown("blanceMoneyVIew"));
    EXPECT_TRUE(requests("GetBankCardInfoValidState").empty());
    enterPin(kPin);
    ASSERT_EQ(requests("BankCardBalance").size(), 1u);
    EXPECT_EQ(d.text("balanceMoneyLab"), "￥8888.88");
    // Cancelling the prompt ends the read at the manager.
    delegate->dcBlueToothManagerResponseByCardInfo(card(kVerifiedCard));
    settle();
    ASSERT_TRUE(pinPrompt());
    // "取消 | 确定", as on every password prompt, though this cancel has work to do.
    EXPECT_GE(alertButtonX(pinPrompt(), "取消"), 0);
    EXPECT_LT(alertButtonX(pinPrompt(), "取消"), alertButtonX(pinPrompt(), "确定"));
    ASSERT_TRUE(pinPrompt()->tapAction("取消"));
    settle();
    EXPECT_EQ(dacoria_->calls.back(), "cancel");

    // A reader of the other family bound: the alert leaves the screen.
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    auto alert = d.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "请更改已绑定蓝牙");
    EXPECT_EQ(alert->message(), "您当前已绑定蓝牙非达科设备");
    ASSERT_TRUE(alert->tapAction("确认"));
    settle();
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace checkouttest
