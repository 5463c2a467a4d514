// The field model and the payload codec: descriptions, request bodies and answer objects.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Queue.h"
#include "platform/text/DateFormat.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/model/TestCommands.h"

using namespace mx;
using namespace mx::test;

namespace {

// One shared codec instance serves every test below.
const NVMXPayloadSerializer& codec = payloadCodec();

// Fields at the given indices, declared in the given order, for the layout tests.
class Sparse : public Command<Sparse> {
  public:
    static constexpr CommandCode kCode{"00A1"};
    using Response = NVAbstractSuccessResponse;
    // Fields are declared out of index order. Two of them share index 2, and the indices skip 1, 3
    // and 4.
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(c, NVIntegerSerializer, "c", 5, fixLen(1)),
                          MX_FIELD(a, NVIntegerSerializer, "a", 0, fixLen(1)),
                          MX_FIELD(first, NVIntegerSerializer, "first", 2, fixLen(1)),
                          MX_FIELD(second, NVInteger2Serializer, "second", 2, fixLen(2)),
                          MX_FIELD(wide, NVInteger4Serializer, "wide", 6, fixLen(4)));
    }
    // The defaults 1 to 5 make each field easy to find in the packed body.
    std::int32_t a = 1, first = 2, second = 3, c = 4, wide = 5;
};

// A padded fixed field, left or right, and a fixed field without padding after it.
constexpr LengthRule paddedRule(std::int32_t padType) {
    // Pad type 1 left-pads with FF up to 4 bytes, 2 right-pads, and anything else requires exactly
    // 4 bytes.
    return padType == 1 ? fixLen(4).padLeft(0xFF) : padType == 2 ? fixLen(4).padRight(0xFF) : fixLen(4);
}
template <std::int32_t PadType>
class Padded : public Command<Padded<PadType>> {
  public:
    static constexpr CommandCode kCode{"00A2"};
    using Response = NVAbstractSuccessResponse;
    using Self = Padded;
    // The trailing one-byte field shows where the fixed field ends.
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(value, NVByteArrSerializer, "值", 0, paddedRule(PadType)),
                          MX_FIELD(tail, NVIntegerSerializer, "尾", 1, fixLen(1)));
    }
    std::optional<Bytes> value;
    std::int32_t tail = 0x77;
};

class NoFields : public Command<NoFields> {
  public:
    static constexpr CommandCode kCode{"1D08"};
    using Response = NVAbstractSuccessResponse;
};

// NoCode has no command code, so the codec has no description for it. It packs to an empty body
// and loads no response.
class NoCode : public NVCommonDeviceCommand {};

// An answer with a fixed 20-byte field right-padded with "F" and a trailing one-byte field.
class PaddedAnswer : public Answer<PaddedAnswer> {
  public:
    static constexpr auto instructionFields() {
        // The trailing field shows where the walk resumes after the padded 20 bytes.
        return fieldTable(MX_FIELD(acct, NVByteArrSerializer, "主账号", 0, fixLen(20).padRight(0x46)),
                          MX_FIELD(after, NVIntegerSerializer, "后", 1, fixLen(1)));
    }
    std::optional<Bytes> acct;
    std::int32_t after = -1;
};
class PaddedAnswerCommand : public Command<PaddedAnswerCommand> {
  public:
    static constexpr CommandCode kCode{"00A3"};
    using Response = PaddedAnswer;
};

// A one-byte integer codec in a two-byte fixed answer field, then a byte.
class WideFieldAnswer : public Answer<WideFieldAnswer> {
  public:
    static constexpr auto instructionFields() {
        // A two-byte fixed field read by the one-byte integer codec.
        return fieldTable(MX_FIELD_WIDTH_MISMATCH(code, NVIntegerSerializer, "应答码", 0, fixLen(2),
                                                  "shows that such a field reads as no value"),
                          MX_FIELD(next, NVByteSerializer, "下一个", 1, fixLen(1)));
    }
    std::int32_t code = -1;
    std::uint8_t next = 0;
};
class WideFieldCommand : public Command<WideFieldCommand> {
  public:
    static constexpr CommandCode kCode{"00A4"};
    using Response = WideFieldAnswer;
};

}  // namespace

