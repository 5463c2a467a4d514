// Command frames as the reader receives them, taken off the command queue (without a link
// they stay there).
#include <gtest/gtest.h>

#include <string>

#include "ApduRecorder.h"
#include "DacoriaTestSupport.h"
#include "platform/text/DateFormat.h"
#include "sdk/dacoria/DCAPDU.h"
#include "sdk/dacoria/DCFrameBuffer.h"

namespace dacoria {
namespace {

using platform::Bytes;
using test::hex;
using test::spaced;

// Checks the bytes of each command frame the builders queue, reading them straight off the queue
// because no reader is linked. A frame is 4C 4B, a two-byte LEN, 2F, the command code, a sequence
// byte, the TLV data, 03 and a check byte. LEN counts the bytes from 2F through the last data
// byte, written as decimal digits in BCD: 2F 1E 05, the sequence byte, 01 10 and 16 characters
// make 22 bytes, written "00 22". D1 22 is the exception and writes LEN in binary. Computed frames
// advance the sequence counter in steps of two; fixed frames leave it alone.
class CommandFrameTest : public test::DacoriaTest {
  protected:
    void SetUp() override {
        DacoriaTest::SetUp();
        apdu_->setDelegate(recorder_);
    }

    // The frame a builder queued last.
    std::string last() const { return apdu_->queue().empty() ? "" : spaced(apdu_->queue().back()); }

