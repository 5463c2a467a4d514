/*
 * Translates between XML property lists and ordered JSON with libxml2. Parsing reads the whole
 * document, requires a plist root holding exactly one element, and hands that element to value(),
 * which recurses through dict and array. Writing builds a tree with element() and serialises it
 * with indentation. Both recursions start at depth 1 and check kMaxDepth, but they react
 * differently: a too-deep input fails the whole parse, while a too-deep value is written as an
 * empty string.
 */
#include "platform/store/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace platform::store {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxDepth = 64;

bool named(const xmlNode* node, const char* name) {
    return std::string_view(reinterpret_cast<const char*>(node->name)) == name;
}

// Joins text and CDATA children only, so comments and child elements inside a value are ignored.
std::string text(const xmlNode* node) {
    std::string out;
    for (const xmlNode* c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            out += reinterpret_cast<const char*>(c->content);
    return out;
}

const xmlNode* firstElement(const xmlNode* node) {
    for (; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE) return node;
    return nullptr;
}

std::optional<Json> value(const xmlNode* node, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    if (named(node, "dict")) {
        Json object = Json::object();
        // Walks key/value pairs. firstElement skips whitespace text and comments between them, and
        // a later duplicate key overwrites the earlier one.
        for (const xmlNode* key = firstElement(node->children); key; key = firstElement(key->next)) {
            const xmlNode* item = firstElement(key->next);
            // A non-key element where a key belongs, or a key with no value after it, fails the
            // whole dict.
            if (!named(key, "key") || !item) return std::nullopt;
            auto v = value(item, depth + 1);
            if (!v) return std::nullopt;
            object[text(key)] = std::move(*v);
            // Moves past the value, so the loop's next step lands on the following key.
            key = item;
        }
        return object;
    }
    if (named(node, "array")) {
        Json array = Json::array();
        for (const xmlNode* item = firstElement(node->children); item; item = firstElement(item->next)) {
            auto v = value(item, depth + 1);
            if (!v) return std::nullopt;
            array.push_back(std::move(*v));
        }
        return array;
    }
    // Dates and data are kept as their raw text and are not converted.
    if (named(node, "string") || named(node, "date") || named(node, "data")) return Json(text(node));
    if (named(node, "true")) return Json(true);
    if (named(node, "false")) return Json(false);
    if (named(node, "integer")) {
        const std::string t = text(node);
        char* end = nullptr;
        const long long n = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be a number: " 42" passes because strtoll skips leading space, but
        // "42 " and "4x" fail.
        if (t.empty() || *end != '\0') return std::nullopt;
        return Json(n);
    }
    if (named(node, "real")) {
        const std::string t = text(node);
        char* end = nullptr;
        const double d = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != '\0') return std::nullopt;
        return Json(d);
    }
    return std::nullopt;
}

xmlNode* element(const Json& v, int depth) {
    auto node = [](const char* name) { return xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name)); };
    auto withText = [&](const char* name, const std::string& content) {
        xmlNode* n = node(name);
        xmlAddChild(n, xmlNewText(reinterpret_cast<const xmlChar*>(content.c_str())));
        return n;
    };
    if (depth > kMaxDepth) return withText("string", "");
    if (v.is_object()) {
        xmlNode* dict = node("dict");
        for (const auto& [key, item] : v.items()) {
            xmlAddChild(dict, withText("key", key));
            xmlAddChild(dict, element(item, depth + 1));
        }
        return dict;
    }
    if (v.is_array()) {
        xmlNode* array = node("array");
        for (const auto& item : v) xmlAddChild(array, element(item, depth + 1));
        return array;
    }
    if (v.is_boolean()) return node(v.get<bool>() ? "true" : "false");
    // Integers are tested before other numbers, so 3 becomes integer and 3.5 becomes real; dump()
    // writes the JSON number text.
    if (v.is_number_integer()) return withText("integer", v.dump());
    if (v.is_number()) return withText("real", v.dump());
    if (v.is_string()) return withText("string", v.get<std::string>());
    // Null, and any other remaining type, is written as an empty string.
    return withText("string", "");
}

}  // namespace

std::string propertyListText(const Json& root) {
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")), &xmlFreeDoc);
    xmlNode* plist = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("plist"));
    xmlNewProp(plist, reinterpret_cast<const xmlChar*>("version"), reinterpret_cast<const xmlChar*>("1.0"));
    xmlDocSetRootElement(doc.get(), plist);
    xmlAddChild(plist, element(root, 1));
    xmlChar* text = nullptr;
    int size = 0;
    // Format flag 1 asks libxml2 to indent; size gives the byte count of the buffer it allocates,
    // which is freed below.
    xmlDocDumpFormatMemoryEnc(doc.get(), &text, &size, "UTF-8", 1);
    std::string out = text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : "";
    xmlFree(text);
    return out;
}

std::optional<Json> parsePropertyList(std::string_view xml) {
    // libxml2 is initialised once per process, because the static's initialiser runs only on the
    // first call.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    // The parse makes no network fetches, and libxml2's error and warning output is suppressed;
    // any failure leaves doc null.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "plist.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !named(root, "plist")) return std::nullopt;
    const xmlNode* top = firstElement(root->children);
    // Exactly one element must sit under plist; no element, or a second one, is refused.
    if (!top || firstElement(top->next)) return std::nullopt;
    return value(top, 1);
}

std::optional<Json> readPropertyList(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parsePropertyList(xml);
}

}  // namespace platform::store
