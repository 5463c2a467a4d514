// The emulated reader's EMV kernel at frame level: a context run to the online request answers
// the asked-for tags and a data block whose pieces decode as the layout says; second issuance,
// the end and the read of transaction data.
#include <gtest/gtest.h>

#include "sim/readers/mx/MxBytePipe.h"
#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/TestKeys.h"
#include "tests/sim/readers/mx/ReaderExchange.h"

using mx::test::hexBytes;
using sim::Bytes;
using sim::ByteView;

namespace {

struct Kernel : mx::test::ReaderExchange {
    Kernel() { emv = sim::MxEmvReader::install(reader, mx::test::emvTestKeys()); }
    static Bytes variable(const Bytes& value) {
        Bytes out = sim::mxBcdLength(value.size());
        out.insert(out.end(), value.begin(), value.end());
        return out;
    }
    // The TLV of an answer "00" + length + TLV.
    static sim::MxTlvList answerTlv(const Bytes& body) {
        EXPECT_GE(body.size(), 4u);
        EXPECT_EQ(Bytes(body.begin(), body.begin() + 2), hexBytes("30 30"));
        auto field = sim::mxVariableField(ByteView(body).subspan(2));
        EXPECT_TRUE(field);
        auto list = sim::mxTlvParse(*field);
        EXPECT_TRUE(list);
        return list.value_or(sim::MxTlvList{});
    }

    std::shared_ptr<sim::MxEmvReader> emv;
};

// 10.00, purchase, contact, online request, forced online, asking for 5A, 5F34, DF75, 9F02, DF78.
const Bytes kContext = hexBytes(
    "9F02 06 000000001000 | 9C 01 00 | DF7C 01 01 | DF70 01 00 | DF71 01 06 | DF72 01 01 |"
    " DF73 01 00 | DF35 09 5A 5F34 DF75 9F02 DF78");

}  // namespace

TEST(MxEmvReader, OnlineRequestAndDataBlock) {
    Kernel k;
    auto tlv = Kernel::answerTlv(k.exchange("1C05", Kernel::variable(kContext)));
    ASSERT_EQ(tlv.size(), 5u);
    EXPECT_EQ(tlv[0], (std::pair<std::uint32_t, Bytes>{0xDF75, hexBytes("03")}));
    EXPECT_EQ(*sim::mxTlvFind(tlv, 0x5A), hexBytes("62 22 02 12 34 56 78 90 12 8F"));
    EXPECT_EQ(*sim::mxTlvFind(tlv, 0x5F34), hexBytes("01"));
    EXPECT_EQ(*sim::mxTlvFind(tlv, 0x9F02), hexBytes("00 00 00 00 10 00"));
    const Bytes block = *sim::mxTlvFind(tlv, 0xDF78);
    EXPECT_EQ(block, k.emv->lastDataBlock());

    // The pieces, by the layout.
    const auto keys = mx::test::emvTestKeys();
    ASSERT_GT(block.size(), 30u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 10), hexBytes("62 22 02 12 34 56 78 90 12 8F"));
    EXPECT_EQ(Bytes(block.begin() + 14, block.begin() + 18), hexBytes("32 39 31 32"));  // "2912"
    const std::size_t n = *sim::mxReadBcdLength(ByteView(block).subspan(28, 2));
    ASSERT_EQ(n % 8, 0u);
    ASSERT_EQ(block.size(), 30 + n + 8 + 16);
    auto clear = sim::mxcrypto::ecb(keys.dataKey, ByteView(block).subspan(30, n), false);
    ASSERT_TRUE(clear);
    auto field55 = sim::mxTlvParse(*clear);  // the zero padding is skipped
    ASSERT_TRUE(field55);
    EXPECT_EQ(field55->size(), 21u);
    EXPECT_EQ(field55->front().first, 0x9F26u);
    EXPECT_EQ(*sim::mxTlvFind(*field55, 0x9F02), hexBytes("00 00 00 00 10 00"));
    EXPECT_EQ(*sim::mxTlvFind(*field55, 0x9F27), hexBytes("80"));
    EXPECT_EQ(*sim::mxTlvFind(*field55, 0x95), hexBytes("00 00 00 08 00"));  // forced online
    Bytes macInput(block.begin(), block.begin() + 30 + static_cast<std::ptrdiff_t>(n));
    macInput.insert(macInput.end(), block.begin() + 34 + static_cast<std::ptrdiff_t>(n),
                    block.begin() + 38 + static_cast<std::ptrdiff_t>(n));
    auto mac = sim::mxcrypto::mac(keys.macKey, 0x01, macInput);
    EXPECT_EQ(Bytes(mac->begin(), mac->begin() + 4), Bytes(block.begin() + 30 + n, block.begin() + 34 + n));
    auto pan = sim::mxcrypto::ecb(keys.dataKey, ByteView(block).subspan(38 + n), false);
    EXPECT_EQ(pan, hexBytes("62 22 02 12 34 56 78 90 12 8F FF FF FF FF FF FF"));

    // The same card and amount a transaction later: a new counter, so a new cryptogram.
    k.exchange("1C07", hexBytes("01"));
    auto again = Kernel::answerTlv(k.exchange("1C05", Kernel::variable(kContext)));
    EXPECT_NE(*sim::mxTlvFind(again, 0xDF78), block);
    EXPECT_EQ(k.emv->endStates(), std::vector<std::uint8_t>{0x01});
}

