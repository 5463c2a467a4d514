/*
 * Turns a package's bound members into BER-TLV bytes and back, using the shared tag dictionary for
 * each tag's value form (binary, cn, n, text) and length rule. pack() gathers member names,
 * packValue() converts each value by its tag's form, and checkLength() enforces the length rule;
 * the entries go into an NVSimpleTLVPackage whose pack() gives the bytes. unpack() parses with the
 * same list type and converts each entry back according to the tag's form and the member's kind.
 * Every failure is pushed as text onto the shared error stack; the pack paths also return it,
 * while unpack only reports and skips.
 */
#include "sdk/mx/emv/NVSimpleEmvPackager.h"

#include <algorithm>
#include <string>

#include "platform/text/Encoding.h"
#include "platform/text/LeadingNumber.h"
#include "sdk/mx/emv/NVEmvTagDictionary.h"
#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// Both the code of every returned error and the number written into every pushed text.
constexpr int kCode = NVSimpleEmvPackager::kPackErrorCode;
const std::string kCodeText = std::to_string(kCode);

// A failure is recorded here as plain text, whether or not an error object is also returned.
void push(const std::string& reason) { NVExceptionErrorStack::sharedInstance().pushReason(reason); }

// Pushes `pushed` and gives the error whose reason is `reason`.
ErrorPtr fail(const std::string& pushed, const std::string& reason) {
    push(pushed);
    return NVDeviceRTError::errorWithCode(kCode, reason);
}

// Hexadecimal text of a tag, used only inside report texts.
std::string tagText(std::int32_t tag) { return NVISOUtils::integerToHexString(static_cast<std::uint32_t>(tag)); }

// One-letter code of a member's kind in unpack's report texts; Bytes and Text share "@", and a
// kind outside the switch gives "?".
const char* kindCode(EmvKind kind) {
    switch (kind) {
        case EmvKind::Integer:
            return "i";
        case EmvKind::Byte:
            return "C";
        case EmvKind::Bytes:
        case EmvKind::Text:
            return "@";
    }
    return "?";
}

// Names a value's alternative by its index in the variant for the "not support type" text; index
// 0, and any index past 3, give "(null)".
const char* valueClassName(const EmvValue& v) {
    switch (v.index()) {
        case 1:
            return "NSNumber";
        case 2:
            return "NSData";
        case 3:
            return "NSString";
        default:
            return "(null)";
    }
}

// Drops spaces, tabs, CR and LF at both ends; text that is empty or only whitespace becomes empty.
std::string trimmed(std::string_view text) {
    const auto* ws = " \t\r\n";
    auto first = text.find_first_not_of(ws);
    if (first == std::string_view::npos) return "";
    auto last = text.find_last_not_of(ws);
    return std::string(text.substr(first, last - first + 1));
}

// The text form of a value: a text as it is, a number as its decimal digits.
std::string textForm(const EmvValue& v) {
    // From packValue only a number or a text reaches here; any other alternative gives empty text.
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return "";
}

// The byte count a numeric form takes: the fixed length, else one byte per two characters.
std::size_t numericWidth(const NVEmvTag& tag, std::size_t characters) {
    // A negative fixed length counts as zero. Without a fixed length the width always fits the
    // text (5 characters take 3 bytes), so the packers' too-long check can only trip on fixed
    // lengths.
    if (tag.isModelFixedLen()) return static_cast<std::size_t>(std::max(tag.fixedLen(), 0));
    return (characters + 1) / 2;
}

// b: one byte, the low eight bits of the number the text form starts with (5 → 05, 300 → 2C).
Bytes packBin(const EmvValue& v) {
    // Text without a leading integer packs as 00; the mask keeps one byte, so 256 also gives 00.
    long long n = platform::text::leadingInteger(textForm(v)).value_or(0);
    return Bytes{static_cast<std::uint8_t>(n & 0xFF)};
}

// cn: digits left-justified, padded with F on the right (EMV Book 3, 4.3); too long → empty.
Bytes packCn(const EmvValue& v, const NVEmvTag& tag) {
    // Example with a fixed length of 6: "4761739001" becomes "4761739001FF", which is 47 61 73 90
    // 01 FF. With 13 digits the text exceeds 12 characters and gives empty bytes, which
    // checkLength then rejects.
    std::string text = trimmed(textForm(v));
    const std::size_t n = numericWidth(tag, text.size());
    if (text.size() > 2 * n) return {};
    text.append(2 * n - text.size(), 'F');
    // A text that hexStr2Data cannot read gives empty bytes, which are left for checkLength to
    // judge.
    return NVISOUtils::hexStr2Data(text).value_or(Bytes{});
}

