// What a web page says, read with libxml2's HTML parser: its title, its visible text in blocks
// (headings marked) and the addresses of its frames. The parser never touches the network and
// loads no external entities; scripts and styles are not text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HtmlBlock {
    std::string text;  // whitespace collapsed
    int heading = 0;   // 1-6 for h1-h6, 0 for other text
    bool operator==(const HtmlBlock&) const = default;
};

struct HtmlDocument {
    // Pages nest no deeper than this for the walk; deeper content is left out.
    static constexpr int kMaxDepth = 256;

    std::string title;
    std::vector<HtmlBlock> blocks;
    std::vector<std::string> frames;  // absolute addresses of frame and iframe sources

    // Reads `bytes` as HTML (UTF-8 unless the page or `charset` says otherwise); relative frame
    // addresses are resolved against `baseUrl`. Nothing when the bytes hold no document.
    static std::optional<HtmlDocument> parse(std::string_view bytes, const std::string& baseUrl,
                                             const std::string& charset = "");
};

}  // namespace platform
