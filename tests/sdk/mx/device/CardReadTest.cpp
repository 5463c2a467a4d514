// The card-reader module over the loopback to the emulated VA11 reader: the adapter's one-shot
// read of a swiped and of an inserted card (the request checked byte for byte), the reader's
// time-out, a reset while the read waits, the synchronous and asynchronous opens, a cancel that
// reaches the reader, and the waits the host allows. The rigs run on virtual time that follows
// the threads: a call that waits for a card runs beside the main thread, which moves time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/log/Capture.h"
#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/EventMakers.h"
#include "sdk/mx/device/OneShotReadCommands.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using namespace mx::test;

namespace {

const sim::MxSwipeCard kCard{hexBytes("62 22 02 12 34 56 78 90 12 3F"),
                             {},
                             hexBytes("8A 41 3C 99 01 22 7E 5B 10 AA 42 0C 6D 19 E3 F0"),
                             hexBytes("11 22 33 44 55 66 77 88"),
                             "2912201",
                             hexBytes("FF FF 98 76 54 32 10 E0 00 01"),
                             hexBytes("E1")};

// The adapter's read: reader kinds [4, 5], tracks 2 and 3, the full account mask, the preset
// BY_TORVANE_MODEL, working key 1, 2026-12-11 14:07:33, serial "000123", order "20261211000001".
std::shared_ptr<NVMX11SwipeResult> adapterRead(NVMXCardReader& reader, std::int32_t timeout = 60) {
    return reader.openCardReader({4, 5}, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL, NVWorkingKey(1),
                                 hexBytes("26 12 11 14 07 33"), hexBytes("00 01 23"), hexBytes("20 26 12 11 00 00 01"),
                                 timeout);
}

std::size_t count(const std::vector<sim::MxTraceEntry>& trace, const char* code) {
    return sim::mxRequestCount(trace, code);
}

}  // namespace

TEST(OneShotRead, SwipedCard) {
    freshSerials();
    DeviceRig rig(RigTime::followed);
    platform::log::Capture logs;
    Beside<std::shared_ptr<NVMX11SwipeResult>> read([&] { return adapterRead(*rig.cardReader); });
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the reader never waited for a card";
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::nullopt);
    // The first request of the process, serial 01: LEN 0037, 33 body bytes, LRC FB.
    EXPECT_EQ(rig.reader->trace().at(0).hex(),
              "02 00 37 11 02 2F 01 03 3C 06 FF 12 01 00 26 12 11 14 07 33 00 00 00 03 00 01 23 00 07 20 26 12 11 00 "
              "00 01 00 00 00 00 03 FB");
    ASSERT_TRUE(rig.va11->swipe(kCard));
    ASSERT_TRUE(read.finish()) << "the read did not end with the swipe";
    auto result = read.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rsltType(), kSwipeResultData);
    EXPECT_EQ(result->moduleTypes(), std::vector<std::int32_t>{4});
    EXPECT_EQ(result->acctId(), "6222021234567890123");
    EXPECT_EQ(result->firstTrackData(), Bytes{});
    EXPECT_EQ(result->secondTrackData(), kCard.secondTrack);
    EXPECT_EQ(result->thirdTrackData(), kCard.thirdTrack);
    EXPECT_EQ(result->validDate(), "2912");
    EXPECT_EQ(result->serviceCode(), "201");
    EXPECT_EQ(result->ksn(), kCard.ksn);
    EXPECT_EQ(result->extInfo(), hexBytes("E1"));
    EXPECT_EQ(result->account(), std::nullopt);
    EXPECT_EQ(result->trackDatas(), std::nullopt);
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::vector<std::int32_t>{4});
    EXPECT_EQ(rig.cardReader->lastCmd(), nullptr);
    // Nothing the read logged, and nothing its result says, shows the card number or a track.
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("62220212"), std::string::npos) << line;
        EXPECT_EQ(line.find("8A413C99"), std::string::npos) << line;
    }
    EXPECT_EQ(result->description().find("6222021234"), std::string::npos);
}

TEST(OneShotRead, InsertedCardLeavesTheContactKind) {
    DeviceRig rig(RigTime::followed);
    Beside<std::shared_ptr<NVMX11SwipeResult>> read([&] { return adapterRead(*rig.cardReader); });
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the reader never waited for a card";
    ASSERT_TRUE(rig.va11->insert({hexBytes("62 22 02 12 34 56 78 90 12 3F")}));
    ASSERT_TRUE(read.finish()) << "the read did not end with the inserted card";
    auto result = read.result();
    EXPECT_EQ(result->rsltType(), kSwipeResultData);
    EXPECT_EQ(result->moduleTypes(), std::vector<std::int32_t>{5});
    EXPECT_EQ(result->acctId(), "6222021234567890123");
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::vector<std::int32_t>{5});
}