// n: digits right-justified, padded with 0 on the left (EMV Book 3, 4.3); too long → empty.
Bytes packNum(const EmvValue& v, const NVEmvTag& tag) {
    // Example with a fixed length of 6: "100" becomes "000000000100", which is 00 00 00 00 01 00.
    // Without a fixed length it becomes "0100", which is 01 00.
    std::string text = trimmed(textForm(v));
    const std::size_t n = numericWidth(tag, text.size());
    if (text.size() > 2 * n) return {};
    text.insert(0, 2 * n - text.size(), '0');
    return NVISOUtils::hexStr2Data(text).value_or(Bytes{});
}

// The length rule of the tag, as the pushed text and the error's reason say it; none when the
// byte count keeps it.
ErrorPtr checkLength(const NVEmvTag& tag, std::size_t count) {
    // Example: for a tag with fixed length 2 and 3 bytes, this pushes the text and returns the
    // reason "-106, fixed len not match!expected:2,but is:3". A scope of [1,16] with 0 bytes fails
    // the second rule instead.
    const auto n = static_cast<std::int64_t>(count);
    if (tag.isModelFixedLen() && n != tag.fixedLen()) {
        const std::string rule =
            ", fixed len not match!expected:" + std::to_string(tag.fixedLen()) + ",but is:" + std::to_string(n);
        return fail("DeviceRTException:" + kCodeText + rule, kCodeText + rule);
    }
    // A tag with neither rule accepts any count, zero included.
    if (tag.isModelScopeLen() && (n < tag.minLen() || n > tag.maxLen())) {
        const std::string rule = ", scope len not match!expected:[" + std::to_string(tag.minLen()) + "," +
                                 std::to_string(tag.maxLen()) + "],but is:" + std::to_string(n);
        return fail("DeviceRTExceptiond:" + kCodeText + rule, kCodeText + rule);
    }
    return nullptr;
}

// The digits of a numeric value read back: cn without its trailing F, n without its leading 0
// (at least one character kept).
std::string cnDigits(ByteView value) {
    // Example: cn bytes 12 34 5F FF read as "12345"; bytes that are all F keep a single "F".
    std::string hex = NVISOUtils::hexStringWithData(value);
    while (hex.size() > 1 && hex.back() == 'F') hex.pop_back();
    return hex;
}

// Example: n bytes 00 00 01 00 read as "100"; bytes that are all zero read as "0", and no bytes
// give empty text.
std::string nDigits(ByteView value) {
    std::string hex = NVISOUtils::hexStringWithData(value);
    std::size_t zeros = 0;
    while (zeros + 1 < hex.size() && hex[zeros] == '0') ++zeros;
    return hex.substr(zeros);
}

}  // namespace

// Built once, on first use; the language makes that initialisation run once even when several
// threads reach it together.
const NVSimpleEmvPackager& NVSimpleEmvPackager::sharedPackager() {
    static const NVSimpleEmvPackager packager;
    return packager;
}

// Each dictionary entry is copied out of its pointer, so changes to the returned map do not reach
// the dictionary.
std::map<std::int32_t, NVEmvTag> NVSimpleEmvPackager::supportTagMapping() const {
    std::map<std::int32_t, NVEmvTag> out;
    for (const auto& [tag, entry] : NVEmvTagDictionary::shared().tagMap()) out.emplace(tag, *entry);
    return out;
}

