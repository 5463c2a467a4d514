// Text conversions fed by outside bytes (reader answers, server fields): no crash, and what
// one direction accepts the other gives back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/DateFormat.h"
#include "platform/text/Decimal.h"
#include "platform/text/Encoding.h"
#include "platform/text/Hex.h"
#include "platform/text/Pinyin.h"

using namespace platform;
using namespace platform::text;

namespace {

// Aborting turns a broken property into a crash that the fuzz driver stops on and reports.
void check(bool condition) {
    if (!condition) std::abort();
}

// Lowercases ASCII letters only, so hex text compares the same whatever the case of its digits,
// e.g. "0A" and "0a".
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteView bytes(data, size);
    std::string_view text(reinterpret_cast<const char*>(data), size);

    for (Encoding e : {Encoding::utf8, Encoding::gb18030, Encoding::isoLatin1, Encoding::ascii}) {
        auto decoded = decode(bytes, e);
        if (!decoded) continue;
        check(isValidUtf8(*decoded));
        auto encoded = encode(*decoded, e);
        check(encoded.has_value());
        // Other encodings must give back the exact input bytes; gb18030 need only decode again to
        // the same text.
        if (e != Encoding::gb18030)
            check(*encoded == Bytes(bytes.begin(), bytes.end()));
        else
            check(decode(*encoded, e) == decoded);
    }
    // A code point count exists exactly when the text is valid UTF-8.
    check(isValidUtf8(text) == codePointCount(text).has_value());

    if (auto parsed = fromHex(text)) check(lower(toHex(*parsed)) == lower(std::string(text)));

    // Any text that parses to a number must survive printing and reparsing, and printing with 2
    // places must equal rounding to 2.
    Decimal d = Decimal::parse(text);
    if (!d.isNaN()) {
        check(Decimal::parse(d.toString()) == d);
        check(Decimal::parse(d.toString(2)) == d.rounded(2));
    }

    check(pinyinInitials(text).size() <= size);
    // Date parsing is only checked for not crashing, and only on inputs up to 32 bytes.
    if (size <= 32) (void)parseDate(text, "yyyyMMddHHmmss");
    return 0;
}
