// The checkout screen: the order it shows, the road each pay type takes, the three reader
// kinds' starts (reminder, binding check, bound-reader prefixes, headset), the reader layer's
// notices (from other threads, one read per notice, none once the screen is gone; the
// Dacoria manager's waiting notices start no read) and the Dacoria amount in yuan.
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/UrlOpener.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using platform::store::UserDefaults;

// The quick-pay card list as far as the checkout relies on it.
class BankList : public platform::ui::ViewController, public app::OrderDataReceiver {
  public:
    std::string className() const override { return "MyBankListViewController"; }
    void setOrderData(std::shared_ptr<app::OrderData> order) override { order_ = std::move(order); }
    std::shared_ptr<app::OrderData> order_;
};

std::size_t starts(const std::shared_ptr<FakeAdapter>& a) {
    std::lock_guard lock(a->mutex);
    return a->starts.size();
}

TEST_F(CheckoutTest, ShowsTheOrderAndRoutesEachPayType) {
    auto& d = driver();
    platform::ui::Storyboard::registerScene("QuickPay", "MyBankListViewController",
                                            [] { return std::make_shared<BankList>(); });
    struct Case {
        unsigned payType;
        const char* typeText;
        bool codeRow;
    } cases[] = {{1, "刷卡支付", false}, {2, "账户支付", true}, {3, "快捷支付", false}, {7, "快捷支付", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payType);
        auto order = newOrder("1234", c.payType);
        auto vc = open(order, std::nullopt);
        EXPECT_EQ(vc->title(), "订单信息");
        EXPECT_TRUE(vc->hidesBottomBarWhenPushed());
        EXPECT_EQ(d.text("orderNumber"), order->orderId());
        EXPECT_EQ(d.text("orderPrice"), "12.34");
        EXPECT_EQ(d.text("orderType"), c.typeText);
        EXPECT_EQ(d.text("orderAccount"), shelltest::kMerchant);
        EXPECT_EQ(d.isShown("getCodeView"), c.codeRow);
        EXPECT_FALSE(d.isShown("swiperingView"));
        EXPECT_FALSE(vc->shouldPerformSegueWithIdentifier("any", nullptr));
        std::size_t exchanges = sim_->exchangeCount();
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
        if (c.payType == 1) {
            // A card order without a reader kind: the chooser asks for one; nothing is read
            // or asked before the choice.
            EXPECT_EQ(topClass(), "OrderViewController");
            EXPECT_TRUE(d.isShown("payWayBox"));
            EXPECT_TRUE(created_.empty());
            EXPECT_FALSE(d.alert());
            EXPECT_EQ(sim_->exchangeCount(), exchanges);
        } else if (c.payType == 2) {
            // The account payment wants its SMS code first.
            EXPECT_EQ(alertMessage(), "验证码不能为空");
            closeMessage();
        } else {
            auto list = d.top<BankList>();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->order_, order);
        }
        nav()->popToRootViewController(false);
        settle();
    }
}

