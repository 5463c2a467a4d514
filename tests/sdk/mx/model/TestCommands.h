// Command and answer classes used only by the tests: the worked example of the body layout and
// one class with a field of every codec kind.
#pragma once

#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVAmountSerializer.h"
#include "sdk/mx/model/NVDateSerializer.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx::test {

// A one-byte integer at index 0, a variable byte field at 1, a 4-byte text right-padded with
// spaces at 2: 5, AA BB CC and "AB" pack to 05 | 00 03 AA BB CC | 41 42 20 20.
#define MX_EXAMPLE_FIELDS                                                  \
    fieldTable(MX_FIELD(count, NVIntegerSerializer, "数量", 0, fixLen(1)), \
               MX_FIELD(data, NVByteArrSerializer, "数据", 1, maxLen(16)), \
               MX_FIELD(label, NVStringSerializer, "标签", 2, fixLen(4).padRight(0x20)))

template <class Base>
class ExampleValues : public Base {
  public:
    std::int32_t count = 0;
    std::optional<Bytes> data;
    std::optional<std::string> label;
};

class ExampleResponse : public ExampleValues<Answer<ExampleResponse>> {
  public:
    static constexpr auto instructionFields() { return MX_EXAMPLE_FIELDS; }
};

class ExampleCommand : public ExampleValues<Command<ExampleCommand>> {
  public:
    static constexpr CommandCode kCode{"E1F0"};
    using Response = ExampleResponse;
    static constexpr auto instructionFields() { return MX_EXAMPLE_FIELDS; }
};

// The same code in another class: a description of its own.
class ExampleTwinCommand : public Command<ExampleTwinCommand> {
  public:
    static constexpr CommandCode kCode{"E1F0"};
    using Response = ExampleResponse;
};

// A field of every codec kind, in both directions.
#define MX_ALL_KINDS_FIELDS                                                                 \
    fieldTable(MX_FIELD(int1, NVIntegerSerializer, "一字节整数", 0, fixLen(1)),             \
               MX_FIELD(int2, NVInteger2Serializer, "两字节整数", 1, fixLen(2)),            \
               MX_FIELD(int4, NVInteger4Serializer, "四字节整数", 2, fixLen(4)),            \
               MX_FIELD(state, NVByteSerializer, "状态", 3, fixLen(1)),                     \
               MX_FIELD(flag, NVBooleanSerializer, "开关", 4, fixLen(1)),                   \
               MX_FIELD(key, NVByteArrSerializer, "密钥", 5, fixLen(8)),                    \
               MX_FIELD(blob, NVByteArrSerializer, "数据", 6, maxLen(32)),                  \
               MX_FIELD(serial, NVBCDStringSerializer, "序列号", 7, maxLen(24)),            \
               MX_FIELD(hexText, NVHexStringSerializer, "十六进制", 8, maxLen(24)),         \
               MX_FIELD(text, NVStringSerializer, "文字", 9, maxLen(64)),                   \
               MX_FIELD(code, NVStringSerializer, "应答码", 10, fixLen(2)),                 \
               MX_FIELD(amount, NVAmountSerializer, "金额", 11, maxLen(12)),                \
               MX_FIELD(color, NVColorSerializer, "颜色", 12, fixLen(2)),                   \
               MX_FIELD(mode, NVFilledTypeSerializer, "模式", 13, fixLen(1)),               \
               MX_FIELD(product, NVDeviceTypeSerializer, "产品ID", 14, fixLen(2)),          \
               MX_FIELD(pan, NVByteArrSerializer, "主账号", 15, fixLen(10).padRight(0x46)), \
               MX_FIELD(when, NVDateSerializer, "时间", 16, fixLen(14)),                    \
               MX_FIELD(account, NVAccountSerializer, "主账号", 17, maxLen(10)))

template <class Base>
class AllKindsValues : public Base {
  public:
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int4 = 0;
    std::uint8_t state = 0;
    bool flag = false;
    std::optional<Bytes> key;
    std::optional<Bytes> blob;
    std::optional<std::string> serial;
    std::optional<std::string> hexText;
    std::optional<std::string> text;
    std::optional<std::string> code;
    std::optional<Decimal> amount;
    std::optional<NVColor> color;
    std::int32_t mode = 0;
    std::int32_t product = 0;
    std::optional<Bytes> pan;
    std::optional<Date> when;
    std::optional<std::string> account;
};

class AllKindsResponse : public AllKindsValues<Answer<AllKindsResponse>> {
  public:
    static constexpr auto instructionFields() { return MX_ALL_KINDS_FIELDS; }
};

class AllKindsCommand : public AllKindsValues<Command<AllKindsCommand>> {
  public:
    static constexpr CommandCode kCode{"E1F1"};
    using Response = AllKindsResponse;
    static constexpr auto instructionFields() {
        // The account codec never packs, so the request leaves that field out of its table.
        auto all = MX_ALL_KINDS_FIELDS;
        std::array<NVInstructionField, all.size() - 1> request{};
        for (std::size_t i = 0; i + 1 < all.size(); ++i) request[i] = all[i];
        return request;
    }
};

}  // namespace mx::test
