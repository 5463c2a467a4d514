// One road across the application, the readers and the platform: the merchant signs in, binds
// the Dacoria reader in the reader list, recharges 12.34 yuan by card on that reader, and the
// checkout reads the emulated reader's chip card through the Dacoria manager and driver on the
// simulated radio, takes the PIN and the signature and pays. The reader gets the amount in
// 9F02 as fen, and the platform gets the reader's card record and a PIN block of the typed PIN.
#include "app/account/AccountScenes.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/checkout/PayWayViewController.h"
#include "app/services/PaywayView.h"
#include "app/services/RechargeViewController.h"
#include "app/services/ServiceOrderScenes.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "readers/DacoriaBlueToothManager.h"
#include "sim/readers/dacoria/DacoriaReader.h"
#include "tests/app/checkout/CheckoutFixture.h"

namespace checkouttest {
namespace {

using namespace std::chrono_literals;
using sim::dacoria::DacoriaReader;

class CrossPieceTest : public CheckoutTest {
  protected:
    void SetUp() override {
        app::addSceneRegistrar(app::registerAccountScenes);
        app::addSceneRegistrar(app::registerServiceOrderScenes);
        CheckoutTest::SetUp();
        // The real Dacoria manager over its driver, and the reader in range on the radio.
        readers::DCBlueToothManager::install(nullptr);
        // A chip card the platform has not verified yet, with a valid check digit.
        reader_->setCard(
            {sim::dacoria::Card::Kind::chip, kNewCard, "2612", "001", std::string(kNewCard) + "D26122011234500000"});
        radio_->add(reader_);
    }
    void TearDown() override {
        readers::DCBlueToothManager::getDCBlueToothManager()->disConnectDCBlueTooth();
        platform::runMainFor(1s);
        readers::DCBlueToothManager::install(nullptr);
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

    platform::ble::ScopedRadio radio_;
    std::shared_ptr<DacoriaReader> reader_ = std::make_shared<DacoriaReader>();
};

TEST_F(CrossPieceTest, ARechargeByCardOnTheBoundDacoriaReaderIsPaidWithItsRecordAndTheTypedPin) {
    auto& d = driver();
    platform::log::Capture log;
    ASSERT_TRUE(app::UserBaseData::current()->isSignedIn());
    const std::string bound = DacoriaReader::kName;

    // The reader list binds the reader by its serial; the last one listed pays.
    tab()->setSelectedIndex(2);
    auto readers = std::dynamic_pointer_cast<app::MyCreditCardMachineViewController>(
        platform::ui::Storyboard::instantiate("Main", "MyCreditCardMachineVC"));
    ASSERT_TRUE(readers);
    tabNav(2)->pushViewController(readers, false);
    settle();
    ASSERT_TRUE(d.tapTitle("添加"));
    d.type("serialField", bound);
    ASSERT_TRUE(d.tapAlertButton("绑定"));
    settle();
    ASSERT_EQ(requests("BindTerminal").back().value("deviceId"), bound);
    EXPECT_EQ(platform::store::UserDefaults::standard().stringForKey(app::AccountKeys::kSerialNumber), bound);

    // A recharge of 12.34 yuan by card, on the Dacoria reader.
    tab()->setSelectedIndex(0);
    auto form = std::dynamic_pointer_cast<app::RechargeViewController>(
        platform::ui::Storyboard::instantiate("Main", "RechargeViewController"));
    ASSERT_TRUE(form);
    form->setIsRechargeViewController(true);
    tabNav(0)->pushViewController(form, false);
    settle();
    d.runFor(app::RechargeViewController::kKeyboardDelay);
    ASSERT_TRUE(d.tap("paywayBtn"));
    d.runFor(app::PaywayView::kSlide);
    ASSERT_TRUE(d.tap("payway1001"));
    d.runFor(app::PaywayView::kRemoveAfterChoice);
    ASSERT_TRUE(d.tap("dcBTButton"));
    EXPECT_EQ(form->payWay, std::optional<std::string>("达科蓝牙"));
    d.clear("finalPrice");
    d.type("finalPrice", "12.34");
    ASSERT_TRUE(d.tap("comfirt"));
    settle();
    ASSERT_EQ(requests("RequestOrder").size(), 1u);
    EXPECT_EQ(requests("RequestOrder")[0].value("orderAmt"), "1234");
    EXPECT_EQ(requests("RequestOrder")[0].value("payTool"), "01");
    auto vc = d.top<app::OrderViewController>();
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->payWay(), std::optional<std::string>("达科蓝牙"));

    // The checkout reads the chip card on the bound reader.
    closeMessage();
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; }));
    auto record = vc->cardInfoModel();
    ASSERT_TRUE(record);
    auto trace = reader_->trace();
    auto process = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.code == 0x1C05; });
    ASSERT_NE(process, trace.end());
    EXPECT_NE(platform::text::toHex(process->frame).find("9F0206000000001234"), std::string::npos);
    auto manager = std::dynamic_pointer_cast<readers::DacoriaBlueToothManager>(
        readers::DCBlueToothManager::getDCBlueToothManager());
    ASSERT_TRUE(manager);
    const std::string chipRecord = manager->dcBTDataModel().encICAll;
    EXPECT_EQ(chipRecord.substr(0, 4), "FF00");
    EXPECT_EQ(record->cardInfo, chipRecord);

    // The card is new to the platform: the card-holder is verified first.
    ASSERT_TRUE(d.top<app::BankCarCheckViewController>());
    EXPECT_EQ(record->cardNum, kNewCard);
    d.type("name", sim::SeedMerchant::kName);
    d.type("idcard", sim::SeedMerchant::kCertPid);
    d.type("phone", shelltest::kMerchant);
    ASSERT_TRUE(d.tap("comfirt"));
    ASSERT_TRUE(waitFor([&] { return pinPrompt() != nullptr; }));
    long long before = balance();
    enterPin(kPin);
    ASSERT_TRUE(waitFor([&] { return pad(vc) != nullptr; }));
    sign(vc);
    ASSERT_TRUE(waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; }));

    auto pay = requests("MezraCardPay");
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].value("cardInfo"), chipRecord);
    EXPECT_EQ(pay[0].value("ICCardInfo"), record->data55);
    EXPECT_EQ(pay[0].value("orderAmt"), "1234");
    EXPECT_EQ(pinOf(pay[0]), kPin);
    EXPECT_EQ(balance(), before + 1234);

    const std::string token = *app::UserBaseData::current()->token();
    for (const auto& line : log.lines())
        for (const std::string& secret :
             {std::string(kNewCard), chipRecord.substr(8, 40), pay[0].value("cardPassword"), token})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
}  // namespace checkouttest