// An order opened without a reader kind (the mall's, a service segue's): the chooser covers
// the screen until a kind is picked, and the pick starts that kind's road with its checks.
TEST_F(CheckoutTest, ACardOrderWithoutAReaderKindReadsOnTheKindChosen) {
    auto& d = driver();
    manager_->initDeviceWithType(1);
    settle();
    auto jack = adapter();
    UserDefaults::standard().setObject(std::string("RW00000001"), app::AccountKeys::kSerialNumber);
    struct Case {
        const char* button;
        const char* payWay;
        const char* refusal;  // none: the road starts
    } cases[] = {
        {"itavoPlugeButton", "音频", nullptr},
        {"dcBTButton", "达科蓝牙", nullptr},
        {"itavoBTButton", "itavo蓝牙", "您当前已绑定蓝牙非艾塔设备"},  // the bound reader is a Dacoria one
    };
    auto order = newOrder("1234");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payWay);
        dacoria_->calls.clear();
        std::size_t reads = starts(jack), adapters = created_.size(), exchanges = sim_->exchangeCount();
        auto vc = open(order, std::nullopt);
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
        ASSERT_TRUE(d.isShown("payWayBox"));
        EXPECT_FALSE(d.tap("comfirt"));  // under the chooser
        d.runFor(app::PayWayViewController::kSlideIn);
        EXPECT_EQ(starts(jack), reads);
        EXPECT_EQ(created_.size(), adapters);
        EXPECT_TRUE(dacoria_->calls.empty());
        EXPECT_EQ(sim_->exchangeCount(), exchanges);

        ASSERT_TRUE(d.tap(c.button));
        settle();
        EXPECT_FALSE(d.isShown("payWayBox"));
        EXPECT_EQ(vc->payWay(), c.payWay);
        if (c.refusal) {
            EXPECT_EQ(alertMessage(), c.refusal);
            EXPECT_EQ(created_.size(), adapters);
        } else if (std::string(c.payWay) == "音频") {
            ASSERT_TRUE(waitFor([&] { return starts(jack) == reads + 1; }));
            {
                std::lock_guard lock(jack->mutex);
                EXPECT_EQ(jack->starts.back().orderId, order->orderId());
            }
            EXPECT_TRUE(d.isShown("swiperingView"));
        } else {
            EXPECT_EQ(dacoria_->calls.back(), "search");
            EXPECT_EQ(vc->blutType(), 2);
        }
        closeMessage();
        nav()->popToRootViewController(false);
        settle();
    }
}

// A double click on pay: the chooser slides up under the pointer and the second click lands
// where a reader kind comes to rest. While the box slides in, a tap on any kind picks nothing
// (with a reader in the jack, itavo蓝牙 would refuse every later pay); once it rests, the same
// tap picks the kind.
TEST_F(CheckoutTest, ATapOnTheChooserWhileItSlidesInPicksNoReaderKind) {
    auto& d = driver();
    manager_->initDeviceWithType(1);
    settle();
    auto jack = adapter();
    UserDefaults::standard().setObject(std::string("RW00000001"), app::AccountKeys::kSerialNumber);
    const std::size_t reads = starts(jack), adapters = created_.size();
    auto vc = open(newOrder("1234"), std::nullopt);
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    ASSERT_TRUE(d.isShown("payWayBox"));
    const char* kinds[] = {"itavoBTButton", "dcBTButton", "itavoPlugeButton"};
    for (auto passed :
         {platform::Duration::zero(), app::PayWayViewController::kSlideIn - std::chrono::milliseconds(1)}) {
        d.runFor(passed);
        for (const char* kind : kinds) {
            SCOPED_TRACE(kind);
            EXPECT_FALSE(d.tap(kind));
            settle();
        }
        EXPECT_FALSE(vc->payWay());
        EXPECT_FALSE(d.alert());
        EXPECT_TRUE(d.isShown("payWayBox"));
    }
    EXPECT_EQ(starts(jack), reads);
    EXPECT_EQ(created_.size(), adapters);
    EXPECT_TRUE(dacoria_->calls.empty());

    d.runFor(std::chrono::milliseconds(1));
    ASSERT_TRUE(d.tap("dcBTButton"));
    settle();
    EXPECT_FALSE(d.isShown("payWayBox"));
    EXPECT_EQ(vc->payWay(), "达科蓝牙");
    ASSERT_FALSE(dacoria_->calls.empty());
    EXPECT_EQ(dacoria_->calls.back(), "search");
}

TEST_F(CheckoutTest, AudioRoadRemindsOfBluetoothAndNeedsAPluggedReader) {
    auto& d = driver();
    auto vc = std::dynamic_pointer_cast<app::OrderViewController>(
        platform::ui::Storyboard::instantiate("Main", "OrderViewController"));
    vc->setOrderData(newOrder("1234"));
    vc->setPayWay("音频");
    nav()->pushViewController(vc, true);
    settle();
    auto reminder = d.alert();
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title(), "");
    EXPECT_EQ(reminder->message(), "使用音频前,请关闭系统蓝牙");
    ASSERT_EQ(reminder->actions().size(), 2u);
    EXPECT_EQ(reminder->actions()[1].style, platform::ui::AlertActionStyle::Cancel);
    ASSERT_TRUE(d.tapAlertButton("关闭"));
    EXPECT_EQ(platform::UrlOpener::shared().openedURLs(), std::vector<std::string>{"prefs:root=Bluetooth"});
    EXPECT_TRUE(requests("BindTerminal").empty());  // the audio road checks no binding

    // Nothing in the jack.
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    EXPECT_EQ(alertMessage(), "未检测到刷卡头,请插入重试");
    EXPECT_TRUE(created_.empty());
}

