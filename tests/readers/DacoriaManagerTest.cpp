// The Dacoria reader's manager against the emulated reader on the simulated radio, on the
// virtual clock: a screen pushed on a navigation controller in the key window is the one the
// manager shows its alerts on and pops; the HUDs, alerts and pops are what a person sees.
#include <gtest/gtest.h>

#include <map>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Capture.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestScope.h"
#include "readers/DCBTDataModel.h"
#include "readers/DacoriaBlueToothManager.h"
#include "sdk/dacoria/DCardSwiperAPI.h"
#include "sim/readers/dacoria/DacoriaReader.h"

namespace readers {
namespace {

using namespace std::chrono_literals;
using sim::dacoria::DacoriaReader;

// The serial that SetUp stores as the bound reader; only a reader advertising exactly this name is
// linked.
constexpr const char* kBound = "RW00001234";

// Keeps every record the manager hands its delegate, in order, so the tests can count and inspect
// the reads.
class CardReceiver : public DCBlueToothManagerDelegate {
  public:
    void dcBlueToothManagerResponseByCardInfo(std::shared_ptr<CardInfoModel> model) override {
        records.push_back(std::move(model));
    }
    std::vector<std::shared_ptr<CardInfoModel>> records;
};

// Each test starts with a key window holding a navigation controller three screens deep, the bound
// serial stored, and start-swipe notices recorded; the radio and stored defaults last only for the
// test.
class DacoriaManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // root → order list → the order screen that starts the read.
        nav_ = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
        ui_.window()->setRootViewController(nav_);
        nav_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
        // screen_ is on top and is the screen the manager alerts on and pops, so a depth of 3
        // means nothing was popped and 2 means one pop.
        nav_->pushViewController(screen_, false);
        platform::store::UserDefaults::standard().setObject(kBound, DacoriaBlueToothManager::kSerialNumberKey);
        token_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            DacoriaBlueToothManager::kStartSwipe, [this](const platform::events::Notification& n) {
                // Each start-swipe notice appends its showSwipe value, or empty text when there is
                // none; the tests see yes when a link is ready and no when a cancel or a loss ends
                // it.
                startSwipe_.push_back(n.userInfo.value("showSwipe", ""));
            });
    }
    void TearDown() override {
        api_->disConnect();
        // Lets the disconnect run its course on the virtual clock before the main loop's queue is
        // cleared, so nothing left over from this test runs in the next.
        platform::runMainFor(1s);
        platform::RunLoop::main().clear();
    }

    // The screens set these in this order, then search.
    void read(const std::string& orderId, double yuan, int actionType = 1) {
        // The order id, action type, trans logo and cash are all set before the search, which
        // starts the read.
        manager_->setViewController(screen_);
        manager_->setDelegate(receiver_);
        manager_->setOrderId(orderId);
        manager_->setActionType(actionType);
        manager_->setTransLogo("000123");
        manager_->setCash(yuan);
        manager_->searchDCBlueTooth();
    }
    // Turns the main loop on virtual time until done holds or limit passes; gives false on
    // time-out.
    bool runUntil(const std::function<bool()>& done, platform::Duration limit = 60s) {
        platform::RunLimits limits;
        limits.virtualLimit = limit;
        return platform::runMainUntil(done, limits);
    }
    // Labels of the HUDs showing now; an empty list means every HUD was taken down.
    std::vector<std::string> hudTexts() {
        std::vector<std::string> out;
        for (const auto& hud : ui_.driver().huds()) out.push_back(hud->labelText());
        return out;
    }
    std::size_t depth() const { return nav_->viewControllers().size(); }
    // A reader of another name, on an identifier of its own.
    std::shared_ptr<platform::ble::PeripheralServer> other(const std::string& name, int n) {
        // n is zero-padded to twelve digits, which gives each extra reader a distinct identifier.
        char id[40];
        std::snprintf(id, sizeof id, "0A0B0C0D-0000-4000-8000-%012d", n);
        // An empty service list, so this peripheral only advertises a name.
        auto device = std::make_shared<platform::ble::PeripheralServer>(platform::ble::Uuid::UUIDWithString(id), name,
                                                                        std::vector<platform::ble::ServiceSpec>{});
        radio_->add(device);
        return device;
    }

    platform::ui::testing::UiTestScope ui_;
    platform::store::ScopedSandbox sandbox_;
    // Readers added to radio_ are seen only within this test.
    platform::ble::ScopedRadio radio_;
    std::shared_ptr<platform::ui::NavigationController> nav_;
    std::shared_ptr<platform::ui::ViewController> screen_ = std::make_shared<platform::ui::ViewController>();
    // The manager is made on this API object, which TearDown disconnects.
    std::shared_ptr<dacoria::DCardSwiperAPI> api_ = dacoria::DCardSwiperAPI::create();
    std::shared_ptr<DacoriaBlueToothManager> manager_ = DacoriaBlueToothManager::create(api_);
    std::shared_ptr<CardReceiver> receiver_ = std::make_shared<CardReceiver>();
    std::vector<std::string> startSwipe_;
    platform::events::ObserverToken token_;
};

