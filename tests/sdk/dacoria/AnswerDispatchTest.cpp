// What each answer means: the callbacks it raises, the errors of its status, and the queue
// moving on after it.
#include <gtest/gtest.h>

#include "LinkedApdu.h"

namespace dacoria {
namespace {

using namespace test;
using AnswerDispatchTest = LinkedApduTest;

// The same F1 01 answer is sent three times. After OnlyReadDeviceInfo it raises an "info" event
// and clears that flag. With nothing queued it raises nothing. After a plain ReadDeviceInfo it
// raises only "ifread". So the flag, not the answer, picks which callback runs.
TEST_F(AnswerDispatchTest, DeviceInformationAsAQueryOrAsTheStartOfACardRead) {
    const Bytes answer =
        hex("4C 4B 00 1A 4F F1 01 00 00 30 01 08 54 31 32 33 34 35 36 37 07 08 35 30 30 30 31 31 32 32 03 F2");
    // The literal equals code F1 01, status '0' (0x30), TLV 01 of eight bytes "T1234567" and TLV
    // 07 of eight bytes "50001122". The 0x1A in its header is the 26 bytes from 4F through the
    // second TLV.
    EXPECT_EQ(answer, answerFrame(0xF101, '0', concat(tlv(0x01, ascii("T1234567")), tlv(0x07, ascii("50001122")))));
    apdu_->OnlyReadDeviceInfo();
    apdu_->ReadDeviceInfo();
    settle();
    this->answer(answer);
    // Tag 01 is reported as terminalId and stored under "ksn". Tag 07 is both reported and stored
    // as psamNo.
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"info psamNo=50001122,terminalId=T1234567"});
    EXPECT_FALSE(apdu_->onlyReadDeviceInfo());
    EXPECT_EQ(apdu_->cardDic(), (Dictionary{{"ksn", "T1234567"}, {"psamNo", "50001122"}}));

    this->answer(answer);  // no frame waits for it: nothing
    apdu_->ReadDeviceInfo();
    settle();
    this->answer(answer);
    EXPECT_EQ(recorder_->events.back(), "ifread");
    EXPECT_EQ(recorder_->events.size(), 2u);

    // A missing key is left out.
    apdu_->OnlyReadDeviceInfo();
    apdu_->ReadDeviceInfo();
    settle();
    // With no tag 07, psamNo is missing from both the event and cardDic, and no empty value is
    // stored.
    this->answer(answerFrame(0xF101, '0', tlv(0x01, ascii("T1"))));
    EXPECT_EQ(recorder_->events.back(), "info terminalId=T1");
    EXPECT_EQ(apdu_->cardDic(), (Dictionary{{"ksn", "T1"}}));
}

// Answers to IfReadCard (1D 12): value 00 raises "waiting" then "open", while 01 and a bare status
// raise nothing. Answers to openCardReader (D1 21) raise "kind 1=xx" and set cardType, with 01
// giving "0" and 02 giving "1".
TEST_F(AnswerDispatchTest, CardPresentAndKindOfCard) {
    struct Case {
        Bytes frame;
        std::vector<std::string> events;
        const char* cardType;
    };
    const Case cases[] = {
        {hex("4C 4B 00 09 4F 1D 12 00 00 30 01 01 00 03 79"), {"waiting", "open"}, nullptr},
        {answerFrame(0x1D12, '0', tlv(0x01, {0x01})), {}, nullptr},
        {answerFrame(0x1D12, '0'), {}, nullptr},
        {hex("4C 4B 00 09 4F D1 21 00 00 30 01 01 01 03 87"), {"kind 1=01"}, "0"},
        {answerFrame(0xD121, '0', tlv(0x01, {0x02})), {"kind 1=02"}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(spaced(c.frame));
        recorder_->events.clear();
        // The request is chosen by the case's code, so each answer meets the command it belongs to
        // rather than an empty queue.
        if (DCAPDU::codeOf(c.frame) == 0xD121)
            apdu_->openCardReader(3);
        else
            apdu_->IfReadCard();
        settle();
        answer(c.frame);
        EXPECT_EQ(recorder_->events, c.events);
        if (c.cardType) EXPECT_EQ(apdu_->cardDic().at("cardType"), c.cardType);
    }
}

// The second number in each report is the status minus '0': '6' gives 6, and 'A' (0x41) gives 0x41
// − 0x30 = 17. The first number varies by status. Every error status also empties the queue.
TEST_F(AnswerDispatchTest, ErrorStatuses) {
    struct Case {
        char status;
        const char* report;
    };
    for (const Case& c : {Case{'6', "error 1 6"}, Case{'7', "error 2 7"}, Case{'9', "error 4 9"},
                          Case{'A', "error 3 17"}, Case{'5', "error 3 5"}}) {
        SCOPED_TRACE(c.status);
        recorder_->events.clear();
        apdu_->ReadDeviceInfo();
        settle();
        answer(answerFrame(0xF101, c.status));
        EXPECT_EQ(recorder_->events, std::vector<std::string>{c.report});
        EXPECT_EQ(apdu_->queuedFrames(), 0u);
    }
}

// Only the head of the queue is written. Its D1 22 answer with status 0x39 ('9') reports "detect"
// before the error, and the queued MAC request is then written.
TEST_F(AnswerDispatchTest, AFailedCommandDoesNotHoldBackTheOneBehindIt) {
    apdu_->ReadMCCardWithTransLoge("000123");
    apdu_->GetMacValue("ORDER1");
    settle();
    ASSERT_EQ(reader_->writes().size(), 1u);
    answer(hex("4C 4B 00 06 4F D1 22 00 00 39 03 83"));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"detect", "error 4 9"}));
    ASSERT_EQ(reader_->writes().size(), 2u);
    EXPECT_EQ(reader_->writes()[1].data[6], 0x05);  // 1E 05
}

