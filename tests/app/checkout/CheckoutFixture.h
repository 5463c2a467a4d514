// A test world for the checkout: the shell's world (simulated platform, virtual clock, sandbox)
// with the checkout's scenes, the seeded merchant signed in through the sign-in screen, a
// reader manager of the test's own whose adapters are scripted (kind 1 on the jack, kind 2 the
// Bluetooth reader, which opens its link or fails as the test says) but for kind 16, the Nolvar
// adapter on the emulated MX reader over the in-memory loopback, and a scripted Dacoria
// manager. Orders are created on the platform as the service screens create them.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/checkout/CheckoutScenes.h"
#include "app/checkout/HandSignViewController.h"
#include "app/checkout/OrderReceiptViewController.h"
#include "app/checkout/OrderViewController.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "app/shell/getOrderTypeProtocol.h"
#include "app/util/AccountKeys.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/Queue.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/events/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/TextField.h"
#include "readers/DCBlueToothManager.h"
#include "readers/NVICCard.h"
#include "readers/PosManager.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sim/platform/Credentials.h"
#include "sim/platform/SimKeys.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxLoopback.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/app/shell/ShellFixture.h"
#include "tests/readers/ManagerFixture.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/TestKeys.h"

namespace checkouttest {

using readers::CardInfoModel;
using readers::test::FakeAdapter;

// The Dacoria manager as the checkout sees it: records every call; the test hands card data
// to its delegate.
// The mall as the checkout's delegate: counts the paid mall orders it hears of.
class MallSpy : public app::getOrderTypeProtocol {
  public:
    void getOrderType(bool paid) override {
        orderType_ = paid;
        if (paid) ++cartClears_;
    }
    bool lastOrderType() const { return orderType_; }
    int cartClears() const { return cartClears_; }

  private:
    bool orderType_ = false;
    int cartClears_ = 0;
};

class FakeDacoria : public readers::DCBlueToothManager {
  public:
    void setViewController(std::shared_ptr<platform::ui::ViewController> vc) override {
        calls.push_back("viewController");
        viewController = vc;
    }
    void setDelegate(std::weak_ptr<readers::DCBlueToothManagerDelegate> d) override {
        calls.push_back("delegate");
        delegate = std::move(d);
    }
    void setOrderId(const std::string& id) override { calls.push_back("orderId " + id); }
    void setActionType(int type) override { calls.push_back("actionType " + std::to_string(type)); }
    void setTransLogo(const std::string& serial) override { calls.push_back("transLogo " + serial); }
    void setCash(double yuan) override {
        calls.push_back("cash");
        cash = yuan;
    }
    void searchDCBlueTooth() override { calls.push_back("search"); }
    void cancleSwipeCard() override { calls.push_back("cancel"); }
    void disConnectDCBlueTooth() override { calls.push_back("disconnect"); }

    std::vector<std::string> calls;
    std::weak_ptr<platform::ui::ViewController> viewController;
    std::weak_ptr<readers::DCBlueToothManagerDelegate> delegate;
    double cash = -1;
};

// The steps of the card road that ask the platform.
enum class Step { check, upload, pay };

// The Bluetooth reader's link as the adapter reports it once created.
enum class LinkOutcome { opens, noMatch, timeOut, fails };

class CheckoutTest : public shelltest::ShellTest {
  protected:
    static constexpr const char* kVerifiedCard = sim::SeedMerchant::kWithdrawalCard;  // card check "1002"
    static constexpr const char* kNewCard = "6222021234567890128";                    // "1003", passes the check digit
    static constexpr const char* kPin = sim::SeedMerchant::kCardPin;

    using ShellTest::ShellTest;

    void SetUp() override {
        app::addSceneRegistrar(app::registerCheckoutScenes);
        ShellTest::SetUp();
        platform::device::PhotoAlbum::reset();
        manager_ = readers::PosManager::create(adapters(), [] { return std::optional<std::string>("111101"); });
        readers::PosManager::setCurrent(manager_);
        readers::DCBlueToothManager::install(dacoria_);
        signIn(shelltest::kMerchant, shelltest::kPassword);
        settle();
        ASSERT_TRUE(tab());
        app::UserBaseData::current()->setLon(116.40741f);
        app::UserBaseData::current()->setLat(39.90421f);
    }

    void TearDown() override {
        readers::PosManager::setCurrent(nullptr);
        readers::DCBlueToothManager::install(nullptr);
        platform::device::PhotoAlbum::reset();
        manager_.reset();
        ShellTest::TearDown();
    }