// The first read searches and links; the second runs on the link left open and skips the search.
TEST_F(DacoriaManagerTest, ReadsTheBoundReaderThenReadsAgainOnTheSameLink) {
    other("RW00009999", 1);  // seen first: its give-up check must find the bound reader connected
    auto reader = std::make_shared<DacoriaReader>(kBound);
    radio_->add(reader);
    platform::log::Capture log;

    // 0.01 yuan is one fen.
    read("ORDER20160325001", 0.01);
    // While searching, a single HUD shows the bound serial followed by the searching text.
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"RW00001234蓝牙搜索中"});
    ASSERT_TRUE(runUntil([&] { return receiver_->records.size() == 1; }));
    // A single yes: the link was announced once.
    EXPECT_EQ(startSwipe_, std::vector<std::string>{"yes"});
    // Connected, reset, then the read.
    auto codes = reader->codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], 0x1D08);
    EXPECT_EQ(codes[1], 0xF101);
    const auto stripe = receiver_->records[0];
    const auto& d = manager_->dcBTDataModel();
    EXPECT_EQ(d.cardType, "0");
    // On a stripe read (card type 0) the record's card info is the model's encTrackAll, and its
    // data 55 is emvDataInfo.
    EXPECT_EQ(stripe->cardInfo, d.encTrackAll);
    EXPECT_EQ(stripe->cardInfo.substr(0, 4), "FF00");
    EXPECT_EQ(stripe->data55, d.emvDataInfo);
    const std::string stripePan = sim::dacoria::Card::magnetic().pan, chipPan = sim::dacoria::Card::chip().pan;
    EXPECT_EQ(stripe->cardNum, stripePan);
    EXPECT_EQ(stripe->cardNO, stripePan);
    EXPECT_EQ(stripe->track, d.encTrack);
    EXPECT_EQ(stripe->mac, d.mac);
    EXPECT_TRUE(stripe->hasPassword);
    EXPECT_TRUE(hudTexts().empty());
    // A link kept open after a read allows reading again.
    EXPECT_TRUE(manager_->swipeAgain());

    // Past the other reader's give-up check: the screen stays.
    platform::runMainFor(10s);
    EXPECT_EQ(depth(), 3u);
    EXPECT_FALSE(ui_.driver().alert());

    // Again on the open link, with the values set now: no search, a reset, a chip read for
    // an order of 1234 fen, which the reader gets as 12.34 yuan and puts in 9F02 in fen.
    reader->setCard(sim::dacoria::Card::chip());
    reader->clearTrace();
    // 1234 / 100.0 is 12.34 yuan.
    read("ORDER20160325002", 1234 / 100.0);
    EXPECT_TRUE(hudTexts().empty());
    ASSERT_TRUE(runUntil([&] { return receiver_->records.size() == 2; }));
    codes = reader->codes();
    // No search this time: the same first two commands, then the chip read's four.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x1D08, 0xF101, 0x1D12, 0xD121, 0x1C05, 0x1E05}));
    ASSERT_EQ(reader->trace().size(), 6u);
    const auto process = reader->trace()[4].frame;
    // Bytes 21 to 29 of the fifth frame hold the tag 9F02, the length 06 and six bytes whose
    // digits read 1234 fen.
    EXPECT_EQ(platform::text::toHex(platform::Bytes(process.begin() + 21, process.begin() + 30)), "9F0206000000001234");
    const auto chip = receiver_->records[1];
    // On a chip read (card type 1) the record takes encICAll and emv55DataInfo instead.
    EXPECT_EQ(manager_->dcBTDataModel().cardType, "1");
    EXPECT_EQ(chip->cardInfo, manager_->dcBTDataModel().encICAll);
    EXPECT_EQ(chip->data55, manager_->dcBTDataModel().emv55DataInfo);
    EXPECT_FALSE(chip->data55.empty());
    // The sequence number reaches the record as plain text, 001.
    EXPECT_EQ(chip->sequensNo, "001");
    EXPECT_EQ(chip->cardNum, chipPan);
    EXPECT_EQ(startSwipe_, (std::vector<std::string>{"yes", "yes"}));

    // The log holds neither card number, nor track or chip data.
    for (const auto& line : log.lines()) {
        // Checks the whole card numbers and the track, the first 40 hex digits after each body's
        // 8-digit header, and the first 40 digits of the chip's data 55.
        for (const std::string& secret : {stripePan, chipPan, stripe->track, stripe->cardInfo.substr(8, 40),
                                          chip->data55.substr(0, 40), chip->cardInfo.substr(8, 40)})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// Names that differ only by case, a trailing space, an extra digit or a missing digit are all
// passed over.
TEST_F(DacoriaManagerTest, OnlyTheExactNameMatchesAndTheSearchGivesUpOnce) {
    // Case and suffix differ: none of them is the bound reader.
    other("rw00001234", 1);
    other("RW00001234 ", 2);
    other("RW000012345", 3);
    other("RW0000123", 4);
    read("ORDER20160325001", 1.0);
    // The give-up comes between 4.9 s and 5.1 s after the search began, when the HUD text changes.
    platform::runMainFor(4900ms);
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"RW00001234蓝牙搜索中"});
    platform::runMainFor(200ms);
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"未搜索到绑定的蓝牙,即将退回"});
    // After the give-up there is no reading again.
    EXPECT_FALSE(manager_->swipeAgain());
    EXPECT_EQ(depth(), 3u);
    // The screen is popped within 1.5 s of the give-up, and only once, though four readers
    // advertised.
    platform::runMainFor(1500ms);
    // One pop however many readers advertised; the HUD is gone.
    EXPECT_EQ(depth(), 2u);
    EXPECT_TRUE(hudTexts().empty());
    // 20 s more bring no second pop, no link, no record and no notice.
    platform::runMainFor(20s);
    EXPECT_EQ(depth(), 2u);
    EXPECT_FALSE(api_->isBTConnected());
    EXPECT_TRUE(receiver_->records.empty());
    EXPECT_TRUE(startSwipe_.empty());
}