// a and b share one description. twin carries the same code E1 F0 but is a different class, so it
// gets a description of its own.
TEST(FieldModel, DescriptionsAreBuiltOncePerClass) {
    ExampleCommand a, b;
    ExampleTwinCommand twin;
    const NVCommandDescription* d = codec.cmdDescription(a);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, codec.cmdDescription(b));
    EXPECT_NE(d, codec.cmdDescription(twin));
    EXPECT_EQ(d->cmdCode(), hexBytes("E1 F0"));
    EXPECT_EQ(codec.cmdDescription(twin)->cmdCode(), hexBytes("E1 F0"));

    // Every command gets a notification layout without fields.
    ASSERT_NE(d->notificationResponseDescription(), nullptr);
    EXPECT_TRUE(d->notificationResponseDescription()->fieldDescs().empty());
    // The notification layout has no fields, so any payload loads as a notification response with
    // processRslt 3.
    auto notice = codec.loadNotifiedDeviceResponse(a, hexBytes("01 02"));
    ASSERT_TRUE(std::dynamic_pointer_cast<NVAbstractNotificationResponse>(notice));
    EXPECT_EQ(notice->processRslt(), 3);

    NoCode noCode;
    EXPECT_EQ(codec.cmdDescription(noCode), nullptr);
    EXPECT_EQ(body(noCode), Bytes{});
    EXPECT_EQ(codec.loadDeviceResponse(noCode, Bytes{}), nullptr);
}

TEST(FieldModel, FieldsLayOutByIndex) {
    Sparse s;
    const auto& fields = codec.cmdDescription(s)->fieldDescs();
    std::vector<std::string> order;
    for (const auto& f : fields) order.push_back(f.field());
    // Ascending index; "first" and "second" share index 2 and keep their declaration order.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "first", "second", "c", "wide"}));
    EXPECT_EQ(fields[0].description(), "a");
    EXPECT_EQ(fields[1].type(), hexBytes("00"));
    // The body follows index order: a = 01, first = 02, second = 00 03, c = 04 and wide = 00 00 00
    // 05. The skipped indices leave no gaps in it.
    EXPECT_EQ(body(s), hexBytes("01 02 00 03 04 00 00 00 05"));

    // One codec instance per codec class; different widths are different classes.
    EXPECT_EQ(&fields[0].serializer(), &fields[1].serializer());
    EXPECT_NE(&fields[2].serializer(), &fields[4].serializer());
    EXPECT_EQ(&fields[4].serializer(), &NVInteger4Serializer::instance());
}