// The reader on the Nolvar road never gets an end command: a later read follows a reset, or
// comes with nothing between. Either way, and after an end, the next run's cryptogram and field 55
// are its own: its amount, the next counter, a new unpredictable number.
TEST(MxEmvReader, EachRunCertifiesItsOwnAmount) {
    struct Row {
        const char* name;
        const char* code;  // what comes between the two runs, if anything
        Bytes body;
    };
    const Row rows[] = {{"nothing", nullptr, {}}, {"cancel and reset", "1D08", {}}, {"end", "1C07", hexBytes("00")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Kernel k;
        k.exchange("1C05", Kernel::variable(kContext));
        const Bytes first = *k.emv->lastField55();
        if (row.code) k.exchange(row.code, row.body);
        Bytes second = kContext;
        second[7] = 0x25;  // 9F02: 25.00 instead of 10.00
        auto tlv = Kernel::answerTlv(k.exchange("1C05", Kernel::variable(second)));
        EXPECT_EQ(*sim::mxTlvFind(tlv, 0x9F02), hexBytes("00 00 00 00 25 00"));
        auto before = sim::mxTlvParse(first);
        auto after = sim::mxTlvParse(*k.emv->lastField55());
        ASSERT_TRUE(before && after);
        EXPECT_EQ(*sim::mxTlvFind(*after, 0x9F02), hexBytes("00 00 00 00 25 00"));
        EXPECT_EQ(*sim::mxTlvFind(*before, 0x9F36), hexBytes("00 11"));
        EXPECT_EQ(*sim::mxTlvFind(*after, 0x9F36), hexBytes("00 12"));
        EXPECT_NE(*sim::mxTlvFind(*after, 0x9F37), *sim::mxTlvFind(*before, 0x9F37));
        EXPECT_NE(*sim::mxTlvFind(*after, 0x9F26), *sim::mxTlvFind(*before, 0x9F26));
    }

    // A run that goes on to a later stop stays one transaction, with the amount it began with.
    Kernel k;
    k.exchange("1C05", Kernel::variable(hexBytes("9F02 06 000000000700 | 9C 01 00 | DF71 01 01 | DF35 02 DF75")));
    k.exchange("1C05", Kernel::variable(kContext));
    EXPECT_EQ(*sim::mxTlvFind(*sim::mxTlvParse(*k.emv->lastField55()), 0x9F02), hexBytes("00 00 00 00 07 00"));
    EXPECT_EQ(*sim::mxTlvFind(*sim::mxTlvParse(*k.emv->lastField55()), 0x9F36), hexBytes("00 11"));
}

// At the online request the card's cryptogram follows the result: a TC beside 1, an AAC beside 2,
// an ARQC beside 3 only; a result of 0 there comes with no cryptogram and no data block.
TEST(MxEmvReader, TheOnlineRequestsCryptogramFollowsItsResult) {
    const std::pair<std::uint8_t, std::optional<Bytes>> rows[] = {
        {0, std::nullopt}, {1, hexBytes("40")}, {2, hexBytes("00")}, {3, hexBytes("80")}, {255, std::nullopt}};
    Bytes context = kContext;
    const Bytes asked = hexBytes("DF35 0B 5A 5F34 DF75 9F02 DF78 9F27");
    context.resize(context.size() - 12);
    context.insert(context.end(), asked.begin(), asked.end());
    for (const auto& [result, cryptogram] : rows) {
        SCOPED_TRACE(int(result));
        Kernel k;
        k.emv->setStepResult(sim::MxEmvReader::kOnlineRequest, result);
        auto tlv = Kernel::answerTlv(k.exchange("1C05", Kernel::variable(context)));
        EXPECT_EQ(*sim::mxTlvFind(tlv, 0xDF75), Bytes{result});
        const Bytes* cid = sim::mxTlvFind(tlv, 0x9F27);
        EXPECT_EQ(cid ? std::optional<Bytes>(*cid) : std::nullopt, cryptogram);
        EXPECT_EQ(sim::mxTlvFind(tlv, 0xDF78) != nullptr, cryptogram.has_value());
    }
}

TEST(MxEmvReader, StepsSecondIssuanceAndReads) {
    Kernel k;
    k.emv->setStepResult(sim::MxEmvReader::kAfterReadData, 2);
    Bytes query = hexBytes("9F02 06 000000000000 | 9C 01 00 | DF71 01 01 | DF35 03 5A DF75");
    auto tlv = Kernel::answerTlv(k.exchange("1C05", Kernel::variable(query)));
    EXPECT_EQ(*sim::mxTlvFind(tlv, 0xDF75), hexBytes("02"));
    EXPECT_TRUE(sim::mxTlvFind(tlv, 0x5A));
    k.exchange("1C07", hexBytes("01"));

    // Online, then the issuer's approval: a TC and result 1; a decline gives 4.
    k.exchange("1C05", Kernel::variable(kContext));
    auto approved = Kernel::answerTlv(k.exchange("1C06", Kernel::variable(hexBytes("8A 02 30 30"))));
    EXPECT_EQ(*sim::mxTlvFind(approved, 0xDF75), hexBytes("01"));
    EXPECT_EQ(*sim::mxTlvFind(approved, 0x9F27), hexBytes("40"));
    EXPECT_EQ(*sim::mxTlvFind(approved, 0x8A), hexBytes("30 30"));
    auto declined = Kernel::answerTlv(k.exchange("1C06", Kernel::variable(hexBytes("8A 02 30 35 | 71 03 9F 18 00"))));
    EXPECT_EQ(*sim::mxTlvFind(declined, 0xDF75), hexBytes("04"));
    EXPECT_EQ(*sim::mxTlvFind(declined, 0xDF31), hexBytes("20 00 00 00 00"));

    auto read = Kernel::answerTlv(k.exchange("1C04", Kernel::variable(hexBytes("5F34 9F36 DF01"))));
    ASSERT_EQ(read.size(), 2u);  // DF01: not held
    EXPECT_EQ(read[0].first, 0x5F34u);

    // Bodies the kernel cannot read are refused.
    EXPECT_EQ(k.exchange("1C05", hexBytes("00 05 9F 02")), hexBytes("30 31"));
    EXPECT_EQ(k.exchange("1C05", Kernel::variable(hexBytes("9F02 06 00"))), hexBytes("30 31"));
    EXPECT_EQ(k.exchange("1C05", Kernel::variable(hexBytes("DF71 01 07"))), hexBytes("30 31"));
}