// Unlike the test above, where readers advertised, 60 s pass with the search HUD still up and no
// give-up or pop.
TEST_F(DacoriaManagerTest, WithNothingAdvertisingTheSearchWaits) {
    read("ORDER20160325001", 1.0);
    platform::runMainFor(60s);
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"RW00001234蓝牙搜索中"});
    EXPECT_EQ(depth(), 3u);
}

// A cancel after a read raises an alert; the link stays up until its action is tapped.
TEST_F(DacoriaManagerTest, CancelEndsTheLinkWithoutASecondAlert) {
    auto reader = std::make_shared<DacoriaReader>(kBound);
    radio_->add(reader);
    read("ORDER20160325001", 1.0);
    ASSERT_TRUE(runUntil([&] { return receiver_->records.size() == 1; }));

    manager_->cancleSwipeCard();
    auto alert = ui_.driver().alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "您取消了刷卡");
    EXPECT_EQ(alert->message(), "即将退回下订单页面");
    EXPECT_TRUE(api_->isBTConnected());
    // Tapping 是 pops the screen, and the link ends after that.
    ASSERT_TRUE(alert->tapAction("是"));
    EXPECT_EQ(depth(), 2u);
    ASSERT_TRUE(runUntil([&] { return !reader->connected(); }));
    // 2 s more bring no second alert from the disconnect that follows the cancel.
    platform::runMainFor(2s);
    EXPECT_FALSE(ui_.driver().alert());
    // yes at the link, no at the cancel.
    EXPECT_EQ(startSwipe_, (std::vector<std::string>{"yes", "no"}));
    EXPECT_FALSE(manager_->swipeAgain());
    EXPECT_EQ(depth(), 2u);
}

