// Readings come from ICU's Han-Latin transliterator, one character at a time. Characters with
// more than one reading get ICU's first one, which is often not the one a place or bank name
// uses (ICU reads 长沙 "zhang sha", 厦门 "sha men", 重 alone "zhong"); a table of such names
// gives their initials as a whole, and wins wherever one of them stands in the text. The
// characters keep ICU's reading everywhere else (长 in 市长 is "zhang").
#include "platform/text/Pinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform::text {

namespace {

// Names whose initials differ from the characters' first readings: places, and the words
// bank and branch names end in (行 is "hang" there, "xing" for ICU).
struct NameOverride {
    std::string_view name;
    std::string_view initials;
};
constexpr NameOverride kNameOverrides[] = {
    {"长沙", "cs"},    {"长春", "cc"}, {"长治", "cz"}, {"厦门", "xm"}, {"重庆", "cq"}, {"成都", "cd"},
    {"都江堰", "djy"}, {"西藏", "xz"}, {"蚌埠", "bb"}, {"六安", "la"}, {"乐清", "yq"}, {"单县", "sx"},
    {"番禺", "py"},    {"银行", "yh"}, {"分行", "fh"}, {"支行", "zh"}, {"总行", "zh"},
};

// The override that starts at `at`, if any (the longest when several do).
const NameOverride* overrideAt(std::string_view text) {
    const NameOverride* best = nullptr;
    for (const auto& o : kNameOverrides)
        if (text.starts_with(o.name) && (!best || o.name.size() > best->name.size())) best = &o;
    return best;
}

struct Reader {
    std::mutex mutex;
    std::unique_ptr<icu::Transliterator> transliterator;
    std::map<UChar32, char> cache;  // 0 = no reading
};

Reader& reader() {
    static Reader* r = [] {
        auto* created = new Reader;
        UErrorCode status = U_ZERO_ERROR;
        created->transliterator.reset(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) created->transliterator.reset();
        return created;
    }();
    return *r;
}

bool isChinese(UChar32 c) { return c >= 0x4E00 && c <= 0x9FFF; }

char asciiInitial(UChar32 c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
    return 0;
}

char initialOf(UChar32 c) {
    if (char ascii = asciiInitial(c)) return ascii;
    if (c < 0x2E80) return 0;  // no CJK reading below the CJK blocks
    Reader& r = reader();
    std::lock_guard lock(r.mutex);
    auto found = r.cache.find(c);
    if (found != r.cache.end()) return found->second;
    char initial = 0;
    if (r.transliterator) {
        icu::UnicodeString s(c);
        r.transliterator->transliterate(s);
        if (s.length() > 0 && s != icu::UnicodeString(c)) initial = asciiInitial(s.char32At(0));
    }
    r.cache[c] = initial;
    return initial;
}

}  // namespace

std::string pinyinInitials(std::string_view utf8) {
    std::string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        if (const NameOverride* o = overrideAt(utf8.substr(static_cast<std::size_t>(i)))) {
            out.append(o->initials);
            i += static_cast<int32_t>(o->name.size());
            continue;
        }
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) break;
        char initial = initialOf(c);
        if (!initial) break;
        out.push_back(initial);
    }
    return out;
}

bool containsChinese(std::string_view utf8) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    int32_t length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && isChinese(c)) return true;
    }
    return false;
}

}  // namespace platform::text