Result<std::optional<Bytes>> NVSimpleEmvPackager::packValue(const NVAbstractEmvPackage& package,
                                                            const EmvTagBinding& binding, const NVEmvTag& tag) const {
    const EmvValue value = binding.get(package);
    // The empty alternative means there is nothing to pack: no bytes, and no error.
    if (std::holds_alternative<std::monostate>(value)) return std::optional<Bytes>();

    Bytes bytes;
    // Raw bytes are taken as they are, whatever the tag's form; only the length rule below still
    // applies.
    if (const auto* raw = std::get_if<Bytes>(&value)) {
        bytes = *raw;
    } else {
        switch (tag.tagValueType()) {
            case NVEmvTag::kBinary:
                bytes = packBin(value);
                break;
            case NVEmvTag::kCompressedNumeric:
                bytes = packCn(value, tag);
                break;
            case NVEmvTag::kNumeric:
                bytes = packNum(value, tag);
                break;
            // The text form accepts only a string value, encoded as GB18030; a non-string value or
            // a failed encoding is reported with the same "not support type" text.
            case NVEmvTag::kText: {
                const auto* text = std::get_if<std::string>(&value);
                if (text == nullptr) {
                    const std::string rule = "not support type![" + tagText(tag.tag()) + "]" + valueClassName(value);
                    return fail("DeviceRTExceptiond:" + kCodeText + ", " + rule, kCodeText + "," + rule);
                }
                auto encoded = platform::text::encode(*text, platform::text::Encoding::gb18030);
                if (!encoded) {
                    const std::string rule = "not support type![" + tagText(tag.tag()) + "]" + valueClassName(value);
                    return fail("DeviceRTExceptiond:" + kCodeText + ", " + rule, kCodeText + "," + rule);
                }
                bytes = std::move(*encoded);
                break;
            }
            // Any other value form in the dictionary fails the whole pack.
            default: {
                const std::string rule = ", not support emv tag type!" + std::to_string(tag.tagValueType());
                return fail("DeviceRTExceptiond:" + kCodeText + rule, kCodeText + rule);
            }
        }
    }
    // Every converted value must pass the length rule, so a numeric packer's empty result fails
    // here when the tag has a fixed or scope length.
    if (ErrorPtr e = checkLength(tag, bytes.size())) return e;
    return std::optional<Bytes>(std::move(bytes));
}