// With no frame queued, key answers are still reported: status '6' adds "error 1 6" after "mainkey
// no". A D1 21 kind answer is dropped, but its error status is still reported.
TEST_F(AnswerDispatchTest, AnswersNoFrameWaitsFor) {
    struct Case {
        Bytes frame;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {answerFrame(0x1E03, '0'), {"mainkey yes"}}, {answerFrame(0x1E03, '6'), {"mainkey no", "error 1 6"}},
        {answerFrame(0x1E04, '0'), {"workkey yes"}}, {answerFrame(0xD121, '0', tlv(0x01, {0x01})), {}},
        {answerFrame(0xD121, '9'), {"error 4 9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(spaced(c.frame));
        recorder_->events.clear();
        answer(c.frame);
        EXPECT_EQ(recorder_->events, c.events);
    }
}

// An answer of the head's code that raises no event still removes that frame from the queue.
TEST_F(AnswerDispatchTest, ShortAndSilentAnswersMoveTheQueueOn) {
    apdu_->TwoAuthorization("3030", true);
    settle();
    answer(answerFrame(0x1C06, '0', tlv(0x01, {0x00})));
    EXPECT_EQ(apdu_->queuedFrames(), 0u);
    EXPECT_TRUE(recorder_->events.empty());
    // A payload of three bytes while a frame waits: no report, the next frame goes out.
    apdu_->ReadDeviceInfo();
    apdu_->ReadDeviceElectric();
    settle();
    answer(hex("4C 4B 00 04 4F F1 01 00 03 BB"));
    EXPECT_TRUE(recorder_->events.empty());
    // Here the short F1 01 answer takes the head off the queue, and the battery request 1D 10
    // becomes the frame on the wire.
    EXPECT_EQ(written().back(), k1D10);
    EXPECT_EQ(apdu_->queuedFrames(), 1u);
}

// Each bad answer either reports "error 3 0" (after "detect" for card reads) or nothing at all,
// and every case leaves the queue empty. The cases are: a TLV declaring more bytes than the frame
// holds, a random number of two bytes instead of eight, a missing tag 0C, a chip answer without
// track 2, and chip data of one byte.
TEST_F(AnswerDispatchTest, MalformedAnswersReportAFieldErrorOrNothing) {
    const Bytes tracks(24, 0xAB);
    struct Case {
        const char* name;
        std::function<void(DCAPDU&)> request;
        Bytes frame;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"battery without its reading",
         [](DCAPDU& c) { c.ReadDeviceElectric(); },
         answerFrame(0x1D10, '0'),
         {"error 3 0"}},
        {"PIN block missing",
         [](DCAPDU& c) { c.EncryptPinBlock("0123456789ABCDEF", 1); },
         answerFrame(0x1A21, '0', hex("01 08 11 22")),
         {"error 3 0"}},
        {"stripe with a short random number",
         [](DCAPDU& c) { c.ReadMCCardWithTransLoge("000001"); },
         answerFrame(0xD122, '0',
                     concat({tlv(0x04, hex("1122")), tlv(0x05, hex("6222021234567890123F")), tlv(0x06, hex("2512")),
                             tlv(0x07, {0}), tlv(0x08, {0x18}), tlv(0x09, {0}), tlv(0x0A, tracks),
                             tlv(0x0C, hex("25120000"))})),
         {"detect", "error 3 0"}},
        {"stripe without key C",
         [](DCAPDU& c) { c.ReadMCCardWithTransLoge("000001"); },
         answerFrame(
             0xD122, '0',
             concat({tlv(0x04, hex("1122334455667788")), tlv(0x05, hex("6222021234567890123F")), tlv(0x06, hex("2512")),
                     tlv(0x07, {0}), tlv(0x08, {0x18}), tlv(0x09, {0}), tlv(0x0A, tracks)})),
         {"detect", "error 3 0"}},
        {"chip without track 2",
         [](DCAPDU& c) { c.executionStandardProcess(1, 1.0, "000001"); },
         answerFrame(0x1C05, '0', concat({tlv(0x01, hex("9F2608AABBCCDD")), tlv(0x02, hex("11223344"))})),
         {"detect", "error 3 0"}},
        {"chip data of one byte",
         [](DCAPDU& c) { c.executionStandardProcess(1, 1.0, "000001"); },
         answerFrame(0x1C05, '0', tlv(0x01, {0x95})),
         {"detect", "error 3 0"}},
        {"TLV past the end", [](DCAPDU& c) { c.IfReadCard(); }, answerFrame(0x1D12, '0', hex("01 05 00")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_->events.clear();
        c.request(*apdu_);
        settle();
        answer(c.frame);
        EXPECT_EQ(recorder_->events, c.events);
        EXPECT_EQ(apdu_->queuedFrames(), 0u);
    }
}

// An answer belongs to the frame at the head of the queue only when it carries that frame's
// code: others (a late answer, the second answer to a frame written twice, a reader's own
// notice) neither stop the head's timer nor take its place in the queue.
TEST_F(AnswerDispatchTest, AnAnswerWithAnotherCodeLeavesTheHeadWaiting) {
    // The codes tried are 1C 06, 1D 09, F1 03 and D1 21, each different from the waiting F1 01.
    for (std::uint16_t code : {0x1C06, 0x1D09, 0xF103, 0xD121}) {
        SCOPED_TRACE(code);
        recorder_->events.clear();
        apdu_->ReadDeviceInfo();
        settle();
        answer(answerFrame(code, '0', tlv(0x01, {0x01})));
        EXPECT_EQ(apdu_->queuedFrames(), 1u);
        EXPECT_TRUE(recorder_->events.empty());
        // Only now does the answer match the head, so it clears the queue.
        answer(answerFrame(0xF101, '0', tlv(0x01, ascii("T1"))));
        EXPECT_EQ(recorder_->events, std::vector<std::string>{"ifread"});
        EXPECT_EQ(apdu_->queuedFrames(), 0u);
    }

    // The head's own time-out still runs, 16 s after it was sent.
    recorder_->events.clear();
    // The unrelated 1D 10 answer at 10 s does not reset the timer. The head times out at 16 s and
    // reports "error 2 7", the same report as status '7'.
    const platform::Instant sent = clock_->now();
    apdu_->ReadDeviceInfo();
    settle();
    platform::runMainFor(std::chrono::seconds(10));
    answer(answerFrame(0x1D10, '0', tlv(0x01, {0x03})));
    ASSERT_TRUE(platform::runMainUntil([&] { return !recorder_->events.empty(); }));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"error 2 7"});
    EXPECT_EQ(clock_->now() - sent, std::chrono::seconds(16));
}

// Both writes are F1 01 while the queue holds F1 01 and then 1D 12.
TEST_F(AnswerDispatchTest, TheSecondAnswerToAFrameWrittenTwiceIsNotTheNextFramesAnswer) {
    apdu_->ReadDeviceInfo();
    settle();
    apdu_->IfReadCard();  // the transport is free: F1 01 goes out again
    settle();
    ASSERT_EQ(written(), (std::vector<std::string>{kF101, kF101}));
    const Bytes info = answerFrame(0xF101, '0', tlv(0x01, ascii("T1")));
    // The first info answer takes F1 01 off the queue and writes 1D 12.
    answer(info);
    EXPECT_EQ(written().back(), k1D12);
    // This repeat carries F1 01 while the head is 1D 12, so it is ignored and the head keeps
    // waiting.
    answer(info);
    EXPECT_EQ(apdu_->queuedFrames(), 1u);
    answer(answerFrame(0x1D12, '0', tlv(0x01, {0x00})));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"ifread", "waiting", "open"}));
    EXPECT_EQ(apdu_->queuedFrames(), 0u);
}

}  // namespace
}  // namespace dacoria