TEST(PayloadCodec, ExampleBody) {
    ExampleCommand c;
    c.count = 5;
    c.data = hexBytes("AA BB CC");
    c.label = "AB";
    // count is 05. data is written as the BCD length prefix 00 03 followed by its three bytes.
    // label "AB" is right-padded with 20 to four bytes.
    EXPECT_EQ(body(c), hexBytes("05 00 03 AA BB CC 41 42 20 20"));

    auto r = answer<ExampleResponse>(c, hexBytes("05 00 03 AA BB CC 41 42 20 20"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, 5);
    EXPECT_EQ(r->data, hexBytes("AA BB CC"));
    EXPECT_EQ(r->label, "AB");  // the pad bytes are stripped
}

TEST(PayloadCodec, VariableFields) {
    ExampleCommand c;
    c.label = "ABCD";
    c.data = Bytes(12, 0x11);
    // The leading 00 is count. The prefix for 12 bytes is 00 12, because the length is written in
    // packed decimal, not binary.
    Bytes expected = hexBytes("00 00 12");
    expected.insert(expected.end(), 12, 0x11);
    for (char ch : std::string("ABCD")) expected.push_back(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(body(c), expected);

    // A missing value and an empty value both write the prefix 00 00 and no bytes.
    c.data.reset();  // no value: the prefix alone
    EXPECT_EQ(body(c), hexBytes("00 00 00 41 42 43 44"));
    c.data = Bytes{};
    EXPECT_EQ(body(c), hexBytes("00 00 00 41 42 43 44"));

    c.data = Bytes(17, 0x11);  // over the maximum of 16: refused, never sent empty
    // The error names the command code, the field, its description, the size given and the
    // maximum.
    EXPECT_EQ(packError(c), "request cmd[E1F0] pack error! data (数据): 17 bytes for a field of at most 16");
}

TEST(PayloadCodec, FixedFieldsAreExactOrPadded) {
    Padded<1> left;
    left.value = hexBytes("AB CD");
    // 1 pads on the left and 2 on the right, and the tail 77 stays right after the 4 bytes.
    EXPECT_EQ(body(left), hexBytes("FF FF AB CD 77"));
    Padded<2> right;
    right.value = hexBytes("AB CD");
    EXPECT_EQ(body(right), hexBytes("AB CD FF FF 77"));
    right.value.reset();  // a padded field without a value is all pad bytes
    EXPECT_EQ(body(right), hexBytes("FF FF FF FF 77"));

    Padded<0> exact;
    exact.value = hexBytes("01 02 03 04");
    EXPECT_EQ(body(exact), hexBytes("01 02 03 04 77"));

    // Without padding a short, missing or long value fails the command instead of shifting
    // the fields after it.
    exact.value = hexBytes("AB CD");
    EXPECT_EQ(packError(exact), "request cmd[00A2] pack error! value (值): 2 bytes for a fixed field of 4");
    exact.value.reset();
    EXPECT_EQ(packError(exact), "request cmd[00A2] pack error! value (值): no value for a fixed field");
    right.value = hexBytes("01 02 03 04 05");  // never cut
    EXPECT_EQ(packError(right), "request cmd[00A2] pack error! value (值): 5 bytes for a fixed field of 4");
}

TEST(PayloadCodec, RefusedValuesFailTheCommand) {
    AllKindsCommand c;
    c.key = Bytes(8, 0);
    c.code = "00";
    c.color = NVColor::initWithValue(1).value();
    c.mode = 2;  // not in the fill-mode table
    // Each refusal names the field and the kind of value the codec turned down.
    EXPECT_EQ(packError(c), "request cmd[E1F1] pack error! mode (模式): a value of kind NSNumber refused by its codec");
    c.mode = 1;
    c.text = std::string("\xFF");  // not UTF-8, so not encodable
    EXPECT_EQ(packError(c), "request cmd[E1F1] pack error! text (文字): a value of kind NSString refused by its codec");
    c.text = "好";
    c.color = NVColor::initWithData(hexBytes("07")).value();  // one byte in a two-byte field
    EXPECT_EQ(packError(c), "request cmd[E1F1] pack error! color (颜色): 1 bytes for a fixed field of 2");
}

TEST(PayloadCodec, EveryCodecKindBothWays) {
    // The date field is written as local time. Fixing the zone and locale keeps the 14 date digits
    // stable.
    platform::text::ScopedDateSettings settings("Asia/Shanghai", "zh_CN");
    AllKindsCommand c;
    c.int1 = 300;
    c.int2 = -2;
    c.int4 = 0x01020304;
    c.state = 0x53;
    c.flag = true;
    c.key = hexBytes("00 11 22 33 44 55 66 77");
    c.blob = hexBytes("AB");
    c.serial = "12";
    c.hexText = "9f02";
    c.text = "中文";
    c.code = "00";
    c.amount = Decimal::parse("12.34");
    c.color = NVColor::initWithValue(0x001F).value();
    c.mode = 0;
    c.product = 5;
    c.pan = hexBytes("62 22");
    c.when = Date(std::chrono::seconds(1425881106));  // 2015-03-09 14:05:06 in Shanghai
    const Bytes wire = hexBytes(
        "2C | FF FE | 01 02 03 04 | 53 | 01 | 00 11 22 33 44 55 66 77 | 00 01 AB | 00 02 31 32 | 00 02 9F 02 |"
        " 00 04 D6 D0 CE C4 | 30 30 | 00 04 31 32 33 34 | 00 1F | 01 | 02 30 | 62 22 46 46 46 46 46 46 46 46 |"
        " 32 30 31 35 30 33 30 39 31 34 30 35 30 36");
    EXPECT_EQ(body(c), wire);

    Bytes answerBytes = wire;
    // The bytes added after the request layout fill the answer's extra account field. The prefix
    // 00 05 is followed by 62 22 EE EE 3F, whose nibbles 6 2 2 2 E E E E 3 F read back as
    // "6222****3".
    for (auto b : hexBytes("00 05 62 22 EE EE 3F")) answerBytes.push_back(b);
    auto r = answer<AllKindsResponse>(c, answerBytes);
    ASSERT_TRUE(r);
    // int2 is read back unsigned too: FF FE becomes 65534.
    EXPECT_EQ(r->int1, 44);  // one byte read back unsigned
    EXPECT_EQ(r->int2, 65534);
    EXPECT_EQ(r->int4, 0x01020304);
    EXPECT_EQ(r->state, 0x53);
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->key, c.key);
    EXPECT_EQ(r->blob, c.blob);
    EXPECT_EQ(r->serial, "3132");  // packed as ASCII, read back as packed digits
    EXPECT_EQ(r->hexText, "9F02");
    EXPECT_EQ(r->text, "中文");
    EXPECT_EQ(r->code, "00");
    EXPECT_EQ(r->amount, Decimal::parse("12.34"));
    EXPECT_EQ(r->color, c.color);
    EXPECT_EQ(r->mode, 0);
    EXPECT_EQ(r->product, 5);
    EXPECT_EQ(r->pan, hexBytes("62 22"));
    EXPECT_EQ(r->when, c.when);
    EXPECT_EQ(r->account, "6222****3");
}

TEST(PayloadCodec, EmptyBodiesAndBareAnswers) {
    NoFields none;
    // With no fields, an empty payload is enough for a bare success answer.
    EXPECT_EQ(body(none), Bytes{});
    auto bare = codec.loadDeviceResponse(none, Bytes{});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->isSuccess());

    ExampleCommand c;
    EXPECT_EQ(codec.loadDeviceResponse(c, Bytes{}), nullptr);  // an answer with fields needs a payload
}

