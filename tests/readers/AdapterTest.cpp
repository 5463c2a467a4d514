// The Itavo audio adapters on the audio session: how each reads the kind and the card data
// from what the session reports, and what a read does without a usable reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/log/Capture.h"
#include "platform/store/Bundle.h"
#include "platform/ui/AlertView.h"
#include "readers/Identification.h"
#include "readers/Itavo4K.h"
#include "readers/ItavoAudioICVpos.h"
#include "readers/ItavoAudioVpos.h"
#include "readers/ItavoICCard.h"
#include "sdk/itavo/SwiperResult.h"
#include "sdk/itavo/vcom.h"
#include "tests/readers/ManagerFixture.h"

namespace readers::test {
namespace {

using namespace std::chrono_literals;

class AdapterTest : public ::testing::Test {
  protected:
    // Installing the jack as the backend comes before the resets, so every adapter a test creates
    // talks to the simulated jack. The session is reached through getInstance, so it is reset too:
    // its listener and mode would otherwise carry over from the previous test.
    void SetUp() override {
        platform::audio::installBackend(jack_);
        jack_->reset();
        session_.resetForTests();
    }
    // Resetting again here keeps a route override from headsetRoute, and the session's listener,
    // from reaching the next test.
    void TearDown() override {
        jack_->reset();
        session_.resetForTests();
    }
    // The session sees a reader route without a reader answering.
    void headsetRoute() { jack_->setRouteOverride("HeadsetInOut"); }