TEST(OneShotRead, EndingsWithoutCardData) {
    // The reader's own time-out ("07") is result type 6, as soon as it comes.
    {
        DeviceRig rig(RigTime::followed);
        const platform::Instant start = platform::now();
        auto result = adapterRead(*rig.cardReader, 2);
        EXPECT_EQ(result->rsltType(), kSwipeResultTimeout);
        EXPECT_LT(secondsSince(start), 4.5);
        EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::nullopt);
    }
    // The mask 0x11 is no card data; the kinds of the mask stay.
    {
        DeviceRig rig(RigTime::followed);
        rig.reader->on("1102").answer(hexBytes("11"));
        auto result = adapterRead(*rig.cardReader);
        EXPECT_EQ(result->rsltType(), kSwipeResultFailed);
        EXPECT_EQ(result->secondTrackData(), std::nullopt);
        EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::vector<std::int32_t>{4});
    }
    // A reader error, and a request that cannot be packed (time bytes not six): type 7; the
    // latter never reaches the reader.
    {
        DeviceRig rig(RigTime::followed);
        rig.reader->on("1102").code("05");
        EXPECT_EQ(adapterRead(*rig.cardReader)->rsltType(), kSwipeResultFailed);
        auto result = rig.cardReader->openCardReader({4, 5}, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                                     NVWorkingKey(1), hexBytes("26 12 11 14 07"), {}, {}, 60);
        EXPECT_EQ(result->rsltType(), kSwipeResultFailed);
        EXPECT_EQ(count(rig.reader->trace(), "1102"), 1u);
    }
}

// A reset while the read waits ends it with result type 7, and the reader hears exactly one
// cancel-and-reset (this test also runs under the thread sanitizer).
TEST(OneShotRead, ResetWhileWaiting) {
    DeviceRig rig(RigTime::followed);
    Beside<std::shared_ptr<NVMX11SwipeResult>> read([&] { return adapterRead(*rig.cardReader); });
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the reader never waited for a card";
    Beside<bool> reset([&] {
        rig.device->reset();
        return true;
    });
    ASSERT_TRUE(reset.finish()) << "the reset never returned";
    ASSERT_TRUE(read.finish()) << "the reset did not end the read";
    EXPECT_EQ(read.result()->rsltType(), kSwipeResultFailed);
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::nullopt);
    ASSERT_TRUE(driveUntil([&] { return rig.reader->requestCount("1D08") > 0 && !rig.va11->isWaiting(); }))
        << "the reader never heard the cancel-and-reset";
    EXPECT_FALSE(rig.va11->swipe(kCard));  // the reader no longer waits for a card
    settle();
    auto trace = rig.reader->trace();
    EXPECT_EQ(count(trace, "1D08"), 1u);
    EXPECT_EQ(count(trace, "1102"), 1u);
    EXPECT_TRUE(rig.device->isAlive());

    // A reset with nothing pending sends nothing.
    rig.device->reset();
    settle();
    EXPECT_EQ(count(rig.reader->trace(), "1D08"), 1u);
}

TEST(CardReaderModule, SynchronousOpens) {
    DeviceRig rig(RigTime::followed);
    Beside<std::vector<std::int32_t>> open([&] {
        return rig.cardReader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60);
    });
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the reader never waited for a card";
    EXPECT_EQ(rig.reader->trace().at(0).body, hexBytes("03 3C"));
    ASSERT_TRUE(rig.va11->insert({}));
    ASSERT_TRUE(open.finish()) << "the open did not end with the inserted card";
    EXPECT_EQ(open.result(), std::vector<std::int32_t>{5});
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::vector<std::int32_t>{5});

    // A reset while the open waits: the cancel answer is no open answer, so no kinds.
    Beside<std::vector<std::int32_t>> reopen([&] {
        return rig.cardReader->openCardReaderWithCardReaderModuleTypes({4, 5}, "请刷卡", 60);
    });
    ASSERT_TRUE(driveUntil([&] { return rig.reader->requestCount("D101") == 2 && rig.va11->isWaiting(); }))
        << "the second open never reached the reader";
    Beside<bool> reset([&] {
        rig.device->reset();
        return true;
    });
    ASSERT_TRUE(reset.finish()) << "the reset never returned";
    ASSERT_TRUE(reopen.finish()) << "the reset did not end the open";
    EXPECT_EQ(reopen.result(), std::vector<std::int32_t>{});
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::nullopt);

    // A screen text past 44 bytes does not go out at all.
    std::string text;
    for (int i = 0; i < 23; ++i) text += "卡";
    const std::size_t before = rig.reader->trace().size();
    EXPECT_EQ(rig.cardReader->openCardReaderWithCardReaderModuleTypes({4}, text, 60), std::vector<std::int32_t>{});
    EXPECT_EQ(rig.reader->trace().size(), before);

    EXPECT_EQ(rig.cardReader->supportCardReaderModule(), std::vector<std::int32_t>{4});
    EXPECT_FALSE(rig.cardReader->checkCardReader());
    const std::size_t sent = rig.reader->trace().size();
    rig.cardReader->communicateCardReaderWithHexCmd("00A4G400");  // not hexadecimal: not sent at all
    EXPECT_EQ(rig.reader->trace().size(), sent);
    EXPECT_EQ(pushedReasons().back(), "IllegalArgumentException:hexCmd is not hexadecimal!00A4G400");
    rig.cardReader->communicateCardReaderWithHexCmd("00A40400");
    rig.cardReader->closeCardReader();
    auto trace = rig.reader->trace();
    ASSERT_GE(trace.size(), 6u);
    EXPECT_EQ(trace[trace.size() - 6].code, "E101");
    EXPECT_EQ(trace[trace.size() - 4].body, hexBytes("00 00 04 00 A4 04 00"));
    EXPECT_EQ(trace[trace.size() - 2].code, "D102");
}