// The link is cut while the reader waits for the stripe: one alert, the HUD gone, and no record.
TEST_F(DacoriaManagerTest, ALostLinkSaysSoAndGoesBack) {
    auto reader = std::make_shared<DacoriaReader>(kBound);
    radio_->add(reader);
    sim::dacoria::ScriptedAnswer cut;
    cut.disconnectAfter = 5;
    reader->script(0xD122, cut);  // the stripe read, once the reader waits for the card
    read("ORDER20160325001", 1.0);
    ASSERT_TRUE(runUntil([&] { return ui_.driver().alert() != nullptr; }));
    auto alert = ui_.driver().alert();
    EXPECT_EQ(alert->title(), "您的设备已断开");
    EXPECT_EQ(alert->message(), "即将退回下订单页面");
    // The link was announced (yes) before the loss ended it (no).
    EXPECT_EQ(startSwipe_, (std::vector<std::string>{"yes", "no"}));
    EXPECT_TRUE(hudTexts().empty());
    EXPECT_FALSE(manager_->swipeAgain());
    ASSERT_TRUE(alert->tapAction("是"));
    EXPECT_EQ(depth(), 2u);
    EXPECT_TRUE(receiver_->records.empty());
}

// Codes 1 to 5 each map to a fixed title, whatever text the driver gives; code 6 maps to nothing.
TEST_F(DacoriaManagerTest, DriverErrorsLeaveWithFixedTexts) {
    const std::map<int, std::string> texts = {
        {1, "IC卡操作错误"}, {2, "蓝牙连接超时"}, {3, "数据域错误"}, {4, "请插入ic卡"}, {5, "读磁条卡失败"}};
    manager_->setViewController(screen_);
    for (const auto& [code, text] : texts) {
        SCOPED_TRACE(code);
        // Each error pops one screen; pushing screen_ back keeps the depth the same for the next
        // code.
        const std::size_t before = depth();
        // Puts up the 请刷卡 HUD, which the error must take down.
        manager_->onWaitingForCard();
        manager_->onDCEMVError(code, std::string("the driver's own words"));
        auto alert = ui_.driver().alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), text);
        EXPECT_EQ(alert->message(), "即将退回下订单页面");
        EXPECT_TRUE(hudTexts().empty());
        ASSERT_TRUE(alert->tapAction("是"));
        EXPECT_EQ(depth(), before - 1);
        nav_->pushViewController(screen_, false);
    }
    // Any other code changes nothing: the HUD stays, no alert.
    manager_->onWaitingForCard();
    // Code 6 without a message changes neither the HUD nor the depth.
    manager_->onDCEMVError(6, std::nullopt);
    EXPECT_FALSE(ui_.driver().alert());
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"请刷卡"});
    EXPECT_EQ(depth(), 3u);
}

// A dictionary goes through the data model to a record: card type 0 takes the stripe fields, 1
// takes the chip fields, and any other type gives empty card info and data 55.
TEST(DacoriaCardData, RecordByCardType) {
    const std::map<std::string, std::string> dict = {{"encTrackAll", "FF0000020102"},
                                                     {"encICAll", "FF0000020304"},
                                                     {"emvDataInfo", "stripe55"},
                                                     {"emv55DataInfo", "9F2608"},
                                                     {"encTrack", "abcd"},
                                                     {"track2Length", "19 bytes"},
                                                     {"track3Length", "x"},
                                                     {"cardNum", "6222021234567890123"}};
    struct Case {
        const char* cardType;
        const char* cardInfo;
        const char* data55;
    } cases[] = {{"0", "FF0000020102", "stripe55"}, {"1", "FF0000020304", "9F2608"}, {"2", "", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cardType);
        auto withType = dict;
        withType["cardType"] = c.cardType;
        const CardInfoModel m = cardInfoModelOf(DCBTDataModel::initDCBTDataModelWithDict(withType));
        EXPECT_EQ(m.cardInfo, c.cardInfo);
        EXPECT_EQ(m.data55, c.data55);
        // track2Length "19 bytes" gives its leading number, 19, and "x", which has no number,
        // gives 0.
        EXPECT_EQ(m.track2Lenght, "19");
        EXPECT_EQ(m.track3Lenght, "0");
        EXPECT_EQ(m.cardNum, "6222021234567890123");
        // hasPassword is true whatever the card type.
        EXPECT_TRUE(m.hasPassword);
    }
    // The ASCII codes of R, W and 1 in hex: 52 57 31.
    EXPECT_EQ(DacoriaBlueToothManager::hexStringFromString("RW1"), "525731");
    // 26 is 0x1A, left-padded to four digits in upper case.
    EXPECT_EQ(DacoriaBlueToothManager::intToHexString(26, 4), "001A");
}

}  // namespace
}  // namespace readers