Result<Bytes> NVSimpleEmvPackager::pack(const NVAbstractEmvPackage& package) const {
    std::vector<std::string> names;
    // When packingOrder() is empty, the members go in tagBindings() order. A name in the order
    // that is not bound is only reported, and the rest are still packed.
    if (auto order = package.packingOrder(); !order.empty()) {
        for (std::string_view name : order) names.emplace_back(name);
    } else {
        for (const EmvTagBinding& b : package.tagBindings()) names.emplace_back(b.property);
    }
    auto bound = pack(package, names);
    // On a member error no bytes are returned and the extra entries are not packed.
    if (!bound) return bound;
    Bytes out = std::move(bound).value();
    // Extra entries are appended after the bound members without any check against the
    // dictionary's rules.
    Bytes extra = package.externalPackage().pack();
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

Result<Bytes> NVSimpleEmvPackager::pack(const NVAbstractEmvPackage& package,
                                        const std::vector<std::string>& fields) const {
    const auto& dictionary = NVEmvTagDictionary::shared();
    NVSimpleTLVPackage list;
    for (const std::string& name : fields) {
        // A name that is not bound is pushed together with the class name, and packing continues,
        // so the result can lack that member without failing.
        const EmvTagBinding* binding = package.bindingNamed(name);
        if (binding == nullptr) {
            push("DeviceRTExceptiond:" + kCodeText + ", get field value failed,when pack up " + package.className() +
                 "!" + name);
            continue;
        }
        // The binding's tag is normalised before the lookup, so a binding written as 0xFF9F02
        // finds 9F02.
        const NVEmvTag* tag = dictionary.find(NVTLVPackageUtils::transferBERTLVTag(binding->tag));
        if (tag == nullptr) continue;  // a binding the dictionary cannot check is not packed
        auto value = packValue(package, *binding, *tag);
        // The first failing member ends the loop, and the entries already collected are discarded.
        if (!value) return value.error();
        // A member with nothing to pack adds no entry at all, rather than an empty one.
        if (value.value()) list.appendWithTag(tag->tag(), *value.value());
    }
    return list.pack();
}

NVAbstractEmvPackage& NVSimpleEmvPackager::unpack(ByteView bytes, NVAbstractEmvPackage& content) const {
    // A package without bindings is returned untouched: the bytes are not parsed and no extra
    // entries are recorded.
    if (content.tagBindings().empty()) return content;
    const auto& dictionary = NVEmvTagDictionary::shared();

    NVSimpleTLVPackage list;
    (void)list.unpackWithBuff(bytes);  // reported on the error stack; the entries before it are read

    for (const NVSimpleTLVMsg& msg : list.elements()) {
        const EmvTagBinding* binding = nullptr;
        // The loop does not stop at a match, so when two bindings share a tag the later one is
        // used.
        for (const EmvTagBinding& b : content.tagBindings()) {
            if (NVTLVPackageUtils::transferBERTLVTag(b.tag) == msg.tag()) binding = &b;
        }
        const NVEmvTag* tag = dictionary.find(msg.tag());
        // Entries with no binding or no dictionary entry are dropped without a report and are not
        // kept as extra entries either.
        if (binding == nullptr || tag == nullptr) continue;
        // Each occurrence of a bound tag is recorded as an extra entry, duplicates included.
        content.setExternalWithTag(msg.tag(), msg.value());

        // The member is always set from the first entry with this tag, so a later duplicate only
        // sets that same value again.
        const NVSimpleTLVMsg* firstMsg = list.first(msg.tag());
        const Bytes value = firstMsg->value().value_or(Bytes{});
        // A length violation has already been pushed by checkLength; the member keeps its previous
        // value.
        if (checkLength(*tag, value.size())) continue;

        // A Bytes member takes the raw value, whatever the tag's form.
        if (binding->kind == EmvKind::Bytes) {
            binding->set(content, value);
            continue;
        }
        const std::string field =
            std::string("[") + tagText(tag->tag()) + "]" + binding->property + "(" + kindCode(binding->kind) + ")";
        // Integer and Byte are the number kinds; the member's kind decides which of the reads
        // below apply.
        const bool number = binding->kind == EmvKind::Integer || binding->kind == EmvKind::Byte;
        switch (tag->tagValueType()) {
            case NVEmvTag::kBinary:
                // A number member takes the value big-endian (8-bit members their first byte);
                // values of more than four bytes do not fit.
                if (!number || value.size() > 4) {
                    push("DeviceRTExceptiond:" + kCodeText + ", bin not support field type!" + field);
                } else if (binding->kind == EmvKind::Byte) {
                    // An empty value gives a Byte member 0.
                    binding->set(content, std::int64_t{value.empty() ? 0 : value.front()});
                } else {
                    // Example: 01 02 reads as 258, and FF FF FF FF reads as -1 after the cast to
                    // 32 bits.
                    std::uint32_t n = 0;
                    for (std::uint8_t b : value) n = n << 8 | b;
                    binding->set(content, std::int64_t{static_cast<std::int32_t>(n)});
                }
                break;
            case NVEmvTag::kCompressedNumeric:
            case NVEmvTag::kNumeric: {
                const bool cn = tag->tagValueType() == NVEmvTag::kCompressedNumeric;
                std::string digits = cn ? cnDigits(value) : nDigits(value);
                if (binding->kind == EmvKind::Text) {
                    binding->set(content, std::move(digits));
                } else if (binding->kind == EmvKind::Integer) {
                    // When leadingInteger finds no number the member gets 0; a larger number keeps
                    // only its low 32 bits after the cast.
                    long long n = platform::text::leadingInteger(digits).value_or(0);
                    binding->set(content, std::int64_t{static_cast<std::int32_t>(n)});
                } else {
                    // A Byte member cannot take a cn or n value: the case is reported and the
                    // member is left as it was.
                    push("DeviceRTExceptiond:" + kCodeText + (cn ? ", cn" : ", num") + " not support field type!" +
                         field);
                }
                break;
            }
            case NVEmvTag::kText:
                if (binding->kind == EmvKind::Text) {
                    // Bytes that GB18030 cannot decode leave the member unchanged, with no report.
                    if (auto text = platform::text::decode(value, platform::text::Encoding::gb18030)) {
                        binding->set(content, std::move(*text));
                    }
                } else {
                    push("DeviceRTExceptiond:" + kCodeText + ", text not support field type!" + field);
                }
                break;
            // A value form outside these four is reported, and the member is left alone.
            default:
                push("DeviceRTExceptiond:" + kCodeText + ", not support emv tag type!" +
                     std::to_string(tag->tagValueType()));
                break;
        }
    }
    return content;
}

}  // namespace mx