// A cancel of the asynchronous open reaches the reader: it hears one cancel-and-reset and stops
// waiting, and the listener gets a cancelled event.
TEST(CardReaderModule, CancelReachesTheReader) {
    DeviceRig rig(RigTime::followed);
    LoopThread thread;
    auto listener = std::make_shared<EventRecorder>(thread.handle());
    auto heard = [&](std::size_t n) { return driveUntil([&] { return listener->events().size() >= n; }); };
    rig.cardReader->cancelCardRead();  // nothing started: nothing happens
    settle();
    EXPECT_TRUE(rig.reader->trace().empty());

    rig.cardReader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60, listener);
    ASSERT_TRUE(rig.cardReader->lastCmd());
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the reader never waited for a card";
    Beside<bool> cancel([&] {
        rig.cardReader->cancelCardRead();
        return true;
    });
    ASSERT_TRUE(cancel.finish()) << "the cancel never returned";
    EXPECT_EQ(rig.cardReader->lastCmd(), nullptr);
    ASSERT_TRUE(heard(1)) << "the cancelled open sent no event";
    auto event = std::dynamic_pointer_cast<NVOpenCardReaderEvent>(listener->events().at(0));
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->isUserCanceled());
    ASSERT_TRUE(driveUntil([&] { return rig.reader->requestCount("1D08") > 0 && !rig.va11->isWaiting(); }))
        << "the reader never heard the cancel-and-reset";
    settle();
    EXPECT_EQ(rig.reader->requestCount("1D08"), 1u);
    EXPECT_EQ(listener->events().size(), 1u);

    // An open the card ends: the succeeded event carries the kind, recorded on the module.
    rig.cardReader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60, listener);
    ASSERT_TRUE(driveUntil([&] { return rig.va11->isWaiting(); })) << "the reader never waited for a card";
    auto reading = std::make_shared<std::atomic<bool>>(true);
    Bounded<int> reader([reading, module = rig.cardReader] {
        int seen = 0;
        while (reading->load()) seen += module->lastReaderTypes() ? 1 : 0;
        return seen;
    });
    ASSERT_TRUE(rig.va11->swipe(kCard));
    ASSERT_TRUE(heard(2)) << "the open the card ended sent no event";
    reading->store(false);
    ASSERT_TRUE(reader.finished());
    auto opened = std::dynamic_pointer_cast<NVOpenCardReaderEvent>(listener->events().at(1));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isSuccess());
    EXPECT_EQ(opened->openedCardReaders(), std::vector<std::int32_t>{4});
    EXPECT_EQ(rig.cardReader->lastReaderTypes(), std::vector<std::int32_t>{4});
    EXPECT_TRUE(rig.cardReader->lastCmd());  // a finished command stays until a cancel
}

