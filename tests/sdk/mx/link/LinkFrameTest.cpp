// The link frame on both sides (host framing and the emulated reader's), the reader thread's
// frame scanner, answer codes and serial numbers.
#include <gtest/gtest.h>

#include <deque>

#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDataFramePackage.h"
#include "sdk/mx/link/NVFrameScanner.h"
#include "sdk/mx/link/NVSimIdGenerator.h"
#include "sim/readers/mx/MxFrame.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// The cancel-and-reset request with serial 1, and the reader's success answer to it.
const Bytes kResetRequest = hexBytes("02 00 04 1D 08 2F 01 03 3C");
const Bytes kResetAnswer = hexBytes("02 00 06 1D 08 2F 02 30 30 03 3D");

// Scans `stream` as the reader thread does; returns every result until the bytes run out.
std::vector<ScannedFrame> scanAll(const Bytes& stream) {
    std::size_t pos = 0;
    auto read = [&](std::uint32_t count) -> std::optional<Bytes> {
        if (stream.size() - pos < count) {
            pos = stream.size();
            return std::nullopt;
        }
        Bytes out(stream.begin() + pos, stream.begin() + pos + count);
        pos += count;
        return out;
    };
    std::vector<ScannedFrame> frames;
    while (pos < stream.size()) frames.push_back(NVFrameScanner::scan(read, [] { return false; }));
    return frames;
}

ScannedFrame scanOne(const Bytes& stream) {
    auto all = scanAll(stream);
    return all.empty() ? ScannedFrame{} : all.front();
}

}  // namespace

TEST(LinkFrame, HostAndReaderAgreeOnTheResetExchange) {
    const std::uint8_t serial[] = {0x01};
    auto payload = makeupLinkPayload(serial, hexBytes("1D 08"), {});
    ASSERT_TRUE(payload);
    Bytes frame{STX};
    frame.insert(frame.end(), payload->begin(), payload->end());
    frame.push_back(NVDataFramePackage::caculateLRC(*payload));
    EXPECT_EQ(frame, kResetRequest);

    // The reader's side, written on its own, parses the request and builds the answer.
    sim::MxFrameParser parser;
    auto parsed = parser.feed(kResetRequest);
    ASSERT_EQ(parsed.frames.size(), 1u);
    EXPECT_EQ(parsed.frames[0].code(), "1D08");
    EXPECT_EQ(parsed.frames[0].serial, 1);
    EXPECT_TRUE(parsed.frames[0].body.empty());
    EXPECT_EQ(sim::buildMxFrame({hexBytes("1D 08"), sim::kMxRequestMarker, 2, hexBytes("30 30")}), kResetAnswer);

    // And the host's scanner takes that answer.
    ScannedFrame answer = scanOne(kResetAnswer);
    EXPECT_EQ(answer.kind, ScannedFrame::Kind::Answer);
    EXPECT_EQ(answer.serial, 2);
    EXPECT_EQ(answer.body, hexBytes("30 30"));
}

TEST(LinkFrame, LengthIsBcdOfBodyPlusFour) {
    const std::uint8_t serial[] = {0x07};
    EXPECT_EQ(makeupLinkPayload(serial, hexBytes("E1 02"), Bytes(10, 0xAA))->front(), 0x00);
    EXPECT_EQ((*makeupLinkPayload(serial, hexBytes("E1 02"), Bytes(10, 0xAA)))[1], 0x14);  // 14 = 10 + 4
    EXPECT_EQ((*makeupLinkPayload(serial, hexBytes("E1 02"), Bytes(9995, 0)))[0], 0x99);
    EXPECT_FALSE(makeupLinkPayload(serial, hexBytes("E1 02"), Bytes(9996, 0)));  // LEN has four digits
    EXPECT_FALSE(makeupLinkPayload({}, hexBytes("E1 02"), {}));
    EXPECT_FALSE(makeupLinkPayload(serial, {}, {}));
}

