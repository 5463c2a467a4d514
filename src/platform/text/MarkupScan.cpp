/*
 * Counts the attributes of start tags and finds document type declarations in one forward pass
 * over raw XML, without parsing it. scanMarkup jumps from '<' to '<' with memchr. It skips
 * comments, CDATA sections and processing instructions whole, and walks start tags byte by byte
 * through the kTagStops table. plainMarkup is a cheaper test that sweeps the whole text for '='
 * and "<!" without telling tags from text.
 */
#include "platform/text/MarkupScan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::text {
namespace {

// Position just past `terminator` at or after `from`; npos when it does not occur.
std::size_t past(std::string_view xml, std::size_t from, std::string_view terminator) {
    std::size_t at = xml.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// The bytes a start tag's walk stops at; every other byte is passed over in a tight loop.
constexpr std::array<bool, 256> kTagStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'>', '<', '"', '\'', '='}) stops[c] = true;
    return stops;
}();

// The next '<' at or after `from`, or the text's end.
const char* nextOpen(const char* from, const char* end) {
    if (from >= end) return end;
    const void* at = std::memchr(from, '<', static_cast<std::size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
}

}  // namespace

MarkupScan scanMarkup(std::string_view xml) {
    MarkupScan scan;
    const char* const begin = xml.data();
    const char* const end = begin + xml.size();
    const char* p = nextOpen(begin, end);
    while (p < end) {
        // A '<' as the last byte has no kind and is handled as an empty start tag.
        const char kind = end - p > 1 ? p[1] : '\0';
        if (kind == '!' || kind == '?' || kind == '/') {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            const std::size_t i = static_cast<std::size_t>(p - begin);
            std::size_t next;
            if (rest.starts_with("<!--")) {
                // Each search begins past the opener, so the opener's own dashes or brackets
                // cannot count as its closer.
                next = past(xml, i + 4, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                next = past(xml, i + 9, "]]>");
            } else if (kind == '?') {
                next = past(xml, i + 2, "?>");
            } else if (rest.starts_with("<!DOCTYPE")) {
                scan.documentType = true;
                // Only the keyword is passed over, so the declarations inside the document type
                // are scanned next as ordinary "<!" markup.
                next = i + 9;
            } else {
                // End tags and other "<!" forms skip just their two opening bytes.
                next = i + 2;
            }
            if (next == std::string_view::npos) break;
            p = nextOpen(begin + next, end);
            continue;
        }
        // A start tag: attributes are counted by their "=", quoted values skipped.
        std::size_t attributes = 0;
        const char* q = p + 1;
        while (q < end) {
            while (q < end && !kTagStops[static_cast<unsigned char>(*q)]) ++q;
            if (q == end) break;
            const char c = *q;
            // A '<' inside a tag ends the tag there, and nextOpen then starts the next tag at that
            // same '<'.
            if (c == '>' || c == '<') break;
            if (c == '"' || c == '\'') {
                const void* close =
                    q + 1 < end ? std::memchr(q + 1, c, static_cast<std::size_t>(end - q - 1)) : nullptr;
                q = close ? static_cast<const char*>(close) : end;
            } else {
                // Example: <a x="1=2" y='3'> counts 2, since the '=' inside the quotes is skipped.
                ++attributes;
            }
            if (q < end) ++q;
        }
        scan.mostAttributes = std::max(scan.mostAttributes, attributes);
        p = q < end ? nextOpen(q, end) : end;
    }
    return scan;
}

bool plainMarkup(std::string_view xml, std::size_t attributes) {
    const char* const end = xml.data() + xml.size();
    std::size_t equals = 0;
    for (const char* p = xml.data(); p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (++equals > attributes) return false;
    }
    for (const char* p = xml.data(); p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '!', static_cast<std::size_t>(end - p)));
        if (!p) break;
        // The bound check keeps p[-1] inside the text when the text starts with '!'.
        if (p > xml.data() && p[-1] == '<') return false;
    }
    return true;
}

}  // namespace platform::text