TEST_F(CheckoutTest, BluetoothKindsCheckTheBindingOnEveryAppearance) {
    auto& d = driver();
    auto order = newOrder("1234");
    // Bound at the platform, no reader chosen: the reader list is offered.
    auto vc = std::dynamic_pointer_cast<app::OrderViewController>(
        platform::ui::Storyboard::instantiate("Main", "OrderViewController"));
    vc->setOrderData(order);
    vc->setPayWay("itavo蓝牙");
    nav()->pushViewController(vc, true);
    ASSERT_EQ(d.huds().size(), 1u);
    EXPECT_EQ(d.huds()[0]->labelText(), "正在核对您的蓝牙");
    settle();
    EXPECT_TRUE(d.huds().empty());
    auto check = requests("BindTerminal");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].value("optType"), "1");
    EXPECT_EQ(check[0].value("deviceId"), "");
    EXPECT_EQ(check[0].value("psamId"), "");
    EXPECT_EQ(alertMessage(), "您还未选择蓝牙,请前往'我的刷卡器选择'");
    ASSERT_TRUE(d.tapAlertButton("确认"));
    settle();
    auto list = d.topViewController();
    ASSERT_EQ(topClass(), "MyCreditCardMachineVC");
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());

    // Back from the list with a reader chosen: checked again, nothing said.
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    nav()->popViewController(false);
    settle();
    EXPECT_EQ(requests("BindTerminal").size(), 2u);
    EXPECT_FALSE(d.alert());

    // No reader bound at all; then a check that fails on the way: only the failure is said,
    // as nothing is known of the readers.
    sim_->db().query("DELETE FROM terminals", {});
    nav()->popToRootViewController(false);
    open(order, "达科蓝牙");
    EXPECT_EQ(alertMessage(), "您还未绑定蓝牙,请至'我的账户'绑定");
    closeMessage();
    nav()->popToRootViewController(false);
    auto dropped = sim::SimFaults::dropped();
    dropped.onlyFor = "BindTerminal";
    sim_->setFaults(dropped);
    open(order, "达科蓝牙");
    sim_->clearFaults();
    auto chain = d.presentedChain();
    ASSERT_GE(chain.size(), 2u);
    auto top = std::dynamic_pointer_cast<platform::ui::AlertController>(chain.back());
    auto below = std::dynamic_pointer_cast<platform::ui::AlertController>(chain[chain.size() - 2]);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->message(), app::Request::transportFailureReply()["respDesc"]);
    EXPECT_FALSE(below);
}