// LEN bounds, markers, ETX and LRC as the reader thread judges them. Each stream is one frame
// built from the reset answer with one field changed.
TEST(LinkFrame, ScannerJudgesEachField) {
    auto frameWith = [](const char* len, const char* marker, const char* body, const char* etx, int lrcFix) {
        Bytes inner = hexBytes(std::string(len) + "1D08" + marker + "02" + body + etx);
        Bytes out{0x02};
        out.insert(out.end(), inner.begin(), inner.end());
        out.push_back(static_cast<std::uint8_t>(linkLRC(inner) ^ lrcFix));
        return out;
    };
    const std::string body1532(1532 * 2, '3');
    struct Case {
        const char* name;
        Bytes stream;
        ScannedFrame::Kind kind;
        int length;
    } cases[] = {
        {"LEN 0005 refused", frameWith("0005", "2F", "30", "03", 0), ScannedFrame::Kind::BadLength, 5},
        {"LEN 0006 taken", frameWith("0006", "2F", "3030", "03", 0), ScannedFrame::Kind::Answer, 6},
        {"LEN 1536 taken", frameWith("1536", "2F", body1532.c_str(), "03", 0), ScannedFrame::Kind::Answer, 1536},
        {"LEN 1537 refused", frameWith("1537", "2F", "", "", 0), ScannedFrame::Kind::BadLength, 1537},
        // 00 6A reads as 6; the LRC is checked over the rebuilt frame, whose LEN is 00 06.
        {"LEN 00 6A reads as 6", frameWith("006A", "2F", "3030", "03", 0x6A ^ 0x06), ScannedFrame::Kind::Answer, 6},
        {"unknown marker", frameWith("0006", "2E", "3030", "03", 0), ScannedFrame::Kind::BadMarker, 6},
        {"no ETX", frameWith("0006", "2F", "3030", "04", 0), ScannedFrame::Kind::BadEtx, 6},
        {"LRC mismatch", frameWith("0006", "2F", "3030", "03", 0x01), ScannedFrame::Kind::BadLrc, 6},
        {"notice with a wrong LRC", frameWith("0006", "3F", "3030", "03", 0x55), ScannedFrame::Kind::Notice, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannedFrame frame = scanOne(c.stream);
        EXPECT_EQ(frame.kind, c.kind);
        EXPECT_EQ(frame.length, c.length);
    }
}

TEST(LinkFrame, ScannerSkipsNoiseAndAbandonsACutFrame) {
    Bytes stream = hexBytes("FF 00 2F 03");
    stream.insert(stream.end(), kResetAnswer.begin(), kResetAnswer.end());
    stream.insert(stream.end(), kResetAnswer.begin(), kResetAnswer.begin() + 6);  // cut inside the serial
    auto frames = scanAll(stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, ScannedFrame::Kind::Answer);
    EXPECT_EQ(frames[1].kind, ScannedFrame::Kind::ReadFailed);

    // A connection that closes during the scan ends it.
    std::size_t reads = 0;
    ScannedFrame closed = NVFrameScanner::scan([&](std::uint32_t n) { return Bytes(n, reads++ == 0 ? 0x02 : 0x00); },
                                               [&] { return reads > 1; });
    EXPECT_EQ(closed.kind, ScannedFrame::Kind::Closed);
}

TEST(LinkFrame, ReaderRefusesBrokenRequestsAndKeepsTheRest) {
    sim::MxFrameParser parser;
    Bytes broken = kResetRequest;
    broken.back() ^= 0x01;
    Bytes stream = hexBytes("55");
    stream.insert(stream.end(), broken.begin(), broken.end());
    stream.insert(stream.end(), kResetRequest.begin(), kResetRequest.begin() + 4);
    auto first = parser.feed(stream);
    EXPECT_TRUE(first.frames.empty());
    EXPECT_EQ(first.refused.size(), 1u);
    auto second = parser.feed(Bytes(kResetRequest.begin() + 4, kResetRequest.end()));  // the rest arrives
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0].serial, 1);
    EXPECT_EQ(parser.buffered(), 0u);
}

TEST(LinkFrame, AnswerCodesReadLikeATextsIntegerValue) {
    struct Case {
        const char* body;
        int code;
    } cases[] = {{"3030", 0}, {"3037", 7},  {"3038", 8}, {"3132", 12}, {"4142", 0},  // "AB" counts as 00
                 {"2037", 7}, {"2D31", -1}, {"2B37", 7}, {"3741", 7},  {"39", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(NVDataFramePackage::answerCode(hexBytes(c.body)), c.code);
    }
}

TEST(SerialNumbers, LinkSerialsAreOddAndWrapAfter253) {
    NVSerialKey key;
    NVSimIdGenerator link(254), another(254);
    std::vector<long> serials;
    for (int i = 0; i < 128; ++i) serials.push_back((i % 2 ? another : link).serialId(key, 2));
    EXPECT_EQ(serials.front(), 1);
    EXPECT_EQ(serials[1], 3);  // a second generator continues the sequence
    EXPECT_EQ(serials[126], 253);
    EXPECT_EQ(serials[127], 1);  // 253 + 2 exceeds 254

    // clear resets to 0, so the next value is the step itself; clearAll starts every key at 1.
    link.clear(key);
    EXPECT_EQ(link.serialId(key, 2), 2);
    link.clearAll();
    EXPECT_EQ(link.serialId(key, 2), 1);
}

TEST(SerialNumbers, ExecutorSequenceWrapsAfter999999) {
    NVSerialKey key;
    NVSimIdGenerator executor(999999);
    EXPECT_EQ(executor.serialId(key), 1);
    EXPECT_EQ(executor.serialId(key, 999998), 999999);
    EXPECT_EQ(executor.serialId(key), 1);
}
