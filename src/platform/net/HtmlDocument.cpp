/*
 * Parses HTML bytes with libxml2 in recovering mode and walks the tree once, depth first, to
 * collect a title, blocks of visible text and resolved frame addresses. The Walker gathers the
 * text of successive text nodes into one pending string. Each block element, each br and the end
 * of the walk flush that string into a block, trimmed, and drop it when it is empty. Heads are
 * skipped except for their title, and the first non-empty title wins. Frames contribute only their
 * src, resolved against the base URL; their content is not walked.
 */
#include "platform/net/HtmlDocument.h"

#include <cstring>
#include <memory>

#include <libxml/HTMLparser.h>
#include <libxml/uri.h>

namespace platform {

namespace {

bool isNamed(const xmlNode* n, const char* name) {
    return n->name && xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool isAnyOf(const xmlNode* n, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (isNamed(n, name)) return true;
    return false;
}

std::string attribute(const xmlNode* n, const char* name) {
    xmlChar* value = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

// xmlBuildURI returns null when it cannot combine the two addresses, and the address is then kept
// as written.
std::string resolve(const std::string& relative, const std::string& base) {
    xmlChar* uri =
        xmlBuildURI(reinterpret_cast<const xmlChar*>(relative.c_str()), reinterpret_cast<const xmlChar*>(base.c_str()));
    if (!uri) return relative;
    std::string out(reinterpret_cast<const char*>(uri));
    xmlFree(uri);
    return out;
}

// Appends `text` with runs of whitespace folded into one space.
void appendCollapsed(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        bool space = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f';
        if (space) {
            // A space is added only after some non-space text, so leading whitespace is dropped
            // and "a \n\t b" becomes "a b". A trailing space may remain, and flush trims it.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += *p;
        }
    }
}

struct Walker {
    HtmlDocument& doc;
    const std::string& base;
    std::string pending;
    int pendingHeading = 0;

    void flush() {
        while (!pending.empty() && pending.back() == ' ') pending.pop_back();
        std::size_t start = pending.find_first_not_of(' ');
        if (start != std::string::npos) doc.blocks.push_back({pending.substr(start), pendingHeading});
        pending.clear();
        pendingHeading = 0;
    }

    void walk(const xmlNode* node, int depth) {
        // Content deeper than kMaxDepth levels is dropped, which also bounds the recursion.
        if (depth > HtmlDocument::kMaxDepth) return;
        for (const xmlNode* n = node; n; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                if (n->content) appendCollapsed(pending, reinterpret_cast<const char*>(n->content));
                continue;
            }
            if (n->type != XML_ELEMENT_NODE) continue;
            if (isAnyOf(n, {"script", "style", "noscript", "template", "head"})) {
                if (isNamed(n, "head")) findTitle(n->children, depth + 1);
                continue;
            }
            if (isNamed(n, "title")) {
                readTitle(n);
                continue;
            }
            if (isAnyOf(n, {"frame", "iframe"})) {
                std::string src = attribute(n, "src");
                if (!src.empty()) doc.frames.push_back(resolve(src, base));
                continue;
            }
            if (isNamed(n, "br")) {
                flush();
                continue;
            }
            int heading = 0;
            // Matches exactly h1 to h6 in either case: name[2] must end the string, so h7 and h10
            // are not headings.
            if (n->name && (n->name[0] == 'h' || n->name[0] == 'H') && n->name[1] >= '1' && n->name[1] <= '6' &&
                n->name[2] == 0) {
                heading = n->name[1] - '0';
            }
            bool block =
                heading || isAnyOf(n, {"p",     "div",  "li",  "tr",   "section", "article", "header",     "footer",
                                       "table", "ul",   "ol",  "dl",   "dt",      "dd",      "blockquote", "pre",
                                       "body",  "form", "nav", "main", "aside",   "figure",  "hr"});
            // Flushing before the children closes off any text that came before the block, and
            // flushing after them gives the block's own text an entry of its own.
            if (block) flush();
            walk(n->children, depth + 1);
            if (block) {
                // The heading level is set only just before the closing flush, so it marks the
                // text still pending at the element's end. Text flushed earlier by a block nested
                // inside the heading keeps level 0.
                pendingHeading = heading;
                flush();
            }
        }
    }

    void readTitle(const xmlNode* n) {
        if (!doc.title.empty()) return;
        xmlChar* text = xmlNodeGetContent(n);
        if (!text) return;
        std::string t;
        appendCollapsed(t, reinterpret_cast<const char*>(text));
        xmlFree(text);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        // When the title is all spaces, find_first_not_of returns npos, and min turns that into an
        // empty substring.
        doc.title = t.substr(std::min(t.size(), t.find_first_not_of(' ')));
    }

    void findTitle(const xmlNode* node, int depth) {
        if (depth > HtmlDocument::kMaxDepth) return;
        for (const xmlNode* n = node; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (isNamed(n, "title")) {
                readTitle(n);
            } else {
                findTitle(n->children, depth + 1);
            }
        }
    }
};

}  // namespace

std::optional<HtmlDocument> HtmlDocument::parse(std::string_view bytes, const std::string& baseUrl,
                                                const std::string& charset) {
    if (bytes.empty()) return std::nullopt;
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), baseUrl.c_str(),
                       charset.empty() ? nullptr : charset.c_str(), options),
        xmlFreeDoc);
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return std::nullopt;
    HtmlDocument out;
    Walker walker{out, baseUrl, {}, 0};
    walker.walk(root, 0);
    walker.flush();
    return out;
}

}  // namespace platform
