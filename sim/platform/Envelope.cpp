/*
 * Implements both sides of the envelope protocol. formField and formDecode pull the REQ-style
 * value out of a form body. verifySignature checks the MD5 signature on the value while it is
 * still encoded, and parseEnvelope reads the decoded text into an Envelope that keeps the root's
 * attributes and child texts in document order. For replies, a Reply's XmlElement tree is built
 * into a libxml2 document under a throwaway holder element, and only its subtree is serialized.
 * parseEnvelope runs a markup pre-scan before libxml2 ever sees the text.
 */
#include "sim/platform/Envelope.h"

#include <array>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>

#include "platform/text/Hex.h"
#include "platform/text/MarkupScan.h"

namespace sim {
namespace {

// X and C only reinterpret pointers between char and libxml2's unsigned xmlChar; no bytes are
// converted.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string textOf(const xmlNode* node) {
    // xmlNodeGetContent returns an allocated copy, freed right after it is turned into a string.
    // For an attribute node it yields the attribute's value, and a null result gives empty text.
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? C(content) : "";
    xmlFree(content);
    return out;
}

void build(xmlNodePtr parent, const XmlElement& element) {
    xmlNodePtr node = xmlNewChild(parent, nullptr, X(element.name.c_str()), nullptr);
    for (const auto& [k, v] : element.attributes) xmlNewProp(node, X(k.c_str()), X(v.c_str()));
    // A childless element always gets its text, even an empty one. An element with children gets
    // text only when it has some.
    if (!element.text.empty() || element.children.empty()) xmlNodeAddContent(node, X(element.text.c_str()));
    for (const auto& child : element.children) build(node, child);
}

}  // namespace

std::string md5Upper(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest buffer has room for any EVP digest, and length receives MD5's 16 bytes.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return platform::text::toHex(platform::ByteView(digest, length));
}

const std::string* findPair(const Pairs& pairs, std::string_view key) {
    for (const auto& p : pairs)
        if (p.first == key) return &p.second;
    return nullptr;
}

bool verifySignature(std::string_view encoded, std::string_view signingKey) {
    // This is the opening sign tag with its angle brackets percent-escaped, as it appears in the
    // encoded form value. At least 32 characters must follow it.
    static constexpr std::string_view kOpen = "%3Csign%3E";
    auto at = encoded.find(kOpen);
    if (at == std::string_view::npos || at + kOpen.size() + 32 > encoded.size()) return false;
    std::string digest(encoded.substr(at + kOpen.size(), 32));
    // The digest must be 32 upper-case hexadecimal digits. A lower-case digest could never equal
    // md5Upper's output, so it is refused early.
    for (char c : digest)
        if (hexDigit(c) < 0 || (c >= 'a' && c <= 'f')) return false;
    std::string restored;
    restored.reserve(encoded.size());
    std::size_t pos = 0;
    // Every occurrence of the digest text is replaced, not only the one inside sign. The MD5 of
    // the restored text must then reproduce that digest.
    for (;;) {
        auto hit = encoded.find(digest, pos);
        if (hit == std::string_view::npos) break;
        restored.append(encoded.substr(pos, hit - pos));
        restored.append(signingKey);
        pos = hit + digest.size();
    }
    restored.append(encoded.substr(pos));
    return md5Upper(restored) == digest;
}

