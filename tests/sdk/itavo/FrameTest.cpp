/*
 * Checks host-frame building and answer-frame finding. Each host frame is a start byte, a 2-byte
 * big-endian length, the payload and a last byte that XORs everything before it, as the size,
 * length-field and xorOf checks confirm. buildHostFrame never pads, buildF2fHostFrame adds four
 * zeros when needsPadding says so, and buildBell202HostFrame also appends the payload's 4-byte MAC
 * inside the counted length. findFrame accepts an answer only when its length fits the buffer and
 * its check byte matches.
 */
#include "sdk/itavo/Frame.h"

#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/HexCodec.h"

#include <gtest/gtest.h>

namespace itavo {
namespace {

Bytes payloadOf(std::size_t n) {
    Bytes p(n);
    // Bytes that vary with position, the same for every call of a given size.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return p;
}

TEST(Frame, HostFrameVectors) {
    struct Case {
        const char* payload;
        const char* frame;
    } cases[] = {
        {"000200030000",
         "4d0006000200030000"
         "4a"},
        {"000200040000",
         "4d0006000200040000"
         "4d"},
        {"",
         "4d0000"
         "4d"},
        {"00",
         "4d000100"
         "4c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(bytesToHex(*buildHostFrame(hexToBytes(c.payload))), c.frame);
        // The empty payload is checked only with the plain builder; buildF2fHostFrame is not
        // called with it.
        if (*c.payload) {
            EXPECT_EQ(bytesToHex(*buildF2fHostFrame(hexToBytes(c.payload))), c.frame);
        }
    }
}

TEST(Frame, PaddingRuleForF2fAndBell202Only) {
    for (std::size_t n : {247u, 248u, 249u, 250u, 251u, 252u}) {
        SCOPED_TRACE(n);
        const Bytes payload = payloadOf(n);
        // Padding adds four bytes: 250 becomes 254, so the F2F frame is 254 + 4 = 258 bytes.
        const std::size_t padded = needsPadding(n) ? n + 4 : n;
        const Bytes f2f = *buildF2fHostFrame(payload);
        ASSERT_EQ(f2f.size(), padded + 4);
        EXPECT_EQ(f2f[1] << 8 | f2f[2], static_cast<int>(padded));
        // The added bytes follow the payload at frame offset 3 + n and are all zero.
        for (std::size_t i = n; i < padded; ++i) EXPECT_EQ(f2f[3 + i], 0x00);
        EXPECT_EQ(xorOf(ByteView(f2f).first(f2f.size() - 1)), f2f.back());

        const Bytes plain = *buildHostFrame(payload);  // 4 kbaud and BLE: never padded
        EXPECT_EQ(plain.size(), n + 4);

        const Bytes bell = *buildBell202HostFrame(payload, defaultF2fMacKey());
        ASSERT_EQ(bell.size(), padded + 8);
        // The Bell-202 length counts payload, padding and the 4 MAC bytes; the frame is that plus
        // the 3 header bytes and the check byte.
        EXPECT_EQ(bell[1] << 8 | bell[2], static_cast<int>(padded + 4));
        EXPECT_EQ(xorOf(ByteView(bell).first(bell.size() - 1)), bell.back());
    }
    // 250 bytes: a 258-byte F2F frame whose length field reads 254.
    const Bytes f = *buildF2fHostFrame(payloadOf(250));
    EXPECT_EQ(f.size(), 258u);
    EXPECT_EQ(f[1] << 8 | f[2], 254);
}

TEST(Frame, Bell202FrameCarriesTheMacOfThePayload) {
    const Bytes payload = hexToBytes("0200");
    const Bytes frame = *buildBell202HostFrame(payload, defaultF2fMacKey());
    // 3 header bytes, 2 payload bytes, 4 MAC bytes and 1 check byte, so the length field reads 6.
    ASSERT_EQ(frame.size(), 10u);
    EXPECT_EQ(bytesToHex(ByteView(frame).first(5)), "4d00060200");
    unsigned char mac[4];
    ASSERT_TRUE(js_calmac(payload.data(), 2, mac, defaultF2fMacKey().data()));
    // The MAC is computed over the payload only, not the header.
    EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 9), Bytes(mac, mac + 4));
}

TEST(Frame, FindingAnAnswer) {
    // 6D 00 06 00 02 00 00 00 00 + XOR: a data-less answer, 10 bytes.
    Bytes good = hexToBytes("6d0006000200000000");
    good.push_back(xorOf(good));
    Bytes noisy = hexToBytes("1355");
    noisy.insert(noisy.end(), good.begin(), good.end());
    // The 0x6D at offset 0 starts a candidate that fails, and the test expects no frame at all
    // rather than a match on the valid frame at offset 2.
    Bytes noiseM = hexToBytes("6d55");  // a noise 'm' whose "frame" fails its check
    noiseM.insert(noiseM.end(), good.begin(), good.end());
    Bytes shortOne(good.begin(), good.end() - 1);
    Bytes badXor = good;
    badXor.back() ^= 0x01;

    struct Case {
        const char* name;
        Bytes buffer;
        FrameSearch search;
        bool found;
        std::size_t offset;
    } cases[] = {
        {"clean, anywhere", good, FrameSearch::firstAnywhere, true, 0},
        {"clean, at start", good, FrameSearch::atStartOnly, true, 0},
        {"noise before, anywhere", noisy, FrameSearch::firstAnywhere, true, 2},
        {"noise before, at start", noisy, FrameSearch::atStartOnly, false, 0},
        {"noise m hides the frame", noiseM, FrameSearch::firstAnywhere, false, 0},
        {"length promises more", shortOne, FrameSearch::firstAnywhere, false, 0},
        {"bad check byte", badXor, FrameSearch::firstAnywhere, false, 0},
        {"three bytes", hexToBytes("6d0000"), FrameSearch::firstAnywhere, false, 0},
        {"empty", Bytes{}, FrameSearch::atStartOnly, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = findFrame(c.buffer, kAnswerFrameStart, c.search);
        ASSERT_EQ(f.has_value(), c.found);
        if (f) {
            EXPECT_EQ(f->offset, c.offset);
            // Each found frame is the same 10-byte answer: 3 header bytes, 6 payload bytes and the
            // check byte.
            EXPECT_EQ(f->length, 10u);
        }
    }
}

}  // namespace
}  // namespace itavo
