// The emulated reader reads the request bodies itself, from their layouts: literal bodies of the
// record store (C101 to C105), the device requests and the EMV parameter downloads, and bodies
// that break their layout, which it refuses with "01".
#include <gtest/gtest.h>

#include "sim/readers/mx/MxRecordStore.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/sim/readers/mx/ReaderExchange.h"

using mx::test::hexBytes;
using sim::Bytes;

namespace {

struct StoreReader : mx::test::ReaderExchange {
    std::shared_ptr<sim::MxRecordStore> store = sim::MxRecordStore::install(reader);
};

}  // namespace

TEST(MxRequestBodies, RecordStore) {
    StoreReader r;
    // LOG: records of 64 bytes, search fields at 0 and 8, 8 bytes each.
    EXPECT_EQ(r.exchange("C101", hexBytes("00 03 4C 4F 47 00 40 00 00 00 08 00 08 00 08")), hexBytes("30 30"));
    // C102: the name alone.
    EXPECT_EQ(r.exchange("C102", hexBytes("00 03 4C 4F 47")), hexBytes("30 30 00 00 00 00"));
    // C103: the name, then the record as a variable field (its length in packed decimal: 12).
    EXPECT_EQ(r.exchange("C103", hexBytes("00 03 4C 4F 47 00 12 30 30 30 30 30 30 30 31 41 42 43 44")),
              hexBytes("30 30 00"));
    EXPECT_EQ(r.exchange("C103", hexBytes("00 03 4C 4F 47 00 02 01 02")), hexBytes("30 30 00"));
    EXPECT_EQ(r.exchange("C102", hexBytes("00 03 4C 4F 47")), hexBytes("30 30 00 00 00 02"));
    ASSERT_TRUE(r.store->file("LOG"));
    EXPECT_EQ(r.store->file("LOG")->records.at(1), hexBytes("01 02"));
    // C105 by number, then by the first search field ("00000001").
    EXPECT_EQ(r.exchange("C105", hexBytes("00 03 4C 4F 47 00 00 00 02 00 00 00 00")), hexBytes("30 30 00 02 01 02"));
    EXPECT_EQ(r.exchange("C105", hexBytes("00 03 4C 4F 47 00 00 00 00 00 08 30 30 30 30 30 30 30 31 00 00")),
              hexBytes("30 30 00 12 30 30 30 30 30 30 30 31 41 42 43 44"));
    // C104 rewrites record 2.
    EXPECT_EQ(r.exchange("C104", hexBytes("00 03 4C 4F 47 00 00 00 02 00 00 00 00 00 01 FF")), hexBytes("30 30 00"));
    EXPECT_EQ(r.store->file("LOG")->records.at(1), hexBytes("FF"));

    // Bodies that do not follow the layout: a length past the end, bytes left over, a length
    // that is no packed decimal.
    const struct {
        const char* code;
        const char* body;
    } broken[] = {
        {"C102", "00 05 4C 4F 47"},
        {"C102", "00 03 4C 4F 47 00"},
        {"C103", "00 03 4C 4F 47 00 0A 01 02"},
        {"C103", "00 03 4C 4F 47 00 1A 01"},
        {"C101", "00 03 4C 4F 47 00 40 00 00 00 08 00 08 00"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.body);
        EXPECT_EQ(r.exchange(b.code, hexBytes(b.body)), hexBytes("30 31"));
    }
    EXPECT_EQ(r.store->file("LOG")->records.size(), 2u);
}

TEST(MxRequestBodies, DeviceRequestsAndParameterDownloads) {
    mx::test::ReaderExchange r;
    auto va11 = sim::MxVa11Reader::install(r.reader);
    // 1D06 keeps the TLV entries of its one variable field; 1D07 answers those of the asked
    // three-byte tags it holds.
    EXPECT_EQ(r.exchange("1D06", hexBytes("00 09 DF 01 01 05 9F 1A 02 01 56")), hexBytes("30 30"));
    EXPECT_EQ(va11->parameters().at(0x9F1A), hexBytes("01 56"));
    EXPECT_EQ(r.exchange("1D07", hexBytes("00 09 00 DF 01 00 9F 1A 00 DF 02")),
              hexBytes("30 30 00 09 DF 01 01 05 9F 1A 02 01 56"));
    EXPECT_EQ(r.exchange("1D0A", hexBytes("00 02 AA BB")), hexBytes("30 30 00 02 AA BB"));
    EXPECT_EQ(r.exchange("F104", hexBytes("00 04 31 32 41 42")), hexBytes("30 30"));
    EXPECT_EQ(r.exchange("1D04", Bytes{'2', '0', '1', '5', '0', '3', '0', '9', '1', '4', '0', '5', '0', '6'}),
              hexBytes("30 30"));
    // A CA key added (operation 2) with its RID and index, then deleted (3).
    const Bytes key = hexBytes("9F 06 05 A0 00 00 03 33 9F 22 01 04 DF 02 02 B1 B1");
    Bytes add = hexBytes("02 00 17");
    add.insert(add.end(), key.begin(), key.end());
    EXPECT_EQ(r.exchange("1C01", add), hexBytes("30 30"));
    EXPECT_TRUE(va11->hasCaKey(hexBytes("A0 00 00 03 33"), 4));
    EXPECT_EQ(r.exchange("1C01", hexBytes("03 00 12 9F 06 05 A0 00 00 03 33 9F 22 01 04")), hexBytes("30 30"));
    EXPECT_FALSE(va11->hasCaKey(hexBytes("A0 00 00 03 33"), 4));

    const struct {
        const char* code;
        const char* body;
    } broken[] = {
        {"1D06", "00 04 DF 01 05 05"},     // a TLV entry running past its field
        {"1D07", "00 02 00 DF"},           // not whole three-byte tags
        {"1D04", "32 30 31 35"},           // not 14 digits
        {"1C01", "02 00 05 9F 06 05 A0"},  // the field shorter than its length
        {"E105", "00 00 00"},              // no command bytes
        {"D101", "30 3C 00 05 41"},        // a screen text cut off
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.code);
        EXPECT_EQ(r.exchange(b.code, hexBytes(b.body)), hexBytes("30 31"));
    }
}
