#include "app/gateway/XML.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "app/gateway/Utils.h"
#include "platform/text/Encoding.h"

namespace app {
namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

void initLibxml() {
    static const bool once = [] {
        xmlInitParser();
        return true;
    }();
    (void)once;
}

// Text of `node` and all its descendants (text and CDATA only; entity references are not expanded).
std::string textContent(const xmlNode* node) {
    const xmlNode* only = node->children;
    if (!only) return {};
    if (!only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return only->content ? C(only->content) : "";
    std::string out;
    const xmlNode* cur = node->children;
    while (cur) {
        if ((cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) && cur->content) out += C(cur->content);
        if (cur->type == XML_ELEMENT_NODE && cur->children) {
            cur = cur->children;
            continue;
        }
        while (cur && !cur->next && cur != node) cur = cur->parent;
        if (!cur || cur == node) break;
        cur = cur->next;
    }
    return out;
}

// Deepest bracket nesting of a JSON text, strings skipped; stops counting past `limit`.
int jsonDepth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if (c == '}' || c == ']')
            --depth;
    }
    return deepest;
}

// The element's text parsed as a JSON object or array, or the text itself.
nlohmann::ordered_json textOrJson(std::string text) {
    constexpr int kMaxJsonDepth = 64;
    auto first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (text[first] == '{' || text[first] == '[') &&
        jsonDepth(text, kMaxJsonDepth) <= kMaxJsonDepth) {
        auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
        if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array())) return parsed;
    }
    return nlohmann::ordered_json(std::move(text));
}

constexpr int kListBuilt = -1;

bool readElement(const xmlNode* element, int depth, nlohmann::ordered_json& out, std::string& error) {
    if (depth > XML::kMaxListDepth) {
        error = "reply lists nested too deeply";
        return false;
    }
    out = nlohmann::ordered_json::object();
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        xmlChar* value = xmlNodeListGetString(element->doc, a->children, 1);
        out[C(a->name)] = value ? C(value) : "";
        xmlFree(value);
    }
    // Element names come from the parser's dictionary: equal names are equal pointers.
    std::unordered_map<const xmlChar*, int> counts;
    for (const xmlNode* c = element->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) ++counts[c->name];
    for (const xmlNode* c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        std::string_view name = C(c->name);
        int& count = counts[c->name];
        if (count == kListBuilt) continue;  // the array already holds every element of the name
        if (count < 2) {
            out[std::string(name)] = textOrJson(textContent(c));
            continue;
        }
        count = kListBuilt;
        auto list = nlohmann::ordered_json::array();
        for (const xmlNode* item = c; item; item = item->next) {
            if (item->type != XML_ELEMENT_NODE || item->name != c->name) continue;
            nlohmann::ordered_json entry;
            if (!readElement(item, depth + 1, entry, error)) return false;
            list.push_back(std::move(entry));
        }
        out[std::string(name)] = std::move(list);
    }
    return true;
}

}  // namespace

std::string XML::envelope(const RequestDict& dict, const EnvelopeFacts& facts) {
    initLibxml();
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("Rolvo"), nullptr);
    xmlDocSetRootElement(doc, root);
    auto attr = [&](const char* name, const std::string& value) { xmlNewProp(root, X(name), X(value.c_str())); };
    auto child = [&](const std::string& name, const std::string& value) {
        xmlNewTextChild(root, nullptr, X(name.c_str()), X(value.c_str()));
    };

    attr("appUser", kAppUser);
    attr("version", kVersion);
    attr("osType", "iOS" + facts.systemVersion);
    attr("mobileSerialNum", facts.uuid);
    attr("userIP", facts.userIP);
    attr("clientType", kClientType);
    const std::string* typed = dict.find("mobileNo");
    attr("phone", facts.sessionMobileNo ? *facts.sessionMobileNo : typed ? *typed : std::string());
    for (const auto& [key, value] : dict.entries()) {
        if (key == "application")
            attr("application", value + ".Req");
        else if (key == "token")
            attr("token", value);
    }

    char serial[32];
    std::snprintf(serial, sizeof serial, "%06ld", facts.serial);
    child("transLogNo", serial);
    child("transDate", facts.date);
    child("transTime", facts.time);
    child("sign", facts.signingKey);  // a placeholder: signedEnvelope() puts the digest in its place
    for (const auto& [key, value] : dict.entries())
        if (key != "application" && key != "token") child(key, value);

    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
    xmlSaveTree(save, root);
    xmlSaveClose(save);
    std::string text(C(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
    return text;
}

nlohmann::ordered_json XML::deXMLWithData(std::span<const std::uint8_t> bytes, std::string* error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return deXMLWithString(text, error);
}

nlohmann::ordered_json XML::deXMLWithString(std::string_view text, std::string* error) {
    std::string why;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return nlohmann::ordered_json::object();
    };
    if (text.size() > kMaxReplyBytes) return fail("reply too large");
    if (!platform::text::isValidUtf8(text)) return fail("reply is not valid UTF-8");
    initLibxml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return fail("out of memory");
    // No network, no DTD loading, no entity substitution; errors are collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "reply.xml", "UTF-8", options);
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        why = std::string("reply is not XML") + (e && e->message ? std::string(": ") + e->message : std::string());
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        xmlFreeParserCtxt(ctxt);
        return fail(why);
    }
    xmlFreeParserCtxt(ctxt);
    bool ok = true;
    if (doc->intSubset || doc->extSubset) {
        why = "reply carries a document type declaration";
        ok = false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (ok && !root) {
        why = "reply has no root element";
        ok = false;
    }
    if (ok) ok = readElement(root, 0, out, why);
    xmlFreeDoc(doc);
    if (!ok) return fail(why);
    if (error) error->clear();
    return out;
}

std::string signedEnvelope(std::string_view envelope, std::string_view signingKey) {
    std::string encoded = Utils::urlEncode(envelope);
    if (signingKey.empty()) return encoded;
    std::string digest = Utils::md5WithString(encoded);
    std::string out;
    out.reserve(encoded.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = encoded.find(signingKey, pos);
        if (hit == std::string::npos) break;
        out.append(encoded, pos, hit - pos);
        out += digest;
        pos = hit + signingKey.size();
    }
    out.append(encoded, pos, std::string::npos);
    return out;
}

}  // namespace app