    // NoUsableReaderSendsNothing writes a bundle directory under this sandbox's root.
    platform::store::ScopedSandbox sandbox_;
    platform::ui::testing::UiTestScope ui_;
    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    // A reference to the session from getInstance; creating an adapter registers it as this
    // session's event listener and sets its communication mode.
    itavo::vcom& session_ = itavo::vcom::getInstance();
    // The delegate handed to most adapters; tests read the kinds and records it was given, in the
    // order they arrived.
    std::shared_ptr<Screen> delegate_ = std::make_shared<Screen>();
};

// Value-initialising the result leaves every unset byte zero, so raw(0x02, 0x80) carries a zero
// model byte. raw(0x02, 0x80, 0x41) carries model 0x41 in kModelByte. The length is always 30.
itavo::SwiperResult raw(int cls, int sub, int model = -1) {
    itavo::SwiperResult res{};
    res.rawLen = 30;
    res.raw[kAnswerClassByte] = static_cast<char>(cls);
    res.raw[kAnswerSubByte] = static_cast<char>(sub);
    if (model >= 0) res.raw[kModelByte] = static_cast<char>(model);
    return res;
}

// The length is reset to zero first, so a second put on the same field overwrites rather than
// appends. put(res.pin, res.pinLen, eight bytes) leaves pinLen at 8.
template <std::size_t N>
void put(char (&field)[N], int& length, std::initializer_list<std::uint8_t> bytes) {
    length = 0;
    for (auto b : bytes) field[length++] = static_cast<char>(b);
}

// A combined-read answer (02 93) as the printer reader gives it.
itavo::SwiperResult printerCard(bool withPsam) {
    // The four encrypted card bytes 11 22 33 44 come back as the hex text "11223344" in cardNO. No
    // plain card number is filled, which is why cardNum stays empty in PrinterTagFollowsTheModel.
    itavo::SwiperResult res = raw(0x02, 0x93);
    const char card[] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(res.cardEncryption, card, 4);
    res.cardEncryptionLen = 4;
    put(res.trackEncryption, res.trackEncryptionLen, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8});
    put(res.pin, res.pinLen, {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58});
    // The PSAM number is only set when asked for. Without it the printer adapter gives no record
    // data for this answer.
    if (withPsam) put(res.psamno, res.psamnoLen, {1, 2, 3, 4, 5, 6, 7, 8});
    put(res.hardSerialNo, res.hardSerialNoLen, {0x49, 0x54, 0x41});
    put(res.mac, res.macLen, {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8});
    return res;
}

// The audio IC adapter registers itself as the session's listener and sets communication mode 2.
// The other IC model uses mode 1.
TEST_F(AdapterTest, AudioICKindFromEachAnswer) {
    auto adapter = ItavoICCard::create(delegate_);
    EXPECT_EQ(session_.eventListener().get(), static_cast<itavo::SwiperStateChangedListener*>(adapter.get()));
    EXPECT_EQ(session_.getCommunicationMode(), 2);
    // Traced against the expected list: device kinds 5, 0 and 7 give 1, 4 and -1. The versions
    // "V1.0 vAC VQT" and "VQT" give 1 and 8, the missing version gives 2, and "V1.0.23" on the
    // headset route gives 4. Model 0x41 gives 32.
    adapter->onDeviceKind(5);
    adapter->onDeviceKind(0);
    adapter->onDeviceKind(7);
    adapter->onGetKsnAndVersionCompleted({"ksn", "V1.0 vAC VQT"});
    adapter->onGetKsnAndVersionCompleted({"ksn", "VQT"});
    adapter->onGetKsnAndVersionCompleted({"ksn"});  // no reader route: 2
    headsetRoute();
    adapter->onGetKsnAndVersionCompleted({"ksn", "V1.0.23"});
    auto ext41 = raw(0x02, 0x80, 0x41);
    adapter->dataArrive(&ext41, 0);
    auto ext12 = raw(0x02, 0x80, 0x12);
    adapter->dataArrive(&ext12, 0);
    adapter->dataArrive(nullptr, -3);
    adapter->onError(3, "");
    adapter->onError(242, "不识别的子命令");
    adapter->onTimeout();
    // Thirteen reports produce eleven kinds here, so some of the reports after model 0x41 add no
    // kind.
    EXPECT_EQ(delegate_->kinds(), (std::vector<int>{1, 4, -1, 1, 8, 2, 4, 32, -1, -1, -1}));
    // A chip or a stripe the reader could not read ends the read.
    adapter->onError(134, "ic卡操作失败，请重新插卡");
    adapter->onError(129, "磁道数据解析失败，请重新刷卡");
    // Each of these two errors adds one kind, taking the count from 11 to 13, and the last is -1.
    EXPECT_EQ(delegate_->kinds().size(), 13u);
    EXPECT_EQ(delegate_->kinds().back(), -1);
}

// A 02 A0 answer only becomes card data once it carries random bytes.
TEST_F(AdapterTest, AudioICCardDataFromARawAnswer) {
    auto adapter = ItavoICCard::create(delegate_);
    auto card = raw(0x02, 0xA0);
    const char digits[] = "6222021234567890123";
    std::memcpy(card.cardPlaintext, digits, 19);
    card.cardPlaintextLen = 19;
    put(card.trackEncryption, card.trackEncryptionLen, {0xA1, 0xA2, 0xA3, 0xA4});
    card.TrackALen = 4;
    adapter->dataArrive(&card, 0);
    EXPECT_TRUE(delegate_->records().empty());  // no random: not card data
    // The random bytes 00 01 23 come back as the six hex digits "000123", two per byte.
    put(card.rand, card.randLen, {0x00, 0x01, 0x23});
    adapter->dataArrive(&card, 0);
    ASSERT_EQ(delegate_->records().size(), 1u);
    const auto& m = *delegate_->records()[0];
    // Cards from this adapter carry the tag "FF00". The printer adapter uses FD00 or FE00.
    EXPECT_EQ(m.cardInfo.substr(0, 4), "FF00");
    EXPECT_EQ(m.cardNum, digits);  // the plain number, for the card check
    EXPECT_TRUE(m.hasPassword);
    EXPECT_EQ(m.random, "000123");
}

// The tap records what the jack plays. At the end it proves that no adapter sent anything to a
// reader.
TEST_F(AdapterTest, NoUsableReaderSendsNothing) {
    auto tap = jack_->tap();
    const std::vector<std::function<std::shared_ptr<ItavoAudioPos>()>> adapters = {
        [&] { return ItavoICCard::create(delegate_); }, [&] { return Itavo4K::create(delegate_); },
        [&] { return ItavoAudioVpos::create(delegate_); }, [&] { return ItavoAudioICVpos::create(delegate_); }};
    for (const auto& make : adapters) {
        auto adapter = make();
        // The read fails because no reader route is set.
        EXPECT_FALSE(adapter->readcard(1, {"000123", "2015061212345678", std::nullopt}));
        EXPECT_FALSE(adapter->hasHeadset());
        EXPECT_FALSE(adapter->readerInJack());  // asked quietly: no alert of its own
    }
    const auto alerts = platform::ui::AlertView::visibleAlertViews();
    // Eight alerts come from four adapters. readerInJack adds none, so all eight come from
    // readcard and hasHeadset.
    ASSERT_EQ(alerts.size(), 8u);
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert->tag(), 2000);
        EXPECT_EQ(alert->title(), "未检测到刷卡器");
        EXPECT_EQ(alert->message(), "请将手机刷卡器插入耳机孔，或点击“现在购买”");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "现在购买");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "关闭");
    }
    ASSERT_TRUE(alerts[0]->tapButton("现在购买"));  // closes, nothing more

    // A bundle limiting the device types: the reader counts as absent, without an alert.
    const auto resources = platform::store::Bundle::main().resourcePath();
    // A plist with the key limit set to true goes into a fresh directory, which then becomes the
    // main bundle's resource path.
    const auto limited = sandbox_.root() / "bundle";
    std::filesystem::create_directories(limited);
    std::ofstream(limited / "DeviceTypeLimit.plist")
        << R"(<?xml version="1.0"?><plist version="1.0"><dict><key>limit</key><true/></dict></plist>)";
    platform::store::Bundle::setMainResources(limited);
    // The headset route makes a reader present. The false answers below therefore come from the
    // limit alone.
    headsetRoute();
    auto adapter = ItavoAudioVpos::create(delegate_);
    EXPECT_FALSE(adapter->readcard(1, {"000123", "1", std::nullopt}));
    EXPECT_FALSE(adapter->readerInJack());
    platform::store::Bundle::setMainResources(resources);
    // The same adapter now reports the reader. The limit is therefore read at each call, not when
    // the adapter is made.
    EXPECT_TRUE(adapter->readerInJack());
    // Seven alerts remain: the tap at the top closed exactly one, and the limited read added none.
    EXPECT_EQ(platform::ui::AlertView::visibleAlertViews().size(), 7u);
    // The main loop runs for a second so that anything queued for the jack would have played
    // before the tap is checked.
    platform::runMainFor(1s);
    EXPECT_TRUE(tap->played().samples.empty());
}

