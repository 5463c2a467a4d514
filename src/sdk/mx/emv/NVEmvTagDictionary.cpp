/*
 * Builds the EMV tag dictionary once from a constant table of rows. Each row holds a tag, a name,
 * a length rule and a value form, and becomes an NVEmvTag in a vector, with a map from tag to
 * entry alongside. shared() returns the single instance. find() looks an entry up through the map,
 * and rowOf() turns that entry back into its 1-based position in the vector. The map holds
 * pointers into the vector, so the vector is filled completely before the map is built and is not
 * changed afterwards. Where a tag appears in more than one row, the map keeps the last row.
 */
#include "sdk/mx/emv/NVEmvTagDictionary.h"

namespace mx {

namespace {

// A row's length rule. The model selects which NVEmvTag constructor the dictionary calls, and min
// and max are read only as far as that model needs them.
struct LengthRule {
    std::int32_t model;
    std::int32_t min;
    std::int32_t max;
};
// Both bounds are 0 and are ignored, because the any-length constructor takes no length.
constexpr LengthRule anyLength() { return {NVEmvTag::kAnyLength, 0, 0}; }
// The fixed length is stored in both min and max. The constructor reads only min, so
// fixedLength(6) becomes fixLen 6.
constexpr LengthRule fixedLength(std::int32_t n) { return {NVEmvTag::kFixedLength, n, n}; }
// Both ends are included, so lengthRange(5, 16) accepts 5 through 16 value bytes.
constexpr LengthRule lengthRange(std::int32_t min, std::int32_t max) { return {NVEmvTag::kLengthRange, min, max}; }

// One table row. Its position in kRows, counted from 1, is the number rowOf reports. The trailing
// numbers in the table match those positions, so inserting a row shifts every later number.
struct Row {
    std::int32_t tag;
    const char* name;
    LengthRule length;
    NVEmvTag::ValueType type;
};

// Lengths count value bytes; a range includes both ends.
constexpr Row kRows[] = {
    {0x9F06, "AID", lengthRange(5, 16), NVEmvTag::kBinary},                                  // 1
    {0x9F22, "认证中心公钥索引", fixedLength(1), NVEmvTag::kBinary},                         // 2
    {0xDF05, "公钥有效期", fixedLength(4), NVEmvTag::kNumeric},                              // 3
    {0xDF06, "公钥的签名hash算法", fixedLength(1), NVEmvTag::kBinary},                       // 4
    {0xDF07, "公钥的签名算法", fixedLength(1), NVEmvTag::kBinary},                           // 5
    {0xDF02, "公钥的n模", lengthRange(0, 248), NVEmvTag::kBinary},                           // 6
    {0xDF04, "公钥的e指数", lengthRange(0, 3), NVEmvTag::kBinary},                           // 7
    {0xDF03, "公钥指纹", lengthRange(0, 248), NVEmvTag::kBinary},                            // 8
    {0xDF01, "应用选择指示符（ASI）", fixedLength(1), NVEmvTag::kBinary},                    // 9
    {0xDF11, "TAC缺省", fixedLength(5), NVEmvTag::kBinary},                                  // 10
    {0xDF12, "TAC联机", fixedLength(5), NVEmvTag::kBinary},                                  // 11
    {0xDF13, "TAC拒绝", fixedLength(5), NVEmvTag::kBinary},                                  // 12
    {0x9F1B, "终端最低限额", fixedLength(4), NVEmvTag::kBinary},                             // 13
    {0xDF15, "偏置随机选择的阈值", fixedLength(4), NVEmvTag::kBinary},                       // 14
    {0xDF16, "偏置随机选择的最大目标百分数", fixedLength(1), NVEmvTag::kCompressedNumeric},  // 15
    {0xDF17, "随机选择的目标百分数", fixedLength(1), NVEmvTag::kCompressedNumeric},          // 16
    {0xDF14, "缺省的DDOL", anyLength(), NVEmvTag::kBinary},                                  // 17
    {0xDF18, "终端联机PIN支持能力", fixedLength(1), NVEmvTag::kBinary},                      // 18
    {0x9F7B, "电子现金交易限额", fixedLength(6), NVEmvTag::kCompressedNumeric},              // 19
    {0xDF19, "非接卡脱机最低限额", fixedLength(6), NVEmvTag::kCompressedNumeric},            // 20
    {0xDF20, "非接卡交易限额", fixedLength(6), NVEmvTag::kCompressedNumeric},                // 21
    {0xDF21, "非接交易触发CVM交易限额", fixedLength(6), NVEmvTag::kCompressedNumeric},       // 22
    {0xDF24, "是否支持电子现金", fixedLength(1), NVEmvTag::kBinary},                         // 23
    {0xDF25, "核心配置类型", fixedLength(1), NVEmvTag::kBinary},                             // 24
    {0x4F, "选中的AID", lengthRange(5, 16), NVEmvTag::kBinary},                              // 25
    {0xDF7A, "终端ICS设置", fixedLength(7), NVEmvTag::kBinary},                              // 26
    {0x9F35, "终端类型", fixedLength(1), NVEmvTag::kNumeric},                                // 27
    {0x9F33, "终端性能", fixedLength(3), NVEmvTag::kBinary},                                 // 28
    {0x9F40, "终端附加性能", fixedLength(5), NVEmvTag::kBinary},                             // 29
    {0x9F39, "Pos entry", fixedLength(1), NVEmvTag::kNumeric},                               // 30
    {0x9F01, "购买方标识", fixedLength(6), NVEmvTag::kNumeric},                              // 31
    {0x9F15, "商户类型码", fixedLength(2), NVEmvTag::kNumeric},                              // 32
    {0x9F16, "商户号", fixedLength(15), NVEmvTag::kText},                                    // 33
    {0x5F2A, "交易货币代码", fixedLength(2), NVEmvTag::kNumeric},                            // 34
    {0x5F36, "交易货币指数", fixedLength(1), NVEmvTag::kNumeric},                            // 35
    {0x9F3C, "交易参考货币代码", fixedLength(2), NVEmvTag::kNumeric},                        // 36
    {0x9F3D, "交易参考货币指数", fixedLength(1), NVEmvTag::kNumeric},                        // 37
    {0x9F1A, "终端国家代码", fixedLength(2), NVEmvTag::kNumeric},                            // 38
    {0x9F1E, "IFD序列号", fixedLength(8), NVEmvTag::kText},                                  // 39
    {0x5F34, "卡序列号", lengthRange(1, 3), NVEmvTag::kNumeric},                             // 40
    {0x9F1C, "终端号", fixedLength(8), NVEmvTag::kText},                                     // 41
    {0xDF45, "缺省TDOL", anyLength(), NVEmvTag::kBinary},                                    // 42
    {0xDF01, "是否支持部分AID匹配", fixedLength(1), NVEmvTag::kBinary},                      // 43
    {0xDF40, "Fallback posentry", anyLength(), NVEmvTag::kBinary},                           // 44
    {0x57, "IC卡二磁道数据", lengthRange(0, 19), NVEmvTag::kBinary},                         // 45
    {0x5A, "卡号", anyLength(), NVEmvTag::kCompressedNumeric},                               // 46
    {0x5F24, "有效期", fixedLength(3), NVEmvTag::kNumeric},                                  // 47
    {0xDF75, "pboc交易处理结果", fixedLength(1), NVEmvTag::kBinary},                         // 48
    {0xDF76, "错误码", fixedLength(4), NVEmvTag::kBinary},                                   // 49
    {0x9F79, "pboc余额", fixedLength(6), NVEmvTag::kNumeric},                                // 50
    {0x9F5D, "qpboc余额", fixedLength(6), NVEmvTag::kNumeric},                               // 51
    {0x9F21, "交易时间", fixedLength(3), NVEmvTag::kNumeric},                                // 52
    {0x9B, "交易状态信息", fixedLength(2), NVEmvTag::kBinary},                               // 53
    {0x9F12, "应用首选名", lengthRange(0, 16), NVEmvTag::kText},                             // 54
    {0x50, "应用标签", lengthRange(0, 20), NVEmvTag::kText},                                 // 55
    {0x9F02, "授权金额", fixedLength(6), NVEmvTag::kNumeric},                                // 56
    {0x9F03, "授权金额(new EmvTag(其他))", fixedLength(6), NVEmvTag::kNumeric},              // 57
    {0x9C, "交易类型", fixedLength(1), NVEmvTag::kNumeric},                                  // 58
    {0x9F66, "交易属性", fixedLength(4), NVEmvTag::kBinary},                                 // 59
    {0xDF70, "当前卡片介质", fixedLength(1), NVEmvTag::kBinary},                             // 60
    {0xDF71, "pboc交易步骤", fixedLength(1), NVEmvTag::kBinary},                             // 61
    {0xDF72, "pboc强制联机标志", fixedLength(1), NVEmvTag::kBinary},                         // 62
    {0xDF73, "pboc账户选择标志", fixedLength(1), NVEmvTag::kBinary},                         // 63
    {0xDF74, "联机密码参数", anyLength(), NVEmvTag::kBinary},                                // 64
    {0xDF35, "需要响应的标签对象列表", anyLength(), NVEmvTag::kBinary},                      // 65
    {0xDF7C, "自定义交易类型", fixedLength(1), NVEmvTag::kBinary},                           // 66
    {0x9F26, "应用密文", fixedLength(8), NVEmvTag::kBinary},                                 // 67
    {0x9F27, "密文信息数据", fixedLength(1), NVEmvTag::kBinary},                             // 68
    {0x9F10, "发卡行应用数据", lengthRange(0, 32), NVEmvTag::kBinary},                       // 69
    {0x9F37, "不可预知数", fixedLength(4), NVEmvTag::kBinary},                               // 70
    {0x9F36, "应用交易计数器", fixedLength(2), NVEmvTag::kBinary},                           // 71
    {0x95, "终端验证结果", fixedLength(5), NVEmvTag::kBinary},                               // 72
    {0x9A, "密文信息数据", fixedLength(3), NVEmvTag::kNumeric},                              // 73
    {0x82, "应用交互特征", fixedLength(2), NVEmvTag::kBinary},                               // 74
    {0x9F74, "电子现金授权码", fixedLength(6), NVEmvTag::kBinary},                           // 75
    {0xDF79, "KSN", fixedLength(10), NVEmvTag::kBinary},                                     // 76
    {0x9F34, "持卡人认证结果", fixedLength(3), NVEmvTag::kBinary},                           // 77
    {0x9F35, "终端类型", fixedLength(1), NVEmvTag::kNumeric},                                // 78
    {0x9F1E, "接口设备序列号", fixedLength(8), NVEmvTag::kText},                             // 79
    {0x84, "专用文件名称", lengthRange(5, 16), NVEmvTag::kBinary},                           // 80
    {0x9F09, "软件版本号", fixedLength(2), NVEmvTag::kBinary},                               // 81
    {0x9F41, "交易序列计数器", anyLength(), NVEmvTag::kBinary},                              // 82
    {0x91, "发卡行认证数据", anyLength(), NVEmvTag::kBinary},                                // 83
    {0x71, "发卡行脚本1", anyLength(), NVEmvTag::kBinary},                                   // 84
    {0x72, "发卡行脚本2", anyLength(), NVEmvTag::kBinary},                                   // 85
    {0xDF31, "脚本执行结果", anyLength(), NVEmvTag::kBinary},                                // 86
    {0x9F63, "卡产品标识信息", fixedLength(16), NVEmvTag::kBinary},                          // 87
    {0x8A, "授权响应码", fixedLength(2), NVEmvTag::kText},                                   // 88
    {0xDF32, "芯片序列号", lengthRange(8, 32), NVEmvTag::kBinary},                           // 89
    {0xDF33, "过程密钥数据", lengthRange(8, 32), NVEmvTag::kBinary},                         // 90
    {0xDF34, "终端读取数据时间", fixedLength(7), NVEmvTag::kCompressedNumeric},              // 91
    {0xDF36, "联机pin输入", fixedLength(8), NVEmvTag::kBinary},                              // 92
    {0xDF78, "55域加密data信息", lengthRange(0, 1024), NVEmvTag::kBinary},                   // 93
};

}  // namespace

// Turns each row into an NVEmvTag in table order, then indexes the entries by their stored tag.
NVEmvTagDictionary::NVEmvTagDictionary() {
    // The vector is sized for every row up front, so the emplace_back calls below never
    // reallocate.
    entries_.reserve(std::size(kRows));
    for (const Row& r : kRows) {
        // The model picks the constructor overload by argument count: four arguments for a fixed
        // length, five for a range, three for any length. Any model other than fixed or range
        // falls through to any length.
        switch (r.length.model) {
            case NVEmvTag::kFixedLength:
                // The ValueType enum converts to int32, so this call matches the (tag, name,
                // fixLen, tagValueType) constructor, with min standing for the fixed length.
                entries_.emplace_back(r.tag, r.name, r.length.min, r.type);
                break;
            case NVEmvTag::kLengthRange:
                // min and max go to the inclusive-range constructor.
                entries_.emplace_back(r.tag, r.name, r.length.min, r.length.max, r.type);
                break;
            default:
                // The any-length constructor, where a row's bounds play no part.
                entries_.emplace_back(r.tag, r.name, r.type);
                break;
        }
    }
    // The map is filled only after the last emplace_back, so every pointer refers to an element's
    // final address. Later rows overwrite earlier ones with the same tag: DF01 sits in rows 9 and
    // 43, and the map keeps row 43. The same applies to 9F35 (rows 27 and 78) and 9F1E (rows 39
    // and 79).
    for (const NVEmvTag& e : entries_) tagMap_[e.tag()] = &e;
}

// A function-local static, so the dictionary is built on the first call, exactly once even when
// several threads make that first call together, and lives until program exit.
const NVEmvTagDictionary& NVEmvTagDictionary::shared() {
    static const NVEmvTagDictionary dictionary;
    return dictionary;
}

// The key must be the tag in the form the entry stored. A tag that is not in the map gives
// nullptr.
const NVEmvTag* NVEmvTagDictionary::find(std::int32_t tag) const {
    auto it = tagMap_.find(tag);
    return it == tagMap_.end() ? nullptr : it->second;
}

std::size_t NVEmvTagDictionary::rowOf(std::int32_t tag) const {
    const NVEmvTag* e = find(tag);
    // The row number is the pointer's offset from the start of the vector plus one. For 9F06, the
    // first row, the offset is 0 and the result is 1. For DF01 find returns index 42, so the
    // result is 43.
    return e == nullptr ? 0 : static_cast<std::size_t>(e - entries_.data()) + 1;
}

}  // namespace mx
