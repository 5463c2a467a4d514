// Readings come from ICU's Han-Latin transliterator, one character at a time, with a small
// table for characters whose usual reading in bank and place names differs from ICU's
// (银行 is "yin hang", 长沙 "chang sha", 厦门 "xia men", 成都 "cheng du", 西藏 "xi zang",
// 重庆 "chong qing"; alone, ICU reads 重 as "zhong").
#include "platform/text/Pinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform::text {

namespace {

constexpr std::pair<UChar32, char> kOverrides[] = {
    {U'行', 'h'}, {U'长', 'c'}, {U'厦', 'x'}, {U'都', 'd'}, {U'藏', 'z'}, {U'重', 'c'},
};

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
        for (auto [c, initial] : kOverrides) created->cache[c] = initial;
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
