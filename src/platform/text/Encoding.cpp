// ICU converters with the "stop" callbacks, so any invalid or unmappable sequence fails the
// whole conversion.
#include "platform/text/Encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform::text {

namespace {

const char* converterName(Encoding e) {
    switch (e) {
        case Encoding::utf8:
            return "UTF-8";
        case Encoding::gb18030:
            return "GB18030";
        case Encoding::isoLatin1:
            return "ISO-8859-1";
        case Encoding::ascii:
            return "US-ASCII";
    }
    // Reached only for a value outside the enum, which then converts as US-ASCII.
    return "US-ASCII";
}

// Lets Converter close the ICU converter on every return path.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Returns null when the converter cannot be opened or its callbacks cannot be set, and each caller
// then gives nothing.
Converter openStrict(Encoding e) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(converterName(e), &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    return c;
}

}  // namespace

// UTF-8 → UTF-16, strictly.
std::optional<std::u16string> toUtf16(std::string_view utf8) {
    // The cap keeps every length within ICU's int32_t lengths.
    if (utf8.size() > INT32_MAX / 2) return std::nullopt;
    std::u16string out(utf8.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(), static_cast<int32_t>(utf8.size()),
                  &status);
    // Ill-formed UTF-8 fails here, so the result is nothing rather than a partly converted text.
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::optional<std::string> toUtf8(std::u16string_view utf16) {
    // One UTF-16 unit gives at most three UTF-8 bytes, and a surrogate pair gives four bytes from
    // two units, so three bytes per unit always suffice.
    std::string out(utf16.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(), static_cast<int32_t>(utf16.size()),
                &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool isValidUtf8(std::string_view text) {
    if (text.size() > INT32_MAX / 2) return false;
    // Replies are mostly ASCII: runs of it are passed eight bytes at a time, and only the other
    // sequences are decoded, with ICU's well-formedness rules.
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto n = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < n) {
        uint64_t word = 0;
        // Eight bytes with no high bit set are all ASCII and are skipped together. The first word
        // with one falls through to the byte-wise path, which also handles a tail of fewer than
        // eight bytes.
        while (n - i >= 8) {
            std::memcpy(&word, s + i, sizeof word);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i == n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        // U8_NEXT advances i past one sequence and sets c negative for an ill-formed one, such as
        // a lone continuation byte or a sequence cut short at the end.
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::size_t> codePointCount(std::string_view utf8) {
    // Counting goes through a UTF-16 copy: a four-byte UTF-8 sequence is two UTF-16 units but one
    // code point, so this gives 1 where utf16Length gives 2.
    auto u = toUtf16(utf8);
    if (!u) return std::nullopt;
    return static_cast<std::size_t>(u_countChar32(u->data(), static_cast<int32_t>(u->size())));
}

std::optional<std::size_t> utf16Length(std::string_view utf8) {
    auto u = toUtf16(utf8);
    if (!u) return std::nullopt;
    return u->size();
}

std::optional<std::string> decode(ByteView bytes, Encoding from) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // UTF-8 input is only validated and copied, without opening a converter.
    if (from == Encoding::utf8) {
        if (!isValidUtf8(raw)) return std::nullopt;
        return std::string(raw);
    }
    if (bytes.size() > INT32_MAX / 2) return std::nullopt;
    Converter c = openStrict(from);
    if (!c) return std::nullopt;
    // Every encoding here gives at most one UTF-16 unit per byte, plus room for a surrogate pair.
    std::u16string utf16(bytes.size() + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(c.get(), utf16.data(), static_cast<int32_t>(utf16.size()), raw.data(),
                                   static_cast<int32_t>(raw.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    utf16.resize(static_cast<std::size_t>(length));
    return toUtf8(utf16);
}

std::optional<Bytes> encode(std::string_view utf8, Encoding to) {
    if (to == Encoding::utf8) {
        if (!isValidUtf8(utf8)) return std::nullopt;
        return Bytes(utf8.begin(), utf8.end());
    }
    // Ill-formed UTF-8 fails here, before any converter is opened.
    auto utf16 = toUtf16(utf8);
    if (!utf16) return std::nullopt;
    Converter c = openStrict(to);
    if (!c) return std::nullopt;
    // GB18030 takes at most four bytes a code point, two UTF-16 units at least two bytes each.
    std::string out(utf16->size() * 4 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), utf16->data(),
                                     static_cast<int32_t>(utf16->size()), &status);
    // With the stop callback, a character the target cannot represent, such as any non-ASCII
    // character for US-ASCII, fails the whole encoding.
    if (U_FAILURE(status)) return std::nullopt;
    // length is the byte count ICU wrote; the rest of the buffer is dropped.
    return Bytes(out.begin(), out.begin() + length);
}

}  // namespace platform::text
