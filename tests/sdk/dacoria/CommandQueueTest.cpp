// The command queue between the builders, the transport and the answers, and its timers.
#include <gtest/gtest.h>

#include "LinkedApdu.h"

namespace dacoria {
namespace {

using namespace test;
using namespace std::chrono_literals;
using platform::Instant;

using CommandQueueTest = LinkedApduTest;

TEST_F(CommandQueueTest, ResetEmptiesTheQueueAndGoesOutAtOnce) {
    reader_->setConfirmWrites(false);  // F1 01 stays in flight
    apdu_->ReadDeviceInfo();
    apdu_->ReadDeviceElectric();
    settle();
    EXPECT_EQ(apdu_->queuedFrames(), 2u);
    apdu_->resetDevice();
    settle();
    ASSERT_EQ(apdu_->queuedFrames(), 1u);
    EXPECT_EQ(spaced(apdu_->queue().front()), k1D08);
    EXPECT_EQ(written(), (std::vector<std::string>{kF101, k1D08}));
}

TEST_F(CommandQueueTest, NewFramesWaitBehindTheOneInFlight) {
    reader_->setConfirmWrites(false);
    apdu_->ReadDeviceInfo();
    apdu_->IfReadCard();
    settle();
    EXPECT_EQ(written(), std::vector<std::string>{kF101});  // the transport is busy: only queued
    reader_->completeWrite();
    settle();
    reader_->setConfirmWrites(true);
    // With the transport free, the frame at the head (still waiting for its answer) goes out
    // again and the new one stays queued.
    apdu_->ReadDeviceElectric();
    settle();
    EXPECT_EQ(written(), (std::vector<std::string>{kF101, kF101}));
    EXPECT_EQ(apdu_->queuedFrames(), 3u);
}

TEST_F(CommandQueueTest, SilenceEndsInOneTimeOutReport) {
    Instant sent = clock_->now();
    apdu_->ReadDeviceInfo();
    apdu_->IfReadCard();
    apdu_->ReadDeviceElectric();
    ASSERT_TRUE(platform::runMainUntil([&] { return !recorder_->events.empty(); }));
    EXPECT_EQ(clock_->now() - sent, 16s);
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"error 2 7"});
    EXPECT_EQ(apdu_->queuedFrames(), 0u);
    platform::runMainFor(60s);
    EXPECT_EQ(recorder_->events.size(), 1u);
}

// A query made while a card read waits for the reader is sent after the read's answer, and
// is timed like any frame.
TEST_F(CommandQueueTest, AFrameQueuedDuringAnotherIsNeitherLostNorUntimed) {
    reader_->setConfirmWrites(false);
    apdu_->ReadDeviceInfo();
    apdu_->ReadDeviceElectric();
    settle();
    // The reader answers F1 01 before it confirms the write: the battery query must wait for
    // the confirmation, then go out.
    answer(answerFrame(0xF101, '0', tlv(0x01, ascii("12345678"))));
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"ifread"});
    EXPECT_EQ(written(), std::vector<std::string>{kF101});
    reader_->setConfirmWrites(true);
    reader_->completeWrite();
    settle();
    EXPECT_EQ(written(), (std::vector<std::string>{kF101, k1D10}));

    // No answer to it: a time-out, 16 s after it went out.
    Instant sent = clock_->now();
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("error 2 7") == 1; }));
    EXPECT_EQ(clock_->now() - sent, 16s);

    // Answered, it reaches the delegate.
    recorder_->events.clear();
    apdu_->ReadDeviceInfo();
    apdu_->ReadDeviceElectric();
    settle();
    answer(answerFrame(0xF101, '0'));
    answer(answerFrame(0x1D10, '0', tlv(0x01, {0x03})));
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"ifread", "battery 03"}));
}

using ConnectTimeoutTest = DacoriaTest;

TEST_F(ConnectTimeoutTest, ALinkThatComesUpAfterTheConnectTimeOutIsGivenUp) {
    auto reader = fakeReader();
    reader->setConnectDelay(20s);
    radio_->add(reader);
    auto apdu = DCAPDU::create();
    auto recorder = std::make_shared<ApduRecorder>();
    apdu->setDelegate(recorder);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder->count("found RW00001234") > 0; }));
    Instant start = clock_->now();
    apdu->ConnectBluetoothDevice(apdu->bluetooth().PeripheralDic().begin()->second);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder->count("error 2 7") > 0; }));
    EXPECT_EQ(clock_->now() - start, 15s);
    platform::runMainFor(60s);
    EXPECT_EQ(reader->connects(), 0);
    EXPECT_EQ(recorder->count("connected"), 0);
}

}  // namespace
}  // namespace dacoria
