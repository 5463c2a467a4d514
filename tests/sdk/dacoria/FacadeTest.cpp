// The driver's facade: its state, the relay of events to its delegate, the steps of the
// card-reading chain it takes itself, the battery level and the PIN block.
#include "sdk/dacoria/DCardSwiperAPI.h"

#include <gtest/gtest.h>

#include "LinkedApdu.h"
#include "SwiperRecorder.h"
#include "sdk/dacoria/DCCommon.h"
#include "sdk/dacoria/PinKey.h"

namespace dacoria {
namespace {

using namespace test;

// api_ is never linked to a reader, so tests look at what it queues in blueCommand() and what it
// hands the delegate.
class FacadeTest : public DacoriaTest {
  protected:
    void SetUp() override {
        DacoriaTest::SetUp();
        api_->setDelegate(recorder_);
    }
    // Runs what the facade queued on the main thread.
    void drain() { platform::runMainFor(platform::Duration::zero()); }
    // Takes bytes 5 and 6 of each queued frame, the command code. For "4C 4B 00 04 2F F1 01 ..."
    // that gives "F1 01".
    std::vector<std::string> codesQueued() {
        std::vector<std::string> out;
        for (const auto& f : api_->blueCommand().queue()) out.push_back(spaced(Bytes(f.begin() + 5, f.begin() + 7)));
        return out;
    }

    std::shared_ptr<DCardSwiperAPI> api_ = DCardSwiperAPI::create();
    std::shared_ptr<SwiperRecorder> recorder_ = std::make_shared<SwiperRecorder>();
};

TEST_F(FacadeTest, AFreshDriver) {
    // A fresh driver reports state -1 and card type 1.
    EXPECT_EQ(api_->getDCEMVState(), -1);
    EXPECT_EQ(api_->currentCardType(), 1);
    EXPECT_FALSE(api_->isBTConnected());
    EXPECT_EQ(api_->getApiVersion(), "1.0.0");
}

TEST_F(FacadeTest, RequestsWithoutALink) {
    api_->startPOS("ORDER1", "000123", 12.34, 1);
    drain();
    // Without a link, startPOS stores its four arguments and sets state 2, but queues nothing and
    // tells the delegate nothing.
    EXPECT_EQ(api_->getDCEMVState(), 2);
    EXPECT_TRUE(codesQueued().empty());
    EXPECT_TRUE(recorder_->events.empty());
    EXPECT_EQ(api_->TransOrderId(), "ORDER1");
    EXPECT_EQ(api_->TransLoge(), "000123");
    EXPECT_EQ(api_->Transmoney(), 12.34);
    EXPECT_EQ(api_->TransType(), 1);

    // readCard overwrites the stored type and amount, and still queues nothing without a link.
    api_->readCard(2, 5.0);
    drain();
    EXPECT_EQ(api_->TransType(), 2);
    EXPECT_EQ(api_->Transmoney(), 5.0);
    EXPECT_TRUE(codesQueued().empty());

    api_->setIsConnectBlue(true);
    api_->startPOS("ORDER2", "000124", 1.0, 1);
    drain();
    // Once the link flag is set, the same call queues F101, the first step of a read.
    EXPECT_EQ(codesQueued(), std::vector<std::string>{"F1 01"});
}

TEST_F(FacadeTest, EventsReachTheDelegateOnTheMainQueueInOrder) {
    api_->setIsConnectBlue(true);
    api_->onResponse(2, 7);
    api_->onDidOnlyReturnCardNumber("6222");
    api_->onReturnICNumberFromTrack("6333");
    api_->onDidCancelCard();
    // These four are posted to the main queue, so nothing is seen until drain() runs it.
    EXPECT_TRUE(recorder_->events.empty());  // queued, not called
    EXPECT_EQ(api_->getDCEMVState(), 1);
    drain();
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"error 2", "number 6222", "number 6333", "cancelled"}));

    // Three reach the delegate at once.
    recorder_->events.clear();
    api_->onWaitingForCard();
    api_->returnElectric("3");
    api_->dontStarBluetooth();
    // These three call the delegate at once. "3" maps to battery level 2, and "off" also clears
    // the connected flag.
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"waiting", "battery 2", "off"}));
    EXPECT_FALSE(api_->isBTConnected());
    EXPECT_TRUE(recorder_->allOnMain);

    // A delegate that went away between queueing and running gets nothing; one that
    // implements nothing gets nothing and nothing fails.
    api_->onResponse(1, 6);
    recorder_.reset();
    drain();
    // A bare base delegate, whose callbacks are called here to show they do nothing and do not
    // fail.
    auto bare = std::make_shared<DCardSwiperAPIDelegate>();
    api_->setDelegate(bare);
    api_->onResponse(3, 1);
    api_->onWaitingForCard();
    api_->returnElectric("1");
    api_->onDCEMVCardData({});
    drain();
}