    std::shared_ptr<DCAPDU> apdu_ = DCAPDU::create();
    std::shared_ptr<test::ApduRecorder> recorder_ = std::make_shared<test::ApduRecorder>();
};

TEST_F(CommandFrameTest, FixedFrames) {
    struct Case {
        const char* name;
        std::function<void(DCAPDU&)> build;
        const char* frame;
    };
    const Case cases[] = {
        {"F1 01", [](DCAPDU& c) { c.ReadDeviceInfo(); }, "4C 4B 00 04 2F F1 01 06 03 DD"},
        {"1D 10", [](DCAPDU& c) { c.ReadDeviceElectric(); }, "4C 4B 00 04 2F 1D 10 06 03 20"},
        {"1D 12", [](DCAPDU& c) { c.IfReadCard(); }, "4C 4B 00 04 2F 1D 12 00 03 24"},
        {"1D 08", [](DCAPDU& c) { c.resetDevice(); }, "4C 4B 00 04 2F 1D 08 00 03 3E"},
        {"D1 21 mode 1", [](DCAPDU& c) { c.openCardReader(1); }, "4C 4B 00 10 2F D1 21 00 01 01 01 02 01 0E 03 C3"},
        {"D1 21 mode 2", [](DCAPDU& c) { c.openCardReader(2); }, "4C 4B 00 10 2F D1 21 00 01 01 02 02 01 0E 03 C0"},
        {"D1 21 mode 3", [](DCAPDU& c) { c.openCardReader(3); }, "4C 4B 00 10 2F D1 21 00 01 01 03 02 01 0E 03 C1"},
        {"D1 21 mode 7", [](DCAPDU& c) { c.openCardReader(7); }, "4C 4B 00 10 2F D1 21 00 01 01 03 02 01 0E 03 C1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.build(*apdu_);
        // Mode 7 gives the same frame as mode 3.
        EXPECT_EQ(last(), c.frame);
    }
    EXPECT_EQ(apdu_->index(), 0);  // fixed frames leave the counter alone
}

TEST_F(CommandFrameTest, ComputedFrames) {
    struct Case {
        const char* name;
        std::int32_t index;  // the counter before the command
        std::function<void(DCAPDU&)> build;
        const char* frame;
    };
    const Case cases[] = {
        {"D1 22", 0, [](DCAPDU& c) { c.ReadMCCardWithTransLoge("000123"); },
         "4C 4B 00 0C 2F D1 22 02 01 01 06 02 03 00 01 23 03 F7"},
        {"1E 05", 2, [](DCAPDU& c) { c.GetMacValue("1234567890123456"); },
         "4C 4B 00 22 2F 1E 05 04 01 10 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 03 05"},
        {"1A 21 magnetic", 4, [](DCAPDU& c) { c.EncryptPinBlock("0123456789ABCDEF", 1); },
         "4C 4B 00 17 2F 1A 21 06 01 08 01 23 45 67 89 AB CD EF 02 01 01 03 0E"},
        {"1A 21 chip", 4, [](DCAPDU& c) { c.EncryptPinBlock("0123456789ABCDEF", 2); },
         "4C 4B 00 17 2F 1A 21 06 01 08 01 23 45 67 89 AB CD EF 02 01 00 03 0F"},
        {"1E 03", 6, [](DCAPDU& c) { c.loadMainKey("00112233445566778899AABBCCDDEEFF"); },
         "4C 4B 00 22 2F 1E 03 08 01 10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 03 09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apdu_->setIndex(c.index);
        c.build(*apdu_);
        EXPECT_EQ(last(), c.frame);
    }
    // D1 22 keeps its binary LEN whatever the serial.
    apdu_->ReadMCCardWithTransLoge("98765");
    EXPECT_EQ(apdu_->queue().back()[2], 0x00);
    EXPECT_EQ(apdu_->queue().back()[3], 0x0C);
    EXPECT_EQ(apdu_->queue().back().size(), 18u);
}

TEST_F(CommandFrameTest, ChipProcessFrame) {
    platform::text::ScopedDateSettings zone("Asia/Shanghai", "zh_CN");
    clock_->setWallTime(platform::WallTime(std::chrono::seconds(1458885909)));  // 2016-03-25 14:05:09 +08:00
    apdu_->executionStandardProcess(1, 12.34, "000123");
    // 9A carries 16 03 25 and 9F21 carries 14 05 09 from the fixed wall time in that zone. 9F02
    // carries 12.34 as 00 00 00 00 12 34.
    EXPECT_EQ(last(),
              "4C 4B 00 81 2F 1C 05 02 01 46 9A 03 16 03 25 9F 21 03 14 05 09 9F 02 06 00 00 00 00 12 34 9F 03 06 "
              "00 00 00 00 00 00 9C 01 00 DF 35 23 9F 26 9F 27 9F 10 9F 37 9F 36 95 9A 9C 9F 02 5F 2A 82 9F 1A 9F "
              "03 9F 33 9F 34 9F 35 9F 1E 84 9F 09 9F 41 02 03 00 01 23 03 21");
    // LEN 0x81 is 81 bytes in BCD, plus six framing bytes, which gives 87.
    EXPECT_EQ(apdu_->queue().back().size(), 87u);

    apdu_->executionStandardProcess(2, 12.34, "000123");  // a balance enquiry
    const Bytes& balance = apdu_->queue().back();
    // Process type 2 writes 31 into 9C, where type 1 writes 00.
    EXPECT_EQ(spaced(Bytes(balance.begin() + 39, balance.begin() + 42)), "9C 01 31");
    apdu_->onlyReadCardNumber();
    apdu_->executionStandardProcess(1, 12.34, "000123");
    const Bytes& frame = apdu_->queue().back();
    // In card-number-only mode the amount is zeroed and the frame ends with 12 34 56 where the
    // serial 00 01 23 went.
    EXPECT_EQ(spaced(Bytes(frame.begin() + 24, frame.begin() + 30)), "00 00 00 00 00 00");
    EXPECT_EQ(spaced(Bytes(frame.end() - 5, frame.end() - 2)), "12 34 56");
    EXPECT_EQ(recorder_->count("detect"), 0);  // announced on the main queue, after the build
    platform::RunLoop::main().drain();
    // Each of the three builds posts one detect report.
    EXPECT_EQ(recorder_->count("detect"), 3);
}

TEST_F(CommandFrameTest, MacRecordLengthsFollowTheBerLengthRule) {
    struct Case {
        std::size_t characters;
        const char* len;
        const char* record;
    };
    // For example, 127 characters give the record 01 7F, and 2F 1E 05, the sequence byte, 01 7F
    // and 127 characters come to 133 bytes, so LEN is "01 33". 128 characters need the 81 80
    // length form and make 135 bytes.
    const Case cases[] = {
        {16, "00 22", "01 10"},        {127, "01 33", "01 7F"},  {128, "01 35", "01 81 80"},
        {256, "02 64", "01 82 01 00"}, {1001, "00 06", "01 00"},  // more than 1000 characters: an empty text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters);
        apdu_->GetMacValue(std::string(c.characters, '7'));
        const Bytes& frame = apdu_->queue().back();
        EXPECT_EQ(spaced(Bytes(frame.begin() + 2, frame.begin() + 4)), c.len);
        std::string record = c.record;
        // A spaced hex string has three characters per byte minus one trailing space, so this
        // reads exactly as many bytes as the expected record holds.
        EXPECT_EQ(spaced(Bytes(frame.begin() + 8, frame.begin() + 8 + (record.size() + 1) / 3)), record);
        EXPECT_EQ(frame[frame.size() - 2], 0x03);
    }
}

TEST_F(CommandFrameTest, SequenceCounter) {
    apdu_->GetMacValue("1");
    EXPECT_EQ(apdu_->queue().back()[7], 0x02);
    apdu_->ReadDeviceInfo();
    apdu_->GetMacValue("1");
    EXPECT_EQ(apdu_->queue().back()[7], 0x04);
    struct Case {
        std::int32_t before;
        std::uint8_t seq;
        std::int32_t after;
    };
    // The counter steps from 254 to 256 with sequence byte 00, from 256 to 258 with 02, and from
    // 258 back to 2 with 02.
    for (const Case& c : {Case{254, 0x00, 256}, Case{256, 0x02, 258}, Case{258, 0x02, 2}}) {
        SCOPED_TRACE(c.before);
        apdu_->setIndex(c.before);
        apdu_->GetMacValue("1");
        EXPECT_EQ(apdu_->queue().back()[7], c.seq);
        EXPECT_EQ(apdu_->index(), c.after);
    }
    DCFrameBuffer buffer;
    std::int32_t index = 0;
    // GetCommand builds from a hex text, with the code and data in one string, and here writes
    // sequence byte 02 starting from an index of 0.
    EXPECT_EQ(spaced(buffer.GetCommand("1D0901AB", index)), "4C 4B 00 06 2F 1D 09 02 01 AB 03 95");
}

TEST_F(CommandFrameTest, RequestsAFrameCannotCarryAreRefused) {
    // 510 hex digits are 255 key bytes.
    apdu_->loadMainKey(std::string(510, 'A'));  // 255 bytes fit the one-byte length
    EXPECT_EQ(apdu_->queuedFrames(), 1u);
    // From here on every request is refused, so the queue keeps its single frame. Key loads report
    // "mainkey no" or "workkey no", and the other requests report "error 3 0".
    apdu_->loadMainKey(std::string(512, 'A'));
    apdu_->updateKey(std::string(2100, 'A'));
    apdu_->EncryptPinBlock("0123456789ABCDE", 1);
    // A 15-digit PIN block and a non-hex 'G' are both refused.
    apdu_->EncryptPinBlock("0123456789ABCDEG", 1);
    apdu_->executionStandardProcess(1, -1.0, "000123");
    apdu_->executionStandardProcess(1, 1e11, "000123");
    apdu_->TwoAuthorization(std::string(508, '0'), true);
    apdu_->loadMainKey("");  // a key of no bytes
    apdu_->updateKey("");
    EXPECT_EQ(apdu_->queuedFrames(), 1u);
    EXPECT_EQ(recorder_->events,
              (std::vector<std::string>{"mainkey no", "workkey no", "error 3 0", "error 3 0", "error 3 0", "error 3 0",
                                        "error 3 0", "mainkey no", "workkey no"}));
}

}  // namespace
}  // namespace dacoria
