// The smoke roads' world: the application's screens on the simulated platform with the merchant
// signed in on the service home and a simulated radio, and the two bound BLE readers on it: the
// emulated Dacoria reader through the real Dacoria manager, and the emulated Itavo BLE reader
// through the reader manager's BLE adapter (on virtual time that follows the threads). The smoke tests and the payment
// benchmark drive their roads from here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account/AccountScenes.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/checkout/BalanceEnquiryViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "app/services/ConvenientServiceViewController.h"
#include "app/services/PaywayView.h"
#include "app/services/RechargeViewController.h"
#include "app/services/ServiceOrderScenes.h"
#include "app/services/ServiceScenes.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/core/FollowedClock.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "readers/DacoriaBlueToothManager.h"
#include "readers/ItavoBlueToothVpos.h"
#include "readers/PosAdapters.h"
#include "sdk/dacoria/DCardSwiperAPI.h"
#include "sdk/itavo/ItavoCommunicationManagerBase.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/dacoria/DacoriaReader.h"
#include "sim/readers/itavo_ble/ItavoBleReader.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {

using namespace std::chrono_literals;

// The world every road starts from: the application's screens on the simulated platform, the
// merchant signed in on the service home, and a simulated radio for the readers.
class SmokeRoad : public CheckoutTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerAccountScenes);
        app::addSceneRegistrar(app::registerServiceOrderScenes);
        app::addSceneRegistrar(app::registerServiceScenes);
        // This device has shown the service home's first-run guide before.
        platform::store::UserDefaults::standard().setObject("YES",
                                                            app::ConvenientServiceViewController::kIntroViewedKey);
        CheckoutTest::SetUp();
    }
    void TearDown() override {
        // The screens leave their stacks (and stop hearing the readers' notices).
        for (const auto& vc : tab()->viewControllers())
            if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(vc))
                nav->popToRootViewController(false);
        settle();
        CheckoutTest::TearDown();
    }
    bool waitFor(const std::function<bool()>& done) {
        platform::RunLimits limits;
        limits.virtualLimit = 120s;
        return platform::runMainUntil(done, limits);
    }
    std::shared_ptr<platform::ui::NavigationController> tabNav(std::size_t i) {
        return std::dynamic_pointer_cast<platform::ui::NavigationController>(tab()->viewControllers().at(i));
    }

    // The reader list binds the reader by its serial; the last one bound is the one used.
    void bindInReaderList(const std::string& serial) {
        auto& d = driver();
        tab()->setSelectedIndex(2);
        auto readers = std::dynamic_pointer_cast<app::MyCreditCardMachineViewController>(
            platform::ui::Storyboard::instantiate("Main", "MyCreditCardMachineVC"));
        ASSERT_TRUE(readers);
        tabNav(2)->pushViewController(readers, false);
        settle();
        ASSERT_TRUE(d.tapTitle("添加"));
        d.type("serialField", serial);
        ASSERT_TRUE(d.tapAlertButton("绑定"));
        settle();
        ASSERT_EQ(requests("BindTerminal").back().value("deviceId"), serial);
        EXPECT_EQ(platform::store::UserDefaults::standard().stringForKey(app::AccountKeys::kSerialNumber), serial);
        tab()->setSelectedIndex(0);
        settle();
    }
    // Taps the service home's entry titled `title`, as the merchant does.
    bool tapEntry(const std::string& title) {
        auto nav = tabNav(0);
        auto home = std::dynamic_pointer_cast<app::ConvenientServiceViewController>(nav->viewControllers().front());
        if (!home) return false;
        auto& grid = *home->menuCollectionView;
        for (std::size_t row = 0; row < grid.numberOfItems(0); ++row) {
            auto cell = grid.cellForItem({0, row});
            if (cell && cell->displayText() == title) {
                grid.scrollRectToVisible(cell->frame());  // as the merchant scrolls to it
                bool tapped = driver().tap(cell);
                settle();
                return tapped;
            }
        }
        return false;
    }
    // Taps `name` once nothing covers it any more (what the screens animate away may still be
    // on top).
    bool tapWhenReady(const std::string& name) {
        return waitFor([&] { return driver().tap(name); });
    }
    // The recharge form opened from the service home and filled in for 12.34 yuan by card on the
    // reader kind of `kindButton`, up to its 确认.
    std::shared_ptr<app::RechargeViewController> rechargeFormByCard(const char* kindButton, const char* payWay) {
        auto& d = driver();
        EXPECT_TRUE(tapEntry("个人充值"));
        auto form = d.top<app::RechargeViewController>();
        EXPECT_TRUE(form);
        if (!form) return nullptr;
        d.runFor(app::RechargeViewController::kKeyboardDelay);
        EXPECT_TRUE(tapWhenReady("paywayBtn"));
        d.runFor(app::PaywayView::kSlide);
        EXPECT_TRUE(tapWhenReady("payway1001"));
        d.runFor(app::PaywayView::kRemoveAfterChoice);
        EXPECT_TRUE(tapWhenReady(kindButton));
        EXPECT_EQ(form->payWay, std::optional<std::string>(payWay));
        d.clear("finalPrice");
        d.type("finalPrice", "12.34");
        EXPECT_EQ(d.text("finalPrice"), "12.34");
        return form;
    }
    // A recharge of 12.34 yuan by card on the reader kind of `kindButton`, ordered from the
    // service home; the checkout shows it, its first message put away.
    std::shared_ptr<app::OrderViewController> rechargeByCard(const char* kindButton, const char* payWay) {
        auto& d = driver();
        const std::size_t ordered = requests("RequestOrder").size();
        if (!rechargeFormByCard(kindButton, payWay)) return nullptr;
        EXPECT_TRUE(tapWhenReady("comfirt"));
        settle();
        auto orders = requests("RequestOrder");
        EXPECT_EQ(orders.size(), ordered + 1);
        if (orders.size() != ordered + 1) return nullptr;
        EXPECT_EQ(orders.back().value("orderAmt"), "1234");
        EXPECT_EQ(orders.back().value("payTool"), "01");
        // The audio road first reminds to turn Bluetooth off.
        if (auto a = d.alert(); a && a->message() == "使用音频前,请关闭系统蓝牙") a->tapAction("取消");
        settle();
        auto vc = d.top<app::OrderViewController>();
        EXPECT_TRUE(vc);
        if (!vc) return nullptr;
        EXPECT_EQ(vc->payWay(), std::optional<std::string>(payWay));
        closeMessage();
        // The binding check's HUD goes once its reply is in.
        EXPECT_TRUE(waitFor([&] { return d.huds().empty(); }));
        return vc;
    }
    // Nothing of the card, its PIN block or the session in the log.
    void expectCleanLog(const platform::log::Capture& log, std::vector<std::string> secrets) {
        secrets.push_back(*app::UserBaseData::current()->token());
        for (const auto& line : log.lines())
            for (const auto& secret : secrets)
                if (!secret.empty()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    platform::ble::ScopedRadio radio_;
};

// The Dacoria reader, bound as "RW…", with a chip card the platform has not verified yet; the
// real Dacoria manager over a driver of this test's own (the process's one would stay with the
// radio of the test that made it).
class SmokeTest : public SmokeRoad {
  protected:
    void SetUp() override {
        SmokeRoad::SetUp();
        reader_->setCard(
            {sim::dacoria::Card::Kind::chip, kNewCard, "2612", "001", std::string(kNewCard) + "D26122011234500000"});
        radio_->add(reader_);
        // The driver scans by itself once the radio is on. The application makes the manager
        // when a screen first asks for it, long after that scan; here it comes once the scan
        // is stopped, and searches when a screen asks.
        auto driver = dacoria::DCardSwiperAPI::create();
        platform::runMainFor(1s);
        driver->stopScanBlueDevice();
        readers::DCBlueToothManager::install(readers::DacoriaBlueToothManager::create(driver));
    }
    void TearDown() override {
        auto manager = readers::DCBlueToothManager::getDCBlueToothManager();
        manager->disConnectDCBlueTooth();
        platform::runMainFor(1s);
        // The manager keeps the last screen that used it, and that screen the manager.
        manager->setViewController(nullptr);
        readers::DCBlueToothManager::install(nullptr);
        SmokeRoad::TearDown();
    }
    std::shared_ptr<readers::DacoriaBlueToothManager> dacoriaManager() {
        return std::dynamic_pointer_cast<readers::DacoriaBlueToothManager>(
            readers::DCBlueToothManager::getDCBlueToothManager());
    }

    std::shared_ptr<sim::dacoria::DacoriaReader> reader_ = std::make_shared<sim::dacoria::DacoriaReader>();
};

// The Itavo BLE reader, bound as "KT…": its adapter on a BLE session of the test's own, created
// by the reader manager as the checkout asks for the Bluetooth kind.
class SmokeItavoTest : public SmokeRoad {
  protected:
    // The BLE session's link opens block and sleep on the main thread: the screens' virtual
    // clock follows the threads, so it moves only while no work is in flight.
    platform::FollowingThreads follows_{ui_.clock()};

    void SetUp() override {
        SmokeRoad::SetUp();
        session_ = itavo::ItavoCommunicationManagerBase::create();
        auto adapters = readers::PosAdapters::standard();
        adapters.bluetooth.create = [this](std::shared_ptr<readers::PosResponse> d) -> std::shared_ptr<readers::Pos> {
            return readers::ItavoBlueToothVpos::create(std::move(d), {session_, [this] {
                                                                          if (manager_) manager_->ResetBlue();
                                                                      }});
        };
        manager_ = readers::PosManager::create(adapters, [] { return std::optional<std::string>("111101"); });
        readers::PosManager::setCurrent(manager_);
        sim::itavo::ItavoBleReader::Options options;
        options.name = kBound;
        itavo_ = sim::itavo::ItavoBleReader::create(options);
        card_.ic = true;
        card_.pan = kVerifiedCard;
        card_.track2 = std::string(kVerifiedCard) + "=29121010000012300000";
        itavo_->insertCard(card_);
        radio_->add(itavo_);
    }
    void TearDown() override {
        if (auto adapter = manager_->pos()) adapter->detach();
        if (session_->isConnected()) session_->closeDevice();
        itavo::vcom::getInstance().StopRec();
        platform::runMainFor(500ms, 3min);
        radio_->remove(itavo_);
        SmokeRoad::TearDown();
        itavo::vcom::getInstance().resetForTests();
    }
    // Whether `done` came true within 300 s of clock time; a failure says how much passed.
    ::testing::AssertionResult waitFor(const std::function<bool()>& done) {
        platform::RunLimits limits;
        limits.virtualLimit = 300s;
        limits.realLimit = 120s;
        const platform::Instant start = platform::now();
        if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not within " << std::chrono::duration<double>(platform::now() - start).count() << " s of clock time";
    }

    // Serials in the reader list have ten characters; the platform has "KT00000001" bound already.
    static constexpr const char* kBound = "KT00000002";
    std::shared_ptr<itavo::ItavoCommunicationManagerBase> session_;
    std::shared_ptr<sim::itavo::ItavoBleReader> itavo_;
    sim::itavo::ScriptedCard card_;
};

}  // namespace checkouttest