TEST_F(FacadeTest, TheCardKindChoosesTheReadCommand) {
    api_->startPOS("ORDER1", "000123", 12.34, 1);
    drain();
    struct Case {
        const char* kind;
        std::vector<std::string> queued;
        std::int32_t cardType;
    };
    const Case cases[] = {
        {"01", {"D1 22", "1E 05"}, 1},
        {"02", {"1C 05", "1E 05"}, 2},
        {"03", {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::size_t before = codesQueued().size();
        api_->onOpenCardReader({{"1", c.kind}});
        drain();
        auto codes = codesQueued();
        // Compares only the codes this call added, past the count taken before it.
        EXPECT_EQ(std::vector<std::string>(codes.begin() + static_cast<long>(before), codes.end()), c.queued);
        EXPECT_EQ(api_->currentCardType(), c.cardType);
    }
}

TEST_F(FacadeTest, BatteryLevels) {
    struct Case {
        const char* reading;
        std::int32_t level;
    };
    // 0, "00" and "" give 0. "1", "02", "-5" and " 2" give 1. "3", "03" and "10" give 2.
    for (const Case& c : {Case{"0", 0}, Case{"00", 0}, Case{"", 0}, Case{"1", 1}, Case{"02", 1}, Case{"-5", 1},
                          Case{" 2", 1}, Case{"3", 2}, Case{"03", 2}, Case{"10", 2}}) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(DCardSwiperAPI::batteryLevel(c.reading), c.level);
    }
}

TEST_F(FacadeTest, PinBlocksAreEncipheredUnderTheKeySetting) {
    const std::string block = "0123456789ABCDEF";
    auto pinFrameBlock = [&] {
        const Bytes& frame = api_->blueCommand().queue().back();
        // Bytes 10 to 17 of the latest queued frame hold the 8 enciphered PIN bytes.
        return Bytes(frame.begin() + 10, frame.begin() + 18);
    };
    api_->encryptPin(block);
    drain();
    EXPECT_EQ(pinFrameBlock(), *DCCommon::encrypt(hex(block), defaultPinKey()));
    // Byte 20 of the PIN frame follows the current card type: 0x01 for type 1 and 0x00 for type 2.
    EXPECT_EQ(api_->blueCommand().queue().back()[20], 0x01);  // the current card type, magnetic stripe

    ASSERT_TRUE(setPinKey("133457799BBCDFF10000000000000000"));
    api_->setCurrentCardType(2);
    api_->encryptPin(block);
    drain();
    EXPECT_EQ(pinFrameBlock(), hex("85 E8 13 54 0F 0A B4 05"));
    EXPECT_EQ(api_->blueCommand().queue().back()[20], 0x00);
    // The default key is put back so later tests are unaffected.
    ASSERT_TRUE(setPinKey(defaultPinKey()));
    EXPECT_FALSE(setPinKey("1234"));

    // Two whole blocks encipher fine but would go out under a length of one.
    for (const char* bad :
         {"0123456789ABCDE", "0123456789ABCDEF00", "0123456789ABCDEX", "0123456789ABCDEF0123456789ABCDEF"}) {
        SCOPED_TRACE(bad);
        recorder_->events.clear();
        api_->encryptPin(bad);
        drain();
        EXPECT_EQ(recorder_->events, std::vector<std::string>{"error 3"});
    }
}

}  // namespace
}  // namespace dacoria
