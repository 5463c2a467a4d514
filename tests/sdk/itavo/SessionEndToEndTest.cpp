// The audio session against the emulated reader through real modulated audio, in each
// communication mode, with a listener standing in for the reader adapters: what it is told,
// and on which thread.
#include <gtest/gtest.h>

#include "platform/log/Capture.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Transactioninfo.h"
#include "tests/sdk/itavo/SessionTestSupport.h"

namespace itavo::test {
namespace {

using namespace std::chrono_literals;
using sim::itavo::EmvLayout;
using sim::itavo::ItavoAudioReader;
using sim::itavo::Modem;

// Drives the audio session against an emulated reader through modulated audio, repeated for
// communication modes 0 to 3, while a listener records each call with its arguments, its raw bytes
// and whether it ran on the main thread. Each test plugs a reader set up for its mode, opens or
// starts the session, then sends requests wrapped in StopRec and StartRec and waits on the main
// loop for the expected callback. The mode picks the modem that answers Bell-202 requests and the
// EMV record layout. It also decides whether an answer arrives as a decoded callback or as a raw
// dataArrive record. The fixture tests at the end cover printing, the CA key update, the table
// that routes reader statuses to callbacks, and noise bytes ahead of an F2F answer.
class EndToEnd : public SessionFixture, public ::testing::WithParamInterface<int> {
  protected:
    int mode() const { return GetParam(); }
    std::shared_ptr<ItavoAudioReader> plugFor(int mode) {
        ItavoAudioReader::Options options;
        // Only mode 3 has the reader answer Bell-202 with Bell-202, and only mode 2 selects the
        // mode2 EMV layout; every other mode gets F2F and mode1.
        options.bell202AnsweredWith = mode == 3 ? Modem::bell202 : Modem::f2f;
        options.emvLayout = mode == 2 ? EmvLayout::mode2 : EmvLayout::mode1;
        return plugReader(options);
    }
    // The first dataArrive with a record of class `cls` and sub-command `sub`.
    std::optional<CallRecorder::Call> dataFor(int cls, int sub) {
        std::optional<CallRecorder::Call> found;
        platform::RunLimits limits;
        // The 120 s limit is virtual time, so a missing record fails the wait without stalling the
        // run; on failure the result stays empty.
        limits.virtualLimit = 120s;
        platform::runMainUntil(
            [&] {
                // The raw record keeps its class at byte 4 and its sub-command at byte 5;
                // requiring more than 6 bytes keeps both reads in range.
                for (const auto& c : listener_->calls())
                    if (c.name == "dataArrive" && c.raw.size() > 6 && c.raw[4] == cls && c.raw[5] == sub) {
                        found = c;
                        return true;
                    }
                return false;
            },
            limits);
        return found;
    }
    // StopRec, the builder, StartRec: as the adapters send a request.
    template <typename Builder>
    void request(Builder builder) {
        // The answer before may still be finishing on the input thread (a card read stops
        // the recorder after the listener has had it): let it, as a person would.
        platform::runMainFor(500ms, kHang);
        // The listener is cleared only once no earlier answer can still be reported, so a late
        // callback is not counted against the next request.
        platform::runMainUntil([&] { return session_.recorder().callbacksInFlight() == 0; });
        listener_->clear();
        // Recording stops while the builder sends and restarts afterwards to hear the answer, in
        // the same order the adapters use.
        session_.StopRec();
        builder();
        session_.StartRec();
    }
};

TEST_P(EndToEnd, IdentifiesTheReaderAndReadsItsKeySerials) {
    auto reader = plugFor(mode());
    session_.open();
    ASSERT_TRUE(waitFor("onDevicePlugged"));
    // The mode is set only after the plug is reported, so every request below runs in that mode.
    session_.setCommmunicatinMode(mode());

    request([&] { session_.getTerminalType(); });
    ASSERT_TRUE(waitFor("onDeviceKind"));
    EXPECT_EQ(listener_->first("onDeviceKind")->args, std::vector<std::string>{"17"});
    // The kind "17" is delivered on the main thread in every mode.
    EXPECT_TRUE(listener_->first("onDeviceKind")->onMain);

    request([&] { session_.Request_GetKsn(); });
    // Modes 1 and 2 turn the KSN answer into callbacks; modes 0 and 3 pass it on as a raw 02 00
    // record from the input thread.
    if (mode() == 1 || mode() == 2) {
        ASSERT_TRUE(waitFor("onGetKsnAndVersionCompleted"));
        EXPECT_EQ(listener_->first("onGetKsnCompleted")->args, std::vector<std::string>{"ffff9876543210e00001"});
        EXPECT_EQ(listener_->first("onGetKsnAndVersionCompleted")->args,
                  (std::vector<std::string>{"ffff9876543210e00001", "V1.0.23"}));
    } else {
        const auto call = dataFor(0x02, 0x00);
        ASSERT_TRUE(call);
        EXPECT_FALSE(call->onMain);
        EXPECT_GT(call->raw.size(), 17u);
    }

    request([&] { session_.Request_GetExtKsn(); });
    // The extended KSN arrives as a raw 02 80 record in every mode, off the main thread.
    const auto found = dataFor(0x02, 0x80);
    ASSERT_TRUE(found);
    const auto ext = *found;
    ASSERT_GT(ext.raw.size(), 19u);
    EXPECT_EQ(ext.raw[5], 0x80);
    EXPECT_EQ(ext.raw[19], 0x41);  // the model byte: the serial's third byte
    EXPECT_FALSE(ext.onMain);

    // Every command reached the reader intact (its frame check passed).
    EXPECT_EQ(reader->refusedFrames(), 0);
    // Three requests were sent, so exactly three commands reached the reader.
    ASSERT_EQ(reader->commands().size(), 3u);
}

TEST_P(EndToEnd, ReadsACard) {
    auto reader = plugFor(mode());
    sim::itavo::ScriptedCard card;
    // Only mode 2 inserts an IC card.
    card.ic = mode() == 2;
    reader->insertCard(card);
    start(mode());
    platform::log::Capture log;

    Transactioninfo info;
    const Bytes append(16, 0x11);
    // The 16 bytes of 0x11 are passed as appended data, with a 30 s time-out.
    request([&] { session_.stat_EmvSwiper(1, 1, 1, 1, hexToBytes("83030000"), {}, {}, append, 30, info); });
    // Mode 2 decodes the whole card into onDecodeCompleted, mode 1 reports a dataArrive of "0",
    // "0", and modes 0 and 3 deliver two raw records.
    if (mode() == 2) {
        ASSERT_TRUE(waitFor("onDecodeCompleted"))
            << ::testing::PrintToString(listener_->names()) << " commands " << reader->commands().size() << " refused "
            << reader->refusedFrames();
        EXPECT_TRUE(listener_->has("onWaitingForCardSwipe"));
        const auto read = *listener_->first("onDecodeCompleted");
        EXPECT_TRUE(read.onMain);
        EXPECT_EQ(read.args[4], card.pan);  // card number text
        EXPECT_EQ(read.args[6], "2912");    // expiry
        EXPECT_EQ(read.args[8], "1");       // an IC card
        EXPECT_EQ(read.args[10],
                  "9f260801020304050607"
                  "08");  // field 55
    } else if (mode() == 1) {
        ASSERT_TRUE(waitFor("dataArrive"));
        EXPECT_TRUE(listener_->has("onWaitingForCardSwipe"));
        EXPECT_EQ(listener_->first("dataArrive")->args, (std::vector<std::string>{"0", "0"}));
    } else {
        // Modes 0 and 3 do not read 02 A0 answers: each arrives as a raw record.
        ASSERT_TRUE(platform::runMainUntil([&] {
            int n = 0;
            // Counts dataArrive calls and waits until there are exactly two.
            for (const auto& c : listener_->calls()) n += c.name == "dataArrive";
            return n == 2;
        })) << "two raw records did not arrive: "
            << ::testing::PrintToString(listener_->names())
            << ::testing::PrintToString(listener_->first("dataArrive") ? listener_->first("dataArrive")->args
                                                                       : std::vector<std::string>{})
            << " commands " << reader->commands().size() << " refused " << reader->refusedFrames();
    }

    // startDetector is exercised only in modes 1 and 2, where the expiry must come out as "2912".
    if (mode() == 1 || mode() == 2) {  // the swipe command: square-FSK sending only
        request([&] { session_.startDetector(0, hexToBytes("0102030405060708"), {}, 20); });
        ASSERT_TRUE(waitFor("onDecodeCompleted"))
            << ::testing::PrintToString(listener_->names()) << " commands " << reader->commands().size() << " refused "
            << reader->refusedFrames();
        const auto swipe = *listener_->first("onDecodeCompleted");
        EXPECT_EQ(swipe.args[4], card.pan);
        EXPECT_EQ(swipe.args[6], "2912");
        EXPECT_TRUE(swipe.onMain);
    }

    request([&] { session_.Request_ExtCtrlConOper(1, 1, 1, 1, 0, {}, {}, {}, 30); });
    // The combined operation answers with a 02 93 record, off the main thread, in all four modes.
    const auto combined = dataFor(0x02, 0x93);
    ASSERT_TRUE(combined) << "no 02 93 record; the listener heard " << ::testing::PrintToString(listener_->names())
                          << ", the reader took " << reader->commands().size() << " commands and refused "
                          << reader->refusedFrames();
    EXPECT_FALSE(combined->onMain);
    EXPECT_EQ(combined->args, (std::vector<std::string>{"0", "0"}));
    // The wait for the card is reported, except on the Bell-202 path, which reports records only.
    EXPECT_EQ(listener_->has("onWaitingForCardSwipe"), mode() != 3);

    // Nothing of the card reaches the log.
    for (const auto& line : log.lines()) {
        // No captured log line may hold the card's PAN or the test's fixed track string.
        EXPECT_EQ(line.find(card.pan), std::string::npos) << line;
        EXPECT_EQ(line.find("29121010"), std::string::npos) << line;
    }
}

TEST_P(EndToEnd, UnpluggingMidCommandEndsInTheTimeOut) {
    auto reader = plugFor(mode());
    start(mode());
    // A 5 s time-out keeps the wait short once the reader is gone.
    request([&] { session_.stat_EmvSwiper(1, 1, 1, 1, hexToBytes("83030000"), {}, {}, {}, 5, Transactioninfo()); });
    // The jack is unplugged only after the reader has taken a command, so the session is cut in
    // mid-exchange.
    ASSERT_TRUE(platform::runMainUntil([&] { return !reader->commands().empty(); }));
    jack_->unplug();
    ASSERT_TRUE(waitFor("onDeviceUnPlugged"));
    // Mode 2 ends in onTimeout; the other modes report the end through dataArrive.
    ASSERT_TRUE(waitFor(mode() == 2 ? "onTimeout" : "dataArrive"));
}

// Cases are named mode0 to mode3 after their parameter.
INSTANTIATE_TEST_SUITE_P(Modes, EndToEnd, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "mode" + std::to_string(info.param); });

TEST_F(SessionFixture, PrintsPageByPageOnThePrinterReader) {
    auto reader = plugReader();
    start(0);
    std::vector<std::string> lines;
    // Each line carries a two-character prefix ("00" or "01") that the printout drops, as the
    // checks on the first and last printed lines show.
    for (int i = 0; i < 5; ++i) lines.push_back("00" + std::string(120, 'A' + i));
    lines.push_back("01合计：12.00元");
    listener_->clear();
    session_.StopRec();
    // rmPrint3 returns 0 when it accepts the pages; the test then waits until all six lines have
    // been printed.
    ASSERT_EQ(session_.rmPrint3(lines, 1, 0), 0);
    session_.StartRec();
    ASSERT_TRUE(platform::runMainUntil([&] { return reader->printed().size() == lines.size(); }));
    const auto printed = reader->printed();
    EXPECT_EQ(printed.front(), std::string(120, 'A'));
    EXPECT_EQ(printed.back(), "合计：12.00元");
    ASSERT_TRUE(waitFor("dataArrive"));
}

TEST_F(SessionFixture, CaKeyUpdateRunsBothPagesAndReportsTheEnd) {
    auto reader = plugReader();
    start(1);
    session_.StartRec();
    session_.publickeyRepair();
    ASSERT_TRUE(waitFor("didfinishICUpdate"));
    EXPECT_TRUE(listener_->first("didfinishICUpdate")->onMain);
    // Both pages of the CA key update reach the reader before didfinishICUpdate.
    EXPECT_EQ(reader->caKeyPages(), 2);
}

TEST_F(SessionFixture, ReaderStatusesReachTheListenerAsTheDeliveryTableSays) {
    auto reader = plugReader();
    struct Case {
        std::uint8_t status;
        const char* call;
        std::vector<std::string> args;
    };
    // Error arguments are the status in decimal, for example 0x81 gives "129" and 0xF2 gives
    // "242"; 0x84 maps to EmvOperationWaitiing and 0x01 to onTimeout, both without arguments.
    const Case cases[] = {
        {0x81, "onError", {"129", "磁道数据解析失败，请重新刷卡"}},
        {0x86, "onError", {"134", "ic卡操作失败，请重新插卡"}},
        {0xF2, "onError", {"242", "不识别的子命令"}},
        {0x84, "EmvOperationWaitiing", {}},
        {0x01, "onTimeout", {}},
    };
    start(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case answers the 02A0 command with a single status byte.
        reader->setStatuses(0x02A0, {c.status});
        listener_->clear();
        session_.StopRec();
        session_.stat_EmvSwiper(1, 1, 1, 1, hexToBytes("83030000"), {}, {}, {}, 30, Transactioninfo());
        session_.StartRec();
        ASSERT_TRUE(waitFor(c.call));
        if (!c.args.empty()) EXPECT_EQ(listener_->first(c.call)->args, c.args);
    }
}

TEST_F(SessionFixture, ANoiseMBeforeTheAnswerHidesItOnF2f) {
    auto reader = plugReader();
    start(0);
    // Three noise bytes ahead of the answer are skipped, and the kind still arrives.
    reader->setFaults({.noiseBytes = 3});  // noise before the 'm' is skipped
    session_.StopRec();
    session_.getTerminalType();
    session_.StartRec();
    ASSERT_TRUE(waitFor("onDeviceKind"));
    // Waits for the record that follows the kind, so that record does not leak into the second
    // request.
    platform::runMainFor(500ms, kHang);   // the record of that answer follows the kind
    reader->setFaults({.noiseM = true});  // a noise 'm' fails the check: no answer, the time-out
    listener_->clear();
    session_.StopRec();
    session_.getTerminalType();
    session_.StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    // With a noise 'm' the answer is lost, and the time-out comes back as dataArrive "-3" with no
    // onDeviceKind.
    EXPECT_EQ(listener_->first("dataArrive")->args, std::vector<std::string>{"-3"});
    EXPECT_FALSE(listener_->has("onDeviceKind"));
}

}  // namespace
}  // namespace itavo::test