TEST_F(CheckoutTest, BluetoothKindsNeedTheirOwnBoundReaderAndNoHeadset) {
    auto& d = driver();
    struct Case {
        const char* payWay;
        std::optional<std::string> serial;
        const char* refusal;  // none: the road starts
    } cases[] = {
        {"itavo蓝牙", "KT00000001", nullptr},
        {"itavo蓝牙", "kt00000001", "您当前已绑定蓝牙非艾塔设备"},
        {"itavo蓝牙", "K", "您当前已绑定蓝牙非艾塔设备"},
        {"itavo蓝牙", std::nullopt, "您当前已绑定蓝牙非艾塔设备"},
        {"itavo蓝牙", "RW00000001", "您当前已绑定蓝牙非艾塔设备"},
        {"达科蓝牙", "RW00000001", nullptr},
        {"达科蓝牙", "KT00000001", "您当前已绑定蓝牙非达科设备"},
    };
    auto order = newOrder("1234");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.payWay) + " " + c.serial.value_or("none"));
        if (c.serial)
            UserDefaults::standard().setObject(*c.serial, app::AccountKeys::kSerialNumber);
        else
            UserDefaults::standard().removeObjectForKey(app::AccountKeys::kSerialNumber);
        link_ = LinkOutcome::fails;
        dacoria_->calls.clear();
        std::size_t before = created_.size();
        open(order, c.payWay);
        closeMessage();  // the binding check's answer, when there is one
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
        if (c.refusal || std::string(c.payWay) == "itavo蓝牙")
            ASSERT_TRUE(waitFor([&] { return d.alert() != nullptr; }));
        if (c.refusal) {
            auto alert = d.alert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "请更改已绑定蓝牙");
            EXPECT_EQ(alert->message(), c.refusal);
            ASSERT_TRUE(alert->tapAction("确认"));
            settle();
            EXPECT_NE(topClass(), "OrderViewController");  // left
            EXPECT_EQ(created_.size(), before);
            EXPECT_TRUE(dacoria_->calls.empty());
        } else if (std::string(c.payWay) == "itavo蓝牙") {
            ASSERT_EQ(created_.size(), before + 1);
            EXPECT_EQ(created_.back()->kind, 2);
        } else {
            EXPECT_FALSE(dacoria_->calls.empty());
        }
        closeMessage();
        nav()->popToRootViewController(false);
        settle();
    }

    // A reader in the headset jack stops both Bluetooth kinds.
    auto plugged = manager_->adapters();
    plugged.audioIC.create = [](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
        struct InTheJack : FakeAdapter {
            using FakeAdapter::FakeAdapter;
            bool hasHeadset() override { return true; }
        };
        return std::make_shared<InTheJack>(1, std::move(d));
    };
    manager_->setAdapters(plugged);
    manager_->initDeviceWithType(1);
    settle();
    for (const char* way : {"itavo蓝牙", "达科蓝牙"}) {
        UserDefaults::standard().setObject(std::string(way[0] == 'i' ? "KT00000001" : "RW00000001"),
                                           app::AccountKeys::kSerialNumber);
        dacoria_->calls.clear();
        open(order, way);
        ASSERT_TRUE(d.tap("comfirt"));
        settle();
        EXPECT_EQ(alertMessage(), "检测到您插入了音频,请拔出音频重试");
        EXPECT_TRUE(dacoria_->calls.empty());
        closeMessage();
        nav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(CheckoutTest, ItavoSearchFailuresSayWhyOnce) {
    auto& d = driver();
    UserDefaults::standard().setObject(std::string("KT00000001"), app::AccountKeys::kSerialNumber);
    struct Case {
        LinkOutcome outcome;
        const char* message;
    } cases[] = {{LinkOutcome::noMatch, "未搜索到匹配的蓝牙,请重新搜索"},
                 {LinkOutcome::timeOut, "蓝牙链接超时"},
                 {LinkOutcome::fails, "搜索到设备,但蓝牙连接失败,请重试"}};
    auto order = newOrder("1234");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        link_ = c.outcome;
        auto vc = open(order, "itavo蓝牙");
        ASSERT_TRUE(d.tap("comfirt"));
        EXPECT_EQ(platform::ui::ProgressHUD::HUDForView(vc->view())->labelText(), "KT00000001 搜索中..");
        ASSERT_TRUE(waitFor([&] { return d.alert() != nullptr; }));
        EXPECT_EQ(alertMessage(), c.message);
        EXPECT_TRUE(d.huds().empty());
        closeMessage();
        // The screen no longer listens for search failures.
        platform::events::NotificationCenter::defaultCenter().post("closeHUD");
        settle();
        EXPECT_FALSE(d.alert());
        nav()->popToRootViewController(false);
        settle();
    }
}

