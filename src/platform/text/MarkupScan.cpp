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
        if (rest.starts_with("<!--")) {
            i = past(xml, i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = past(xml, i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = past(xml, i + 2, "?>");
        } else if (rest.starts_with("<!DOCTYPE")) {
            scan.documentType = true;
            i += 9;
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            i += 2;
        } else {
            // A start tag: attributes are counted by their "=", quoted values skipped.
            std::size_t attributes = 0;
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < xml.size(); ++j) {
                char c = xml[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++attributes;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            scan.mostAttributes = std::max(scan.mostAttributes, attributes);
            i = j;
        }
        if (i != std::string_view::npos) i = xml.find('<', i);
    }
    return scan;
}

}  // namespace platform::text