    // Scripted adapters: kind 1 (audio jack) and kind 2 (Bluetooth: reports its link on a thread
    // of its own, as the BLE session does).
    readers::PosAdapters adapters() {
        readers::PosAdapters a;
        a.audioIC.create = [this](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
            auto adapter = std::make_shared<FakeAdapter>(1, std::move(d));
            created_.push_back(adapter);
            return adapter;
        };
        a.bluetooth.create = [this](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
            auto adapter = std::make_shared<FakeAdapter>(2, std::move(d));
            created_.push_back(adapter);
            LinkOutcome outcome = link_;
            platform::GlobalQueue::async([outcome] {
                auto& center = platform::events::NotificationCenter::defaultCenter();
                if (outcome == LinkOutcome::opens) center.post("startswipe");
                if (outcome == LinkOutcome::noMatch)
                    center.post("closeHUD", {}, nlohmann::ordered_json{{"pipiNo", "未搜索到匹配的蓝牙"}});
                if (outcome == LinkOutcome::timeOut)
                    center.post("closeHUD", {}, nlohmann::ordered_json{{"pipiTimeOut", "超时"}});
                if (outcome == LinkOutcome::fails) center.post("closeHUD");
            });
            return adapter;
        };
        a.nolvar.create = [this](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
            auto driver = std::make_shared<mx::NVMXSeriesDriver>(
                std::vector<mx::ConnectorPtr>{std::make_shared<sim::MxLoopbackConnector>(mxReader_)});
            return readers::NVICCard::create(std::move(d), driver);
        };
        a.nolvar.identify = [](readers::Pos& adapter) {
            if (auto* nolvar = dynamic_cast<readers::NVICCard*>(&adapter)) nolvar->initializeAudioDriver();
        };
        return a;
    }