TEST_F(CheckoutTest, ReaderNoticesFromOtherThreadsStartOneReadEachWhileTheScreenLives) {
    auto& d = driver();
    auto& center = platform::events::NotificationCenter::defaultCenter();
    std::size_t observers = center.observerCount();
    manager_->initDeviceWithType(1);
    settle();
    auto reader = adapter();
    auto vc = open(newOrder("1234"), "音频");
    UserDefaults::standard().setObject(std::string("42"), "transLogNo");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(platform::runMainUntil([&] { return starts(reader) == 3; }));
    EXPECT_EQ(reader->starts[0].transLogNo, "000042");
    EXPECT_EQ(reader->starts[0].orderId, vc->orderData()->orderId());
    EXPECT_EQ(reader->starts[0].amountFen, 1234);  // a chip transaction certifies the order's amount
    EXPECT_TRUE(d.isShown("swiperingView"));

    // The reader's "link open" notice, from a thread of its own: the screen acts on the main
    // loop only, and starts one read however often pay was pressed.
    vc->swiperingView->setHidden(true);
    std::thread poster([&] { center.post("startswipe"); });
    poster.join();
    EXPECT_TRUE(vc->swiperingView->isHidden());
    settle();
    EXPECT_EQ(starts(reader), 4u);
    EXPECT_EQ(reader->starts[3].amountFen, 1234);
    EXPECT_TRUE(d.isShown("swiperingView"));
    {
        std::lock_guard lock(reader->mutex);
        EXPECT_EQ(std::count(reader->startedOnMain.begin(), reader->startedOnMain.end(), true), 4);
    }

    // Gone: nothing it registered hears anything.
    std::weak_ptr<app::OrderViewController> weak = vc;
    vc.reset();
    nav()->popToRootViewController(false);
    settle();
    EXPECT_TRUE(weak.expired());
    center.post("startswipe");
    center.post("closeHUD");
    settle();
    EXPECT_EQ(starts(reader), 4u);
    EXPECT_EQ(center.observerCount(), observers);
}

TEST_F(CheckoutTest, DacoriaReaderGetsYuanAndItsWaitingNoticesStartNoRead) {
    auto& d = driver();
    manager_->initDeviceWithType(1);  // a reader the reader manager could read from
    settle();
    auto jack = adapter();
    UserDefaults::standard().setObject(std::string("RW00000001"), app::AccountKeys::kSerialNumber);
    auto vc = open(newOrder("1234"), "达科蓝牙");
    closeMessage();
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    std::string orderId = *vc->orderData()->orderId();
    char serial[16];
    std::snprintf(serial, sizeof serial, "%06ld", app::Request::currentSerial());
    EXPECT_EQ(dacoria_->calls,
              (std::vector<std::string>{"viewController", "delegate", "orderId " + orderId, "actionType 1",
                                        std::string("transLogo ") + serial, "cash", "search"}));
    EXPECT_DOUBLE_EQ(dacoria_->cash, 12.34);
    EXPECT_EQ(dacoria_->viewController.lock(), vc);
    EXPECT_EQ(vc->blutType(), 2);

    auto& center = platform::events::NotificationCenter::defaultCenter();
    struct Case {
        const char* show;
        bool shownAfter;
    } cases[] = {{"yes", true}, {"maybe", true}, {"no", false}, {"maybe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.show);
        center.post("startswipe", {}, nlohmann::ordered_json{{"showSwipe", c.show}});
        settle();
        EXPECT_EQ(d.isShown("swiperingView"), c.shownAfter);
    }
    EXPECT_EQ(starts(jack), 0u);

    // Its card data post no "closeBluetooth"; the card check leads to its own prompt at once.
    int closeBluetooth = 0;
    auto token = center.addObserver("closeBluetooth", [&](const platform::events::Notification&) { ++closeBluetooth; });
    auto delegate = dacoria_->delegate.lock();
    ASSERT_TRUE(delegate);
    auto record = card(kVerifiedCard, /*hasPassword=*/false);
    delegate->dcBlueToothManagerResponseByCardInfo(record);
    settle();
    EXPECT_EQ(closeBluetooth, 0);
    ASSERT_EQ(requests("GetBankCardInfoValidState").size(), 1u);
    ASSERT_TRUE(pinPrompt());  // also for a card that needs no PIN
    EXPECT_EQ(vc->cardInfoModel(), record);
    ASSERT_TRUE(pinPrompt()->tapAction("取消"));
    settle();
    EXPECT_EQ(dacoria_->calls.back(), "cancel");
}

}  // namespace
}  // namespace checkouttest