// The mini adapter reports to the delegate it was created with. The delegate set afterwards gets
// neither the kinds nor the record.
TEST_F(AdapterTest, MiniReportsToItsCreatorAndReadsNoICFields) {
    auto manager = std::make_shared<Screen>();  // the creator
    auto adapter = Itavo4K::create(manager);
    auto screen = std::make_shared<Screen>();
    adapter->setDelegate(screen);
    EXPECT_EQ(adapter->delegate(), screen);
    auto ksn = raw(0x02, 0x00);
    adapter->dataArrive(&ksn, 0);
    adapter->onGetKsnAndVersionCompleted({"ksn", "vHH"});
    adapter->onDecodeCompleted("", "ffff", "a1a2a3a4", 0, 4, 0, "0a0b0c", "6222021234567890123", "", "2912", "", "0102",
                               "", 1, "01", "9f2608", "");
    // Both the 02 00 answer and the version "vHH" report kind 8.
    EXPECT_EQ(manager->kinds(), (std::vector<int>{8, 8}));
    EXPECT_TRUE(screen->kinds().empty());
    ASSERT_EQ(manager->records().size(), 1u);
    EXPECT_TRUE(screen->records().empty());  // the manager passes records on
    const auto& m = *manager->records()[0];
    // The sequence number and field 55 stay empty even though "01" and "9f2608" were passed,
    // because this adapter reads no IC fields.
    EXPECT_EQ(m.sequensNo, "");
    EXPECT_EQ(m.data55, "");
    // The expiry "2912" is stored as the hex of its characters: '2' is 0x32 and '9' is 0x39,
    // giving "32393132".
    EXPECT_EQ(m.expiryDate, "32393132");
    EXPECT_EQ(m.cardNum, "6222021234567890123");

    // A read that ends without a card ends for its screen alone, once: the reader stays the
    // manager's. With no read open, the end is an identification answer, the manager's. An
    // error that ends nothing tells neither.
    adapter->onError(134, "ic卡操作失败");
    EXPECT_TRUE(screen->kinds().empty());
    adapter->onTimeout();
    EXPECT_EQ(manager->kinds(), (std::vector<int>{8, 8}));
    adapter->onError(-3, "");
    EXPECT_EQ(screen->kinds(), (std::vector<int>{-1}));
    EXPECT_EQ(manager->kinds(), (std::vector<int>{8, 8, -1}));
    adapter->setDelegate(screen);
    // With the screen set again, error 3 reaches it as a second -1.
    adapter->onError(3, "");
    EXPECT_EQ(screen->kinds(), (std::vector<int>{-1, -1}));
}

