#include "app/gateway/XML.h"

#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "app/gateway/Utils.h"
#include "platform/text/BoundedJson.h"
#include "platform/text/Encoding.h"
#include "platform/text/MarkupScan.h"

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

// The element's text parsed as a JSON object or array, or the text itself (JSON nested past
// the depth bound stays text). False when a JSON object passes the key bound.
bool textOrJson(std::string text, nlohmann::ordered_json& out, ReplyErrorKind& kind) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
        platform::text::JsonError error = platform::text::JsonError::None;
        auto parsed = platform::text::readBoundedJson(text, {XML::kMaxJsonDepth, XML::kMaxKeys}, &error);
        if (parsed) {
            out = std::move(*parsed);
            return true;
        }
        if (error == platform::text::JsonError::TooManyKeys) {
            kind = ReplyErrorKind::TooManyKeys;
            return false;
        }
    }
    out = std::move(text);
    return true;
}

// Reads one element into `out`. Each child element is visited once (a list's items once more
// by the recursion into them), so the cost is linear in the element's size.
bool readElement(const xmlNode* element, int depth, nlohmann::ordered_json& out, ReplyErrorKind& kind) {
    if (depth > XML::kMaxListDepth) {
        kind = ReplyErrorKind::ListsTooDeep;
        return false;
    }
    constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
    out = nlohmann::ordered_json::object();
    platform::text::ObjectBuilder entries(out);
    std::size_t attributes = 0;
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (++attributes > XML::kMaxAttributes) {
            kind = ReplyErrorKind::TooManyAttributes;
            return false;
        }
        xmlChar* value = xmlNodeListGetString(element->doc, a->children, 1);
        *entries.slot(C(a->name), kAny) = value ? C(value) : "";
        xmlFree(value);
    }
    // Element names come from the parser's dictionary: equal names are equal pointers.
    std::unordered_map<const xmlChar*, std::size_t> counts;
    std::size_t children = 0;
    for (const xmlNode* c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (++children > XML::kMaxChildren) {
            kind = ReplyErrorKind::TooManyChildren;
            return false;
        }
        ++counts[c->name];
    }
    // A repeated name takes its place at its first occurrence; its list is filled as its
    // items come and moved into that place at the end.
    std::unordered_map<const xmlChar*, nlohmann::ordered_json> lists;
    for (const xmlNode* c = element->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const char* name = C(c->name);
        if (counts[c->name] < 2) {
            if (!textOrJson(textContent(c), *entries.slot(name, kAny), kind)) return false;
            continue;
        }
        auto [list, first] = lists.try_emplace(c->name, nlohmann::ordered_json::array());
        if (first) *entries.slot(name, kAny) = nullptr;
        nlohmann::ordered_json entry;
        if (!readElement(c, depth + 1, entry, kind)) return false;
        list->second.push_back(std::move(entry));
    }
    for (auto& [name, list] : lists) *entries.slot(C(name), kAny) = std::move(list);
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
    attr("version", facts.version);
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

const char* replyErrorText(ReplyErrorKind kind) {
    switch (kind) {
        case ReplyErrorKind::None:
            return "no error";
        case ReplyErrorKind::TooLarge:
            return "reply too large";
        case ReplyErrorKind::NotUtf8:
            return "reply is not valid UTF-8";
        case ReplyErrorKind::NotXml:
            return "reply is not XML";
        case ReplyErrorKind::DocumentType:
            return "reply carries a document type declaration";
        case ReplyErrorKind::NoRoot:
            return "reply has no root element";
        case ReplyErrorKind::ListsTooDeep:
            return "reply lists nested too deeply";
        case ReplyErrorKind::TooManyAttributes:
            return "reply element has too many attributes";
        case ReplyErrorKind::TooManyChildren:
            return "reply element has too many child elements";
        case ReplyErrorKind::TooManyKeys:
            return "reply JSON object has too many keys";
        case ReplyErrorKind::OutOfMemory:
            return "out of memory";
    }
    return "unknown error";
}

nlohmann::ordered_json XML::deXMLWithData(std::span<const std::uint8_t> bytes, ReplyError* error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return deXMLWithString(text, error);
}

nlohmann::ordered_json XML::deXMLWithString(std::string_view text, ReplyError* error) {
    auto fail = [&](ReplyErrorKind kind, const std::string& detail = {}) {
        if (error) {
            error->kind = kind;
            error->message = replyErrorText(kind);
            if (!detail.empty()) error->message += ": " + detail;
        }
        return nlohmann::ordered_json::object();
    };
    if (text.size() > kMaxReplyBytes) return fail(ReplyErrorKind::TooLarge);
    if (!platform::text::isValidUtf8(text)) return fail(ReplyErrorKind::NotUtf8);
    // Before libxml2: its check of each attribute against the tag's earlier ones is quadratic.
    auto scan = platform::text::scanMarkup(text);
    if (scan.documentType) return fail(ReplyErrorKind::DocumentType);
    if (scan.mostAttributes > kMaxAttributes) return fail(ReplyErrorKind::TooManyAttributes);
    initLibxml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return fail(ReplyErrorKind::OutOfMemory);
    // No network, no DTD loading, no entity substitution; errors are collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "reply.xml", "UTF-8", options);
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        bool noMemory = e && e->code == XML_ERR_NO_MEMORY;
        std::string detail = e && e->message ? e->message : "";
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
        xmlFreeParserCtxt(ctxt);
        return noMemory ? fail(ReplyErrorKind::OutOfMemory) : fail(ReplyErrorKind::NotXml, detail);
    }
    xmlFreeParserCtxt(ctxt);
    ReplyErrorKind kind = ReplyErrorKind::None;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (doc->intSubset || doc->extSubset)
        kind = ReplyErrorKind::DocumentType;
    else if (!root)
        kind = ReplyErrorKind::NoRoot;
    else
        readElement(root, 0, out, kind);
    xmlFreeDoc(doc);
    if (kind != ReplyErrorKind::None) return fail(kind);
    if (error) *error = {};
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