    // The emulated Nolvar reader plugged in the jack in place of what was there, and identified:
    // the manager's current adapter is the Nolvar adapter.
    ::testing::AssertionResult plugNolvar() {
        manager_->outputDevice(platform::audio::RouteChangeReason::oldDeviceUnavailable);
        settle();
        platform::store::UserDefaults::standard().setInteger(readers::NVICCard::kKind, "defDeviceType");
        manager_->outputDevice(platform::audio::RouteChangeReason::newDeviceAvailable);
        if (waitFor([&] {
                return manager_->deviceType() == readers::NVICCard::kKind &&
                       std::dynamic_pointer_cast<readers::NVICCard>(manager_->pos()) && driver().huds().empty();
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the Nolvar reader was not identified";
    }

    // Pay is tapped with the Nolvar reader in the jack, and its read ends without card data: the
    // reader's time-out of the card read, or a chip card declined at its online request. Runs
    // until the reader was asked and the card prompt has gone; the reader's scripts are then
    // back to plain.
    void failNolvarRead(bool declined) {
        auto& d = driver();
        // The Nolvar adapter blocks a worker on the link: time moves while it waits.
        platform::FollowingThreads follows(ui_.clock());
        ASSERT_TRUE(plugNolvar());
        mxReader_->clearScripts();
        emv_->setStepResult(sim::MxEmvReader::kOnlineRequest, std::nullopt);
        if (declined)
            emv_->setStepResult(sim::MxEmvReader::kOnlineRequest, 2);
        else
            mxReader_->on("1102").code("07");
        const std::size_t asked = mxReader_->trace().size();
        ASSERT_TRUE(d.tap("comfirt"));
        if (declined) {
            ASSERT_TRUE(waitFor([&] { return va11_->isWaiting() && d.isShown("swiperingView"); }));
            ASSERT_TRUE(va11_->insert({mx::test::hexBytes("62 22 02 12 34 56 78 90 12 8F")}));
        }
        ASSERT_TRUE(waitFor([&] { return mxReader_->trace().size() > asked && !d.isShown("swiperingView"); }));
        mxReader_->clearScripts();
        emv_->setStepResult(sim::MxEmvReader::kOnlineRequest, std::nullopt);
    }

    std::shared_ptr<app::MarovellTabBarController> tab() {
        return app::MarovellTabBarController::getMarovellTabBarController();
    }
    std::shared_ptr<platform::ui::NavigationController> nav() {
        auto t = tab();
        return t ? std::dynamic_pointer_cast<platform::ui::NavigationController>(t->selectedViewController()) : nullptr;
    }

    // An order created on the platform as the service screens create it (pay type 1 unless
    // said otherwise), for the pay type's own pay tool unless `payTool` names another.
    std::shared_ptr<app::OrderData> newOrder(const std::string& fen, unsigned payType = 1, bool mall = false,
                                             const char* payTool = nullptr) {
        auto recorder = std::make_shared<Recorder>();
        auto request = app::Request::initWithDelegate(recorder);
        request->applyOrderMobileNo({.mobileNo = shelltest::kMerchant,
                                     .merchantId = "0001000001",
                                     .productId = "0000000000",
                                     .orderAmt = fen,
                                     .orderDesc = "手机充值",
                                     .payTool = payTool        ? payTool
                                                : payType == 1 ? "01"
                                                : payType == 2 ? "02"
                                                               : "03"});
        settle();
        EXPECT_EQ(recorder->replies.size(), 1u);
        if (recorder->replies.empty()) return nullptr;
        auto order = std::make_shared<app::OrderData>(recorder->replies.front());
        order->setOrderAccount(shelltest::kMerchant);
        order->setOrderPayType(payType);
        order->setMallOrder(mall);
        return order;
    }

    // The checkout pushed on the current tab with `order` (and `payWay` for a card order); an
    // audio reminder that comes up is put away.
    std::shared_ptr<app::OrderViewController> open(std::shared_ptr<app::OrderData> order,
                                                   std::optional<std::string> payWay) {
        auto vc = std::dynamic_pointer_cast<app::OrderViewController>(
            platform::ui::Storyboard::instantiate("Main", "OrderViewController"));
        vc->setOrderData(std::move(order));
        vc->setPayWay(std::move(payWay));
        nav()->pushViewController(vc, true);
        settle();
        if (auto a = driver().alert(); a && a->message() == "使用音频前,请关闭系统蓝牙") a->tapAction("取消");
        return vc;
    }

    // A card record as an audio or Bluetooth adapter gives it.
    static std::shared_ptr<CardInfoModel> card(const std::string& pan, bool hasPassword = true) {
        auto m = std::make_shared<CardInfoModel>();
        m->hasPassword = hasPassword;
        m->cardInfo = "FF000003a1b2c3";
        m->data55 = "9f2608010203040506070809";
        m->sequensNo = "303031";
        m->expiryDate = "32393132";
        m->cardNum = pan;
        return m;
    }

    // The current adapter when it is a scripted one.
    std::shared_ptr<FakeAdapter> adapter() { return std::dynamic_pointer_cast<FakeAdapter>(manager_->pos()); }
    // The current adapter reports `model` from a reader thread (and the screens settle, unless
    // the platform is told to hold its reply).
    void report(std::shared_ptr<CardInfoModel> model, bool settleAfter = true) {
        auto a = adapter();
        ASSERT_TRUE(a);
        std::atomic<bool> sent{false};
        platform::GlobalQueue::async([a, model, &sent] {
            a->reportCard(model);
            sent = true;
        });
        ASSERT_TRUE(platform::runMainUntil([&] { return sent.load(); }));
        if (settleAfter)
            settle();
        else
            platform::RunLoop::main().drain();
    }
    // Presses pay on a card order read from the jack (the scripted reader is set up as kind
    // 1) and hands the checkout `model`.
    void payAndRead(std::shared_ptr<CardInfoModel> model, bool settleAfter = true) {
        if (!adapter()) {
            manager_->initDeviceWithType(1);
            settle();
        }
        auto reads = [&] {
            std::lock_guard lock(adapter()->mutex);
            return adapter()->starts.size();
        };
        std::size_t before = reads();
        ASSERT_TRUE(driver().tap("comfirt"));
        ASSERT_TRUE(platform::runMainUntil([&] { return reads() > before; }));
        report(std::move(model), settleAfter);
    }

    // The PIN prompt on screen, if any.
    std::shared_ptr<platform::ui::AlertController> pinPrompt() {
        auto a = driver().alert();
        return a && a->title() == "请输入银行卡密码" ? a : nullptr;
    }
    // Where `alert` draws its button titled `title`, from the left (none: -1).
    double alertButtonX(const std::shared_ptr<platform::ui::AlertController>& alert, const std::string& title) {
        if (!alert) return -1;
        auto buttons = driver().findAll([&](const platform::ui::View& v) {
            auto b = dynamic_cast<const platform::ui::Button*>(&v);
            return b && b->currentTitle() == title && v.isDescendantOf(*alert->view());
        });
        return buttons.empty() ? -1 : buttons.front()->frameInWindow().x;
    }
    void enterPin(const std::string& pin) {
        auto prompt = pinPrompt();
        ASSERT_TRUE(prompt);
        ASSERT_TRUE(driver().type(prompt->textFields().front(), pin) || pin.empty());
        ASSERT_TRUE(prompt->tapAction("确定"));
        settle();
    }
    std::shared_ptr<app::HandSignViewController> pad(const std::shared_ptr<app::OrderViewController>& vc) {
        auto p = vc->handSignViewController();
        return p && p->isShow() ? p : nullptr;
    }
    // Signs with one stroke and confirms.
    void sign(const std::shared_ptr<app::OrderViewController>& vc, bool settleAfter = true) {
        auto p = pad(vc);
        ASSERT_TRUE(p);
        ASSERT_TRUE(driver().drawStroke(p->drawingView, {{40, 60}, {160, 120}, {300, 50}, {420, 140}}));
        ASSERT_TRUE(driver().tap(p->view()->viewNamed("confirmBtn")));
        if (settleAfter) settle();
    }
    // A request the platform holds: its 60 s run out, then the platform lets it go. The request
    // must have reached the platform's hold first: let go before, it would wait its full delay.
    void timeOutHeldRequest() {
        ASSERT_TRUE(waitFor([&] { return sim_->heldReplies() > 0; })) << "the platform never received the request";
        ui_.clock().advance(std::chrono::seconds(60));
        ASSERT_TRUE(waitFor([&] { return driver().alert() != nullptr; }));
        sim_->releaseHeld();
        settle();
    }
    // Runs until the screens settled: no exchange in flight and no work queued, however often
    // one leads to the other.
    void settle() {
        platform::runMainUntil(
            [] { return platform::HttpClient::inFlight() == 0 && !platform::RunLoop::main().hasReadyWork(); });
        platform::RunLoop::main().drain();
    }
    // Puts away the alert on top, whatever its buttons would do.
    void closeMessage() {
        if (auto a = driver().alert()) a->dismissViewController(false);
    }
    // Runs the main loop until `done` holds (work of reader threads included).
    bool waitFor(const std::function<bool()>& done) { return platform::runMainUntil(done); }

    // The requests of `operation` the platform saw, oldest first.
    std::vector<sim::Envelope> requests(const std::string& operation) const {
        std::vector<sim::Envelope> out;
        for (auto& e : sim_->exchanges())
            if (e.operation == operation && e.request) out.push_back(*e.request);
        return out;
    }
    // The PIN inside a payment's card-PIN block (account: the order id).
    std::optional<std::string> pinOf(const sim::Envelope& payment) const {
        auto block = sim_->keys().decrypt(sim::SimKeys::kPin, payment.value("cardPassword"));
        return block ? sim::readPinBlock(*block, payment.value("orderId")) : std::nullopt;
    }
    // Whether the platform has carried out `step` for the order (whatever became of its reply).
    bool platformDid(Step step, const std::string& orderId) {
        const char* sql = step == Step::check    ? "SELECT 1 FROM card_checks WHERE ?1 = ?1"
                          : step == Step::upload ? "SELECT 1 FROM signatures WHERE order_id = ?1"
                                                 : "SELECT 1 FROM orders WHERE order_id = ?1 AND status = 'paid'";
        auto rows = sim_->db().query(sql, {orderId});
        return rows && !rows->empty();
    }
    long long balance() {
        auto rows = sim_->db().query("SELECT balance FROM merchants WHERE mobile = ?1", {shelltest::kMerchant});
        return rows && !rows->empty() ? std::stoll(rows->front()[0].value_or("0")) : -1;
    }
    std::string alertMessage() {
        auto a = driver().alert();
        return a ? a->message() : std::string();
    }
    std::string topClass() {
        auto top = driver().topViewController();
        return top ? top->className() : std::string();
    }

    struct Recorder : app::ResponseData {
        void responseWithDict(const nlohmann::ordered_json& dict, app::RequestTypeCode) override {
            replies.push_back(dict);
        }
        std::vector<nlohmann::ordered_json> replies;
    };

    std::shared_ptr<sim::MxReaderEmulator> mxReader_ = sim::MxReaderEmulator::create();
    std::shared_ptr<sim::MxVa11Reader> va11_ = sim::MxVa11Reader::install(mxReader_);
    std::shared_ptr<sim::MxEmvReader> emv_ = sim::MxEmvReader::install(mxReader_, mx::test::emvTestKeys());
    std::shared_ptr<readers::PosManager> manager_;
    std::shared_ptr<FakeDacoria> dacoria_ = std::make_shared<FakeDacoria>();
    std::vector<std::shared_ptr<FakeAdapter>> created_;
    LinkOutcome link_ = LinkOutcome::opens;
};

}  // namespace checkouttest