TEST(PayloadCodec, AnswerWalk) {
    // Fields are read in order. One that runs past the end stays unset, and so do all fields after
    // it.
    ExampleCommand c;
    struct Case {
        const char* name;
        const char* payload;
        std::int32_t count;
        std::optional<Bytes> data;
        std::optional<std::string> label;
    } cases[] = {
        {"complete", "07 00 01 EE 41 42 43 44", 7, hexBytes("EE"), "ABCD"},
        {"ends after the first field", "07", 7, std::nullopt, std::nullopt},
        {"prefix cut short", "07 00", 7, std::nullopt, std::nullopt},
        {"prefix past the end", "07 00 09 EE", 7, std::nullopt, std::nullopt},
        {"fixed length past the end", "07 00 01 EE 41 42", 7, hexBytes("EE"), std::nullopt},
        {"a prefix nibble above 9 ends the number", "07 00 1A EE 41 42 43 44", 7, hexBytes("EE"), "ABCD"},
        {"all pad bytes stays unset", "07 00 00 20 20 20 20", 7, Bytes{}, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = answer<ExampleResponse>(c, hexBytes(k.payload));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->count, k.count);
        EXPECT_EQ(r->data, k.data);
        EXPECT_EQ(r->label, k.label);
    }

    // A variable field over its maximum stays unset and the walk goes on after it.
    Bytes payload = hexBytes("07 00 17");
    payload.insert(payload.end(), 17, 0x00);
    for (auto b : hexBytes("41 42 43 44")) payload.push_back(b);
    auto r = answer<ExampleResponse>(c, payload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, std::nullopt);
    EXPECT_EQ(r->label, "ABCD");
}

