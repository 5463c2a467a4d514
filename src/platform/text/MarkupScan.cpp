#include "platform/text/MarkupScan.h"

#include <algorithm>

namespace platform::text {
namespace {

// Position just past `terminator` at or after `from`; npos when it does not occur.
std::size_t past(std::string_view xml, std::size_t from, std::string_view terminator) {
    std::size_t at = xml.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

}  // namespace

MarkupScan scanMarkup(std::string_view xml) {
    MarkupScan scan;
    std::size_t i = xml.find('<');
    while (i != std::string_view::npos && i < xml.size()) {
        std::string_view rest = xml.substr(i);
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        if (kind == '!' || kind == '?' || kind == '/') {
            if (rest.starts_with("<!--")) {
                i = past(xml, i + 4, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                i = past(xml, i + 9, "]]>");
            } else if (kind == '?') {
                i = past(xml, i + 2, "?>");
            } else if (rest.starts_with("<!DOCTYPE")) {
                scan.documentType = true;
                i += 9;
            } else {
                i += 2;
            }
        } else {
            // A start tag: attributes are counted by their "=", quoted values skipped.
            std::size_t attributes = 0;
            std::size_t j = i + 1;
            while (j < xml.size()) {
                const char c = xml[j];
                if (c == '>' || c == '<') break;
                if (c == '"' || c == '\'') {
                    j = xml.find(c, j + 1);
                    if (j == std::string_view::npos) j = xml.size();
                } else if (c == '=') {
                    ++attributes;
                }
                ++j;
            }
            j = std::min(j, xml.size());
            scan.mostAttributes = std::max(scan.mostAttributes, attributes);
            i = j;
        }
        if (i != std::string_view::npos) i = xml.find('<', i);
    }
    return scan;
}

}  // namespace platform::text