// Models 0x41 and 0x17 make the printer adapter a big type with tag FD00. Model 0x11, or no
// identification at all, gives FE00.
TEST_F(AdapterTest, PrinterTagFollowsTheModel) {
    struct Case {
        const char* name;
        int model;  // −1: not identified
        const char* tag;
        bool bigType;
    };
    const Case cases[] = {{"model 41", 0x41, "FD00", true},
                          {"model 17", 0x17, "FD00", true},
                          {"model 11", 0x11, "FE00", false},
                          {"before identification", -1, "FE00", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<Screen>();
        auto adapter = ItavoAudioVpos::create(delegate);
        if (c.model >= 0) {
            auto ext = raw(0x02, 0x80, c.model);
            put(ext.psamno, ext.psamnoLen, {1, 2, 3, 4, 5, 6, 7, 8});
            adapter->dataArrive(&ext, 0);
            // An identification of any listed model reports kind 32 to this adapter's delegate.
            EXPECT_EQ(delegate->kinds(), std::vector<int>{32});
            EXPECT_TRUE(delegate->records().empty());  // an identification with a PSAM: no card result
        }
        EXPECT_EQ(adapter->bigType(), c.bigType);
        auto card = printerCard(true);
        adapter->dataArrive(&card, 0);
        ASSERT_EQ(delegate->records().size(), 1u);
        const auto& m = *delegate->records()[0];
        EXPECT_EQ(m.cardInfo.substr(0, 4), c.tag);
        EXPECT_EQ(m.cardNO, "11223344");  // encrypted
        EXPECT_TRUE(m.cardNum.empty());
        EXPECT_FALSE(m.hasPassword);
    }
}

// Three answers give two kinds, both -1, and two records, both empty. Neither the PSAM-less
// combined answer nor the 0B 01 answer yields card data.
TEST_F(AdapterTest, PrinterAnswersWithoutCardData) {
    auto adapter = ItavoAudioVpos::create(delegate_);
    adapter->dataArrive(nullptr, -3);  // idle: the identification went unanswered
    auto noPsam = printerCard(false);
    adapter->dataArrive(&noPsam, 0);
    auto paging = raw(0x0B, 0x01);
    adapter->dataArrive(&paging, 0);
    EXPECT_EQ(delegate_->kinds(), (std::vector<int>{-1, -1}));
    const auto records = delegate_->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0]);
    EXPECT_FALSE(records[1]);
    // The read fails yet stays open. Only the unanswered -3 that follows closes it, adding a third
    // -1.
    EXPECT_FALSE(adapter->readcard(1, {"000123", "1", std::nullopt}));  // reading, no reader
    ASSERT_TRUE(adapter->isReading());
    adapter->dataArrive(nullptr, -3);  // the read went unanswered: it is over
    EXPECT_EQ(delegate_->kinds(), (std::vector<int>{-1, -1, -1}));
    EXPECT_FALSE(adapter->isReading());
}