std::optional<std::string> formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // An escape needs two characters after '%'. "%41" gives 'A' and "a+b" gives "a b",
            // while a trailing "%4" or "%G1" gives nothing.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> formField(std::string_view body, std::string_view field) {
    std::size_t pos = 0;
    // Pairs are split on '&' and the first matching name wins. A pair without '=' is skipped, and
    // the value is returned still encoded. For example, "a=1&REQ_MESSAGE=%7B" gives "%7B" for
    // REQ_MESSAGE.
    while (pos <= body.size()) {
        auto end = body.find('&', pos);
        if (end == std::string_view::npos) end = body.size();
        auto pair = body.substr(pos, end - pos);
        auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == field) return std::string(pair.substr(eq + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

std::optional<Envelope> parseEnvelope(std::string_view xml, std::string& error) {
    static constexpr std::array<std::string_view, 7> kAttributes = {
        "appUser", "version", "osType", "mobileSerialNum", "userIP", "clientType", "phone"};
    static constexpr std::array<std::string_view, 4> kChildren = {"transLogNo", "transDate", "transTime", "sign"};
    // An envelope has nine attributes on its root and none elsewhere. libxml2 checks each
    // attribute of a tag against the earlier ones, so a tag of many thousands would hold a
    // worker for minutes: such envelopes are refused before they are parsed.
    constexpr std::size_t kMaxAttributes = 64;

    auto scan = platform::text::scanMarkup(xml);
    // Both pre-scan refusals happen before libxml2 parses anything: any document type declaration,
    // and any element with more than 64 attributes.
    if (scan.documentType) {
        error = "envelope carries a document type declaration";
        return std::nullopt;
    }
    if (scan.mostAttributes > kMaxAttributes) {
        error = "envelope has an element of more than " + std::to_string(kMaxAttributes) + " attributes";
        return std::nullopt;
    }

    // XML_PARSE_NONET keeps the parser off the network. Errors and warnings are silenced, so a
    // failure shows only as a null document.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "request.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        error = "envelope is not XML";
        return std::nullopt;
    }
    Envelope envelope;
    envelope.xml = std::string(xml);
    const xmlNode* root = xmlDocGetRootElement(doc);
    // The internal-subset test repeats the document type refusal on what libxml2 actually read.
    bool ok = root && std::string_view(C(root->name)) == "Rolvo" && !doc->intSubset;
    if (!ok) error = "root element is not Rolvo";
    // Attribute and child texts are copied into strings before xmlFreeDoc, so the Envelope holds
    // no libxml2 pointers. With a wrong root both loops run zero times, and the document is still
    // freed.
    for (const xmlAttr* a = ok ? root->properties : nullptr; a; a = a->next)
        envelope.attributes.emplace_back(C(a->name), textOf(reinterpret_cast<const xmlNode*>(a)));
    for (const xmlNode* c = ok ? root->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) envelope.children.emplace_back(C(c->name), textOf(c));
    xmlFreeDoc(doc);
    if (!ok) return std::nullopt;

    // The envelope needs the seven named attributes plus at least two more, because application
    // and token are found by name, not position. It also needs at least the four named children.
    if (envelope.attributes.size() < kAttributes.size() + 2 || envelope.children.size() < kChildren.size()) {
        error = "envelope lacks attributes or elements";
        return std::nullopt;
    }
    // Only the leading order is enforced: attributes one to seven and children one to four must
    // match these names in sequence. Anything after them may vary.
    for (std::size_t i = 0; i < kAttributes.size(); ++i)
        if (envelope.attributes[i].first != kAttributes[i]) {
            error = "attribute " + std::to_string(i + 1) + " is " + envelope.attributes[i].first + ", expected " +
                    std::string(kAttributes[i]);
            return std::nullopt;
        }
    for (std::size_t i = 0; i < kChildren.size(); ++i)
        if (envelope.children[i].first != kChildren[i]) {
            error = "element " + std::to_string(i + 1) + " is " + envelope.children[i].first + ", expected " +
                    std::string(kChildren[i]);
            return std::nullopt;
        }
    const std::string* application = envelope.attribute("application");
    // application must end in ".Req" with at least one character before it. "Pay.Req" gives
    // operation "Pay", and ".Req" alone is refused.
    if (!application || application->size() <= 4 || application->compare(application->size() - 4, 4, ".Req") != 0 ||
        !envelope.attribute("token")) {
        error = "application or token missing";
        return std::nullopt;
    }
    envelope.operation = application->substr(0, application->size() - 4);
    return envelope;
}

XmlElement& XmlElement::set(const std::string& childName, std::string value) {
    // Only the first child of that name is replaced, and later duplicates are left as they are.
    for (auto& c : children)
        if (c.name == childName) {
            c.text = std::move(value);
            return c;
        }
    return add(childName, std::move(value));
}

XmlElement& XmlElement::add(const std::string& childName, std::string value) {
    children.push_back(XmlElement{childName, std::move(value), {}, {}});
    // The returned reference is invalidated by the next add to the same parent, since children may
    // reallocate.
    return children.back();
}

const XmlElement* XmlElement::find(std::string_view childName) const {
    for (const auto& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

// A reply starts as a success, with respCode 0000. setCode later overwrites these texts in place,
// so the child order respCode, respDesc, transLogNo stays fixed.
Reply::Reply(const std::string& operation, const std::string& transLogNo) {
    root.attributes.emplace_back("application", operation + ".Rsp");
    root.set("respCode", "0000");
    root.set("respDesc", "交易成功");
    root.set("transLogNo", transLogNo);
}

void Reply::setCode(const std::string& code, const std::string& desc) {
    root.set("respCode", code);
    root.set("respDesc", desc);
}

// The JSON is dumped compactly as the text of data. libxml2 escapes that text when the reply is
// serialized.
void Reply::setData(const nlohmann::ordered_json& json) { root.set("data", json.dump()); }

std::string Reply::respCode() const {
    auto* code = root.find("respCode");
    return code ? code->text : std::string();
}

// The root is built under a holder element so build() can treat it like any child, and only
// holder->children is saved, so the holder never appears. The XML declaration is written by hand
// because a saved subtree has none. XML_SAVE_NO_EMPTY writes empty elements as open and close
// tags.
std::string Reply::xml() const {
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr holder = xmlNewDocNode(doc, nullptr, X("holder"), nullptr);
    xmlDocSetRootElement(doc, holder);
    build(holder, root);
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_EMPTY);
    xmlSaveTree(save, holder->children);
    xmlSaveClose(save);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out.append(C(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
    return out;
}

}  // namespace sim
