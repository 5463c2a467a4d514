// The BER-TLV codec: encodings, the parser over good and malformed bytes, and the list's shared
// search cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/mx/emv/NVSimpleTLVPackage.h"
#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// Collects the reason text of each entry on the shared error stack that casts to NVExceptionError
// and skips any other kind. Because the stack is one shared instance, the tests clear it before
// the code under test runs, so the list reflects only that call.
std::vector<std::string> pushedReasons() {
    std::vector<std::string> out;
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        if (auto x = std::dynamic_pointer_cast<const NVExceptionError>(e)) out.push_back(x->reason());
    }
    return out;
}

}  // namespace

// pack() writes the tag, then the length field, then the value. A missing value packs as length
// 00, and the default tlvMsg() packs as tag 00 with an empty value.
TEST(BerTlv, EntryEncodings) {
    EXPECT_EQ(NVSimpleTLVMsg(0x9F02, hexBytes("00 00 00 00 10 00")).pack(), hexBytes("9F 02 06 00 00 00 00 10 00"));
    EXPECT_EQ(NVSimpleTLVMsg(0x5A, std::nullopt).pack(), hexBytes("5A 00"));
    EXPECT_EQ(NVTLVPackageUtils::tlvMsg().pack(), hexBytes("00 00"));

    // Definite-form lengths, ISO/IEC 8825-1 8.1.3.4 and 8.1.3.5.
    struct Case {
        std::size_t n;
        const char* field;
    } cases[] = {{0, "00"},         {127, "7F"},       {128, "81 80"},        {255, "81 FF"},
                 {256, "82 01 00"}, {300, "82 01 2C"}, {70000, "83 01 11 70"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        NVSimpleTLVMsg msg(0x5A, Bytes(c.n, 0xAB));
        EXPECT_EQ(msg.length(), hexBytes(c.field));
        Bytes packed = msg.pack();
        // Tag 5A takes one byte, so for n = 300 the packed size is 1 + 3 + 300 = 304.
        EXPECT_EQ(packed.size(), 1 + msg.length().size() + c.n);
        NVSimpleTLVPackage back;
        // A null return from unpackWithBuff means success, and the value bytes must round-trip
        // unchanged.
        EXPECT_EQ(back.unpackWithBuff(packed), nullptr);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back.tlvAtIndex(0).value(), Bytes(c.n, 0xAB));
    }
}