// The listener of an asynchronous open hears once, with the reader's answer, however many
// processing notices come first; a cancel of an open that ended stops nothing else, and a cancel
// made before an input went out keeps it from going out.
TEST(CardReaderModule, OneEventAndCancelsOfItsOwn) {
    DeviceRig rig(RigTime::followed);
    LoopThread thread;
    auto listener = std::make_shared<EventRecorder>(thread.handle());
    rig.reader->on("D101").once().processing(2).code("07");
    rig.cardReader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60, listener);
    ASSERT_TRUE(driveUntil([&] { return !listener->events().empty(); })) << "the open sent no event";
    settle();
    const auto answers = rig.reader->trace();
    EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                            [](const sim::MxTraceEntry& e) {
                                return e.direction == sim::MxTraceEntry::Direction::toHost && e.code == "D101";
                            }),
              3)
        << "the reader did not send two processing answers and the final one";
    ASSERT_EQ(listener->events().size(), 1u);
    auto event = std::dynamic_pointer_cast<NVOpenCardReaderEvent>(listener->events().at(0));
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->isFailed());

    // The open ended; an exchange of another module runs when the late cancel comes, and ends by
    // its own 5 s time-out, not by a reset.
    rig.reader->on("1101").once().silent();
    platform::Instant ended{};
    Beside<bool> info([&] {
        const bool answered = rig.device->va11DeviceInfo() != nullptr;
        ended = platform::now();
        return answered;
    });
    ASSERT_TRUE(driveUntil([&] { return rig.reader->requestCount("1101") > 0; }))
        << "the information request never reached the reader";
    ASSERT_FALSE(info.returned());
    Beside<bool> cancel([&] {
        rig.cardReader->cancelCardRead();
        return true;
    });
    ASSERT_TRUE(cancel.finish()) << "the late cancel never returned";
    ASSERT_TRUE(info.finish()) << "the information exchange never ended";
    EXPECT_FALSE(info.result());
    // Timed from the request's arrival at the reader (the call's thread may start late).
    const auto trace = rig.reader->trace();
    const auto asked = std::find_if(trace.begin(), trace.end(), [](const sim::MxTraceEntry& e) {
        return e.direction == sim::MxTraceEntry::Direction::toReader && e.code == "1101";
    });
    ASSERT_NE(asked, trace.end());
    EXPECT_GE(std::chrono::duration<double>(ended - asked->at).count(), 4.0)
        << "the late cancel ended another module's exchange";
    settle();
    EXPECT_EQ(rig.reader->requestCount("1D08"), 0u);

    // An input aborted before its exchange: the caller gets the cancel answer, the reader nothing.
    rig.reader->clearTrace();
    auto open = std::make_shared<NVCmdOpenCardReader>(std::vector<std::int32_t>{4, 5}, 60);
    open->abort();
    auto answer = rig.device->deviceExecutor()->invoke(open, 5);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isUserCanceled());
    settle();
    EXPECT_TRUE(rig.reader->trace().empty());
}

// The host waits three seconds longer than the reader, and both agree on at most 255 seconds.
TEST(CardReaderModule, WaitsFollowTheReaderTimeOut) {
    auto executor = std::make_shared<RecordingExecutor>();
    auto device = NVMXSeriesDevice::initWithDeviceExecutor(executor);
    auto reader = std::dynamic_pointer_cast<NVMXCardReader>(device->standardModuleWithModuleType(14));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->description(), "通用读卡设备");
    reader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60);
    reader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60000);
    reader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60, std::make_shared<SilentListener>());
    auto result = reader->openCardReader({4, 5}, {2, 4}, 255, NVTrackEncryptAlgorithm_BY_TORVANE_MODEL, NVWorkingKey(1),
                                         hexBytes("26 12 11 14 07 33"), {}, {}, 300);
    EXPECT_EQ(result->rsltType(), kSwipeResultFailed);  // the script gave no answer
    (void)reader->openCardReader({4}, {2}, 255, "", NVWorkingKey(1), hexBytes("26 12 11 14 07 33"), {}, {}, 60);
    auto calls = executor->calls();
    ASSERT_EQ(calls.size(), 5u);
    struct Expect {
        int timeout;
        std::int32_t field;
    } expected[] = {{63, 60}, {258, 255}, {63, 60}, {258, 255}, {63, 60}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].timeout, expected[i].timeout);
        if (auto open = std::dynamic_pointer_cast<NVCmdOpenCardReader>(calls[i].command)) {
            EXPECT_EQ(open->timeout, expected[i].field);
        } else {
            EXPECT_EQ(std::dynamic_pointer_cast<NVMX11CmdOpenAndReadSimposResult>(calls[i].command)->timeout,
                      expected[i].field);
        }
    }

    // A timed-out read is type 6 whether the link or the reader said so.
    executor->answerWith(
        NVErrorResponse::initWithError(NVProcessTimeoutError::errorWithReason("device invoke timeout!")));
    EXPECT_EQ(adapterRead(*reader)->rsltType(), kSwipeResultTimeout);
    executor->answerWith(
        NVErrorResponse::initWithError(NVProcessTimeoutError::errorWithCode(7, "device invoke timeout!")));
    EXPECT_EQ(adapterRead(*reader)->rsltType(), kSwipeResultTimeout);
}