TEST(PayloadCodec, PaddedAndMistypedAnswerFields) {
    PaddedAnswerCommand p;
    Bytes payload = hexBytes("31 32");
    payload.insert(payload.end(), 18, 0x46);
    payload.push_back(0x09);
    // The 18 trailing 46 bytes are stripped from the 20-byte field, leaving 31 32. after reads 09
    // at byte 20.
    auto r = answer<PaddedAnswer>(p, payload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->acct, hexBytes("31 32"));
    EXPECT_EQ(r->after, 9);

    Bytes allPad(20, 0x46);
    allPad.push_back(0x09);
    r = answer<PaddedAnswer>(p, allPad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->acct, std::nullopt);
    EXPECT_EQ(r->after, 9);

    // The one-byte integer codec reads nothing from a two-byte field; the walk goes on.
    WideFieldCommand w;
    // code keeps its default of -1. The two-byte field is still consumed, so next reads 0C from
    // byte 2.
    auto wide = answer<WideFieldAnswer>(w, hexBytes("00 05 0C"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->code, -1);
    EXPECT_EQ(wide->next, 0x0C);
}

TEST(PayloadCodec, BcdTextWorkedExample) {
    AllKindsCommand c;
    const auto& fields = codec.cmdDescription(c)->responseDescription()->fieldDescs();
    // serial is at position 7 of the answer layout, and the ASSERT guards against that position
    // moving.
    const auto& serial = fields[7];
    ASSERT_EQ(serial.field(), "serial");
    // Three BCD bytes give six digits.
    EXPECT_EQ(codec.unpackFieldWithFieldDesc(serial, hexBytes("12 34 56")), Value(std::string("123456")));
}

// Senders on several threads share the descriptions and codec instances.
TEST(PayloadCodec, ConcurrentSendersShareOneDescription) {
    // All four threads store the description pointer for the twin class, and each of them must
    // match the first. Each thread also packs 100 bodies that must all succeed.
    std::vector<const NVCommandDescription*> seen(4);
    std::vector<platform::Thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.push_back(platform::startThread("sender", [&seen, t] {
            ExampleTwinCommand twin;
            seen[t] = codec.cmdDescription(twin);
            ExampleCommand c;
            c.count = static_cast<std::int32_t>(t);
            c.label = "ABCD";
            for (int i = 0; i < 100; ++i) EXPECT_TRUE(codec.toRequestPayload(c).ok());
        }));
    }
    for (auto& t : threads) t.join();
    for (const auto* d : seen) EXPECT_EQ(d, seen[0]);
}

// The same tables read requests and write answers, as the reader's side needs them.
TEST(PayloadCodec, TablesServeTheReadersSideToo) {
    const Bytes request = hexBytes("05 00 03 AA BB CC 41 42 20 20");
    ExampleCommand parsed;
    // unpackFields fills a command from request bytes through the command's own field layout.
    codec.unpackFields(parsed, codec.cmdDescription(parsed)->fieldDescs(), request);
    EXPECT_EQ(parsed.count, 5);
    EXPECT_EQ(parsed.data, hexBytes("AA BB CC"));
    EXPECT_EQ(parsed.label, "AB");

    ExampleResponse reply;
    reply.count = 7;
    reply.label = "OK";
    const auto& fields = codec.cmdDescription(parsed)->responseDescription()->fieldDescs();
    auto payload = codec.packFields(reply, fields);
    ASSERT_TRUE(payload.ok());
    // count is 07. data is unset, so only its prefix 00 00 is written. "OK" is padded with 20 to
    // four bytes.
    EXPECT_EQ(payload.value(), hexBytes("07 00 00 4F 4B 20 20"));
    reply.label = "TOO LONG";
    // "TOO LONG" has eight characters, more than the four-byte label field holds, so packFields
    // fails.
    ASSERT_FALSE(codec.packFields(reply, fields).ok());
}
