// The enum codecs: every value and code both ways, and the two codecs that read unknown codes.
#include <gtest/gtest.h>

#include "sdk/mx/model/EnumCodecs.h"
#include "tests/sdk/mx/HexBytes.h"

using namespace mx;
using mx::test::hexBytes;

namespace {

// Table pairs one codec with every enum value it knows and the wire code each value must give,
// written in hex. The name goes to SCOPED_TRACE, so a failure says which codec it came from.
struct Table {
    const char* name;
    const NVAbstractEnumSerializer& codec;
    std::vector<std::pair<std::int32_t, const char*>> pairs;  // value → wire code
};

}  // namespace

TEST(EnumCodecs, EveryValueAndCode) {
    const Table tables[] = {
        {"filled type", NVFilledTypeSerializer::instance(), {{0, "01"}, {1, "00"}}},
        {"account input type", NVAccountInputTypeSerializer::instance(), {{0, "00"}, {1, "01"}, {2, "02"}}},
        {"flush type", NVFlushTypeSerializer::instance(), {{0, "00"}, {1, "01"}}},
        {"device state", NVDeviceStateSerializer::instance(), {{0, "00"}, {1, "01"}, {2, "10"}, {3, "11"}}},
        {"pin manage type", NVPinManageTypeSerializer::instance(), {{0, "00"}, {1, "01"}, {2, "02"}}},
        {"trade show msg", NVTradeShowMsgSerializer::instance(), {{0, "01"}, {1, "02"}}},
        {"disp type", NVDispTypeSerializer::instance(), {{0, "00"}, {1, "01"}}},
        {"device type",
         NVDeviceTypeSerializer::instance(),
         {{0, "00 30"}, {1, "00 31"}, {2, "00 11"}, {3, "00 81"}, {4, "01 30"}, {5, "02 30"}, {6, "01 31"}}},
        {"print result",
         NVPrintResultSerializer::instance(),
         {{0, "30 30"},
          {1, "30 31"},
          {2, "30 32"},
          {3, "30 34"},
          {4, "30 38"},
          {5, "34 30"},
          {6, "38 30"},
          {7, "34 31"},
          {8, "34 32"},
          {9, "34 33"},
          {10, "34 35"}}},
        {"printer status",
         NVPrinterStatusSerializer::instance(),
         {{0, "00"}, {1, "04"}, {2, "08"}, {3, "40"}, {4, "80"}}},
        {"transaction info type", NVTransactionInfoTypeSerializer::instance(), {{0, "01"}, {1, "02"}}},
        {"literal type (C, A)", NVLiteralTypeSerializer::instance(), {{0, "43"}, {1, "41"}}},
        {"font setting scope (W, H)", NVFontSettingScopeSerializer::instance(), {{0, "57"}, {1, "48"}}},
        {"font type (N, D)", NVFontTypeSerializer::instance(), {{0, "4E"}, {1, "44"}}},
        {"throw type (L, S)", NVThrowTypeSerializer::instance(), {{0, "4C"}, {1, "53"}}},
        {"main key type", NVMainKeyTypeSerializer::instance(), {{0, "01"}, {1, "02"}, {2, "03"}, {3, "04"}}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        // Both enums() and hexCmds() must have as many entries as the table has pairs. A codec
        // with an extra or missing entry fails here even when every listed pair round-trips.
        EXPECT_EQ(t.codec.enums().size(), t.pairs.size());
        EXPECT_EQ(t.codec.hexCmds().size(), t.pairs.size());
        for (const auto& [value, code] : t.pairs) {
            SCOPED_TRACE(value);
            Bytes wire = hexBytes(code);
            EXPECT_EQ(t.codec.pack(std::int64_t{value}), wire);
            // unpack reads wire.size() bytes from offset 0 and must give back the same integer
            // that pack took in.
            EXPECT_EQ(t.codec.unpack(wire, 0, wire.size()), Value(std::int64_t{value}));
        }
        // Values run 0..n-1, so n is one past the last value, for example 2 for the filled type.
        // pack answers nullopt for that value, for -1 and for a string, rather than producing a
        // code.
        const auto outside = static_cast<std::int64_t>(t.pairs.size());
        EXPECT_EQ(t.codec.pack(outside), std::nullopt);
        EXPECT_EQ(t.codec.pack(std::int64_t{-1}), std::nullopt);
        EXPECT_EQ(t.codec.pack(std::string("0")), std::nullopt);
        EXPECT_EQ(t.codec.assignKind(), AssignKind::Integer);
    }
}

// Device type and print result turn an unknown code into one fallback value, 7 and 13 here.
// Printer status answers no value for a code it does not know.
TEST(EnumCodecs, UnknownCodes) {
    const Value none = std::monostate{};
    EXPECT_EQ(NVPrinterStatusSerializer::instance().unpack(hexBytes("05"), 0, 1), none);
    EXPECT_EQ(NVDeviceTypeSerializer::instance().unpack(hexBytes("12 34"), 0, 2), Value(std::int64_t{7}));
    // Here a single byte is given where two are asked for, and the fallback still comes back.
    EXPECT_EQ(NVDeviceTypeSerializer::instance().unpack(hexBytes("00"), 0, 2), Value(std::int64_t{7}));
    EXPECT_EQ(NVPrintResultSerializer::instance().unpack(hexBytes("39 39"), 0, 2), Value(std::int64_t{13}));
    EXPECT_EQ(NVPrintResultSerializer::instance().unpack(hexBytes("30"), 0, 2), Value(std::int64_t{13}));
    // With no bytes at all, even print result answers no value instead of 13.
    EXPECT_EQ(NVPrintResultSerializer::instance().unpack(Bytes{}, 0, 2), none);
    EXPECT_EQ(NVPrinterStatusSerializer::instance().unpack(hexBytes("04"), 0, 2), none);  // too few bytes
}