// The second IC model sets communication mode 1 on the session.
TEST_F(AdapterTest, SecondICModel) {
    auto adapter = ItavoAudioICVpos::create(delegate_);
    EXPECT_EQ(session_.getCommunicationMode(), 1);
    auto ext = raw(0x02, 0x80, 0x11);
    adapter->dataArrive(&ext, 0);
    adapter->dataArrive(nullptr, -3);
    // Model 0x11 reports kind 4. The -3 that follows adds nothing, because no read is open.
    EXPECT_EQ(delegate_->kinds(), std::vector<int>{4});
    auto card = printerCard(false);  // no PSAM needed
    const char digits[] = "6222021234567890";
    std::memcpy(card.cardPlaintext, digits, 16);
    card.cardPlaintextLen = 16;
    adapter->dataArrive(&card, 0);
    ASSERT_EQ(delegate_->records().size(), 1u);
    const auto& m = *delegate_->records()[0];
    EXPECT_EQ(m.cardInfo.substr(0, 4), "FE00");
    // cardNO is the hex of the plain digits' characters: '6' is 0x36 and '2' is 0x32, giving
    // "3632…30". No PSAM was needed for this.
    EXPECT_EQ(m.cardNO, "36323232303231323334353637383930");
    EXPECT_EQ(m.cardNum, digits);
    EXPECT_FALSE(m.hasPassword);
}

// What each audio adapter writes for the session's reports that it only logs.
TEST_F(AdapterTest, ReportsThatOnlyLogWriteTheirLines) {
    // Each adapter pairs with the line its error 134 logs. The mini adapter puts the code before
    // the message; the others put it after.
    const struct {
        const char* name;
        std::function<std::shared_ptr<ItavoAudioPos>()> make;
        const char* error;  // the line of the session's error 134
    } adapters[] = {
        {"audio IC", [&] { return ItavoICCard::create(delegate_); }, "出错:ic卡操作失败，请重新插卡,134"},
        {"mini", [&] { return Itavo4K::create(delegate_); }, "错误提示,134,ic卡操作失败，请重新插卡"},
        {"printer", [&] { return ItavoAudioVpos::create(delegate_); }, "出错:ic卡操作失败，请重新插卡,134"},
        {"second IC", [&] { return ItavoAudioICVpos::create(delegate_); }, "出错:ic卡操作失败，请重新插卡,134"},
    };
    // Pointers to eight listener callbacks, each expected to log exactly its one line.
    const struct {
        void (itavo::SwiperStateChangedListener::*report)();
        const char* line;
    } reports[] = {
        {&itavo::SwiperStateChangedListener::onDevicePlugged, "刷卡器插入手机"},
        {&itavo::SwiperStateChangedListener::onDeviceUnPlugged, "刷卡器已从手机拔出"},
        {&itavo::SwiperStateChangedListener::onWaitingForDevice, "正在搜索刷卡器"},
        {&itavo::SwiperStateChangedListener::onNoDeviceDetected, "没有刷卡器硬件设备"},
        {&itavo::SwiperStateChangedListener::onWaitingForCardSwipe, "可以进行刷卡动作"},
        {&itavo::SwiperStateChangedListener::onCardSwipeDetected, "检测到刷卡动作"},
        {&itavo::SwiperStateChangedListener::onDecodingStart, "开始解析或读取卡号、磁道等相关信息"},
        {&itavo::SwiperStateChangedListener::onInterrupted, "刷卡器操作被中断"},
    };
    for (const auto& a : adapters) {
        SCOPED_TRACE(a.name);
        auto adapter = a.make();
        // Calls go through the listener base, the way the session delivers them.
        itavo::SwiperStateChangedListener& listener = *adapter;
        for (const auto& r : reports) {
            // A fresh capture for each report, so each one sees only its own line.
            platform::log::Capture log;
            (listener.*r.report)();
            const auto records = log.records();
            ASSERT_EQ(records.size(), 1u) << r.line;
            EXPECT_EQ(records[0].message, r.line);
        }
        platform::log::Capture log;
        listener.onError(134, "ic卡操作失败，请重新插卡");
        if (a.error) {
            ASSERT_EQ(log.records().size(), 1u);
            EXPECT_EQ(log.records()[0].message, a.error);
        } else {
            EXPECT_TRUE(log.records().empty());
        }
        // Detaching before the next adapter is made keeps every adapter's reports, after this
        // point, out of the shared delegate.
        adapter->detach();
    }
    EXPECT_EQ(delegate_->kinds(), std::vector<int>{-1});  // the audio IC reader's read ended
}

}  // namespace
}  // namespace readers::test