TEST(BerTlv, TagNormalisation) {
    auto& stack = NVExceptionErrorStack::sharedInstance();
    // Cleared first so the emptiness check below sees only what these conversions push.
    stack.clearAll();
    struct Case {
        std::int32_t in;
        std::int32_t out;
    } cases[] = {{0x9F02, 0x9F02},       {0xFF9F02, 0x9F02}, {0x9F00, 0x9F}, {0xDF8101, 0xDF8101},
                 {0x12345678, 0x345678}, {0x00FF5A, 0x5A},   {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(NVTLVPackageUtils::transferBERTLVTag(c.in), c.out) << std::hex << c.in;
    EXPECT_TRUE(stack.errors().empty());
    // A negative tag yields -1 and pushes one reason that carries the input.
    EXPECT_EQ(NVTLVPackageUtils::transferBERTLVTag(-5), -1);
    EXPECT_EQ(pushedReasons(), std::vector<std::string>{"illegal input:-5"});
    stack.clearAll();
}

// Each input's entries, and the one text pushed when the parse stops at a malformed entry.
TEST(BerTlv, Parsing) {
    struct Entry {
        std::int32_t tag;
        const char* value;
    };
    struct Case {
        const char* name;
        const char* input;
        std::vector<Entry> entries;
        const char* error;  // the reason pushed, or nullptr
    } cases[] = {
        {"filler around an entry", "00 00 5A 02 12 34 FF FF", {{0x5A, "12 34"}}, nullptr},
        {"two-byte tag", "9F 36 02 00 01", {{0x9F36, "00 01"}}, nullptr},
        {"three-byte tag", "DF 81 01 01 AA", {{0xDF8101, "AA"}}, nullptr},
        {"length 80 is empty", "5A 80 9C 01 00", {{0x5A, ""}, {0x9C, "00"}}, nullptr},
        {"long-form length", "DF 78 81 02 01 02", {{0xDF78, "01 02"}}, nullptr},
        {"only filler", "00 FF 00", {}, nullptr},
        {"length past the data",
         "5A 05 12 34",
         {},
         "-106 BAD TLV FORMAT - tag (5A) length (5) exceeds available data."},
        {"tag alone", "9A", {}, "-106 BAD TLV FORMAT - tag (9A)without length or value"},
        {"entries before the fault stay",
         "5A 01 11 9A",
         {{0x5A, "11"}},
         "-106 BAD TLV FORMAT - tag (9A)without length or value"},
        {"tag cut off", "9F", {}, "-106 BAD TLV FORMAT - tag (9F)without length or value"},
        {"continued tag cut off", "DF 81", {}, "-106 BAD TLV FORMAT - tag (81)without length or value"},
        {"long length cut off", "5A 82 01", {}, "-106 BAD TLV FORMAT - tag (5A) length field exceeds available data."},
        {"five length bytes",
         "5A 85 00 00 00 00 01 AA",
         {},
         "-106 BAD TLV FORMAT - tag (5A) length field of 5 bytes not supported."},
        {"four-byte length past the data",
         "5A 84 FF FF FF FF 00",
         {},
         "-106 BAD TLV FORMAT - tag (5A) length (4294967295) exceeds available data."},
    };
    auto& stack = NVExceptionErrorStack::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty stack so pushedReasons shows only this parse.
        stack.clearAll();
        NVSimpleTLVPackage list;
        ErrorPtr error = list.unpackWithBuff(hexBytes(c.input));
        // ASSERT stops the case here, so the index loop never reads past the list.
        ASSERT_EQ(list.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(list.tlvAtIndex(i).tag(), c.entries[i].tag);
            EXPECT_EQ(list.tlvAtIndex(i).value(), hexBytes(c.entries[i].value));
        }
        if (c.error == nullptr) {
            EXPECT_EQ(error, nullptr);
            EXPECT_TRUE(pushedReasons().empty());
        } else {
            ASSERT_NE(error, nullptr);
            // One text: the parse does not go on to read value bytes as tags.
            EXPECT_EQ(pushedReasons(), std::vector<std::string>{c.error});
        }
    }
    stack.clearAll();
}

TEST(BerTlv, RangeAndAppend) {
    NVSimpleTLVPackage list;
    list.appendWithTag(0x9C, std::optional<Bytes>(hexBytes("00")));
    const Bytes data = hexBytes("AA 5A 01 11 BB");
    // Only the three bytes 5A 01 11 are parsed; the AA before them and the BB after are outside
    // the range.
    EXPECT_EQ(list.unpackWithBuff(data, 1, 3), nullptr);
    ASSERT_EQ(list.size(), 2u);  // what was there stays in front
    EXPECT_EQ(list.tlvAtIndex(0).tag(), 0x9C);
    EXPECT_EQ(list.tlvAtIndex(1).tag(), 0x5A);

    // "156" is padded to "0156" and stored as two bytes, so the packed entry is 9F 1A 02 01 56.
    list.appendWithTag(0x9F1A, std::string_view("156"));  // an odd length reads with a leading 0
    EXPECT_EQ(list.tlvAtIndex(2).value(), hexBytes("01 56"));
    EXPECT_EQ(list.tlvAtIndex(2).hexString(), "0156");
    EXPECT_EQ(list.pack(), hexBytes("9C 01 00 5A 01 11 9F 1A 02 01 56"));
}

// Every search method sets the same cursor, and findNextTLV resumes the most recent search from
// it.
TEST(BerTlv, SearchesShareOneCursor) {
    NVSimpleTLVPackage list;
    list.appendWithTag(0x9F02, std::optional<Bytes>(hexBytes("01")));
    list.appendWithTag(0x5A, std::optional<Bytes>(hexBytes("62 22")));
    list.appendWithTag(0x9F02, std::optional<Bytes>(hexBytes("02")));

    // The tag is normalised to 9F02 before the search, so the first matching entry, at index 0, is
    // returned.
    const NVSimpleTLVMsg* first = list.findForTag(0xFF9F02);  // normalised before the search
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value(), hexBytes("01"));
    const NVSimpleTLVMsg* next = list.findNextTLV();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->value(), hexBytes("02"));
    // A failed findNextTLV leaves the index at the last match.
    EXPECT_EQ(list.indexLastOccurrence(), 2);
    EXPECT_EQ(list.findNextTLV(), nullptr);
    EXPECT_EQ(list.indexLastOccurrence(), 2);

    EXPECT_EQ(list.stringValueForTag(0x5A), "6222");
    EXPECT_EQ(list.findNextTLV(), nullptr);  // continues the 5A search
    // A search that finds nothing sets the index to -1.
    EXPECT_FALSE(list.hasTag(0x9F03));
    EXPECT_EQ(list.indexLastOccurrence(), -1);
    EXPECT_EQ(list.valueForTag(0x9F03), std::nullopt);

    list.deleteByTag(0xFF9F02);  // compared as given: removes nothing
    EXPECT_EQ(list.size(), 3u);
    // Only the first 9F02 goes: the entry holding 02 remains.
    list.deleteByTag(0x9F02);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.valueForTag(0x9F02), hexBytes("02"));
    list.deleteByIndex(0);
    EXPECT_EQ(list.pack(), hexBytes("9F 02 01 02"));
    // After the deletes, index 1 is past the end of the one remaining entry.
    list.deleteByIndex(1);  // past the end: nothing happens
    EXPECT_EQ(list.pack(), hexBytes("9F 02 01 02"));
}
