#include "app/gateway/XML.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The element's text parsed as a JSON object or array, or the text itself (JSON nested past
// the depth bound stays text). False when a JSON object passes the key bound.
bool textOrJson(std::string_view text, nlohmann::ordered_json& out, ReplyErrorKind& kind) {
    std::size_t first = 0;
    while (first < text.size() &&
           (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' || text[first] == '\n'))
        ++first;
    if (first < text.size() && (text[first] == '{' || text[first] == '[')) {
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
    out = nlohmann::ordered_json::string_t(text);
    return true;
}

// The reply as the reader keeps it while the parser streams through it: per element its name
// (from the parser's dictionary: equal names are equal pointers), its attributes, its first
// child and next sibling, and where its text lies. All character data goes to one buffer in
// document order, so an element's text content (the text and CDATA of it and all its
// descendants) is one stretch of that buffer. Comments and processing instructions are left
// out, as is markup that cannot be in a reply (a document type stops the parse).
struct ReplyTree {
    struct Element {
        const xmlChar* name = nullptr;
        std::size_t firstAttribute = 0;
        std::size_t attributes = 0;
        std::size_t textBegin = 0;
        std::size_t textEnd = 0;
        int firstChild = -1;
        int lastChild = -1;
        int next = -1;
    };
    std::vector<Element> elements;
    std::vector<std::pair<const xmlChar*, std::string>> attributes;
    std::string text;
    std::vector<int> open;  // the elements not yet closed, innermost last
    bool documentType = false;
    bool outOfMemory = false;

    std::string_view textOf(const Element& e) const {
        return std::string_view(text).substr(e.textBegin, e.textEnd - e.textBegin);
    }
};

constexpr std::size_t kReserveElements = 1u << 14;
constexpr std::size_t kReserveText = 1u << 20;

// Runs a handler's work; no exception crosses the parser: out of memory stops it.
template <typename Work>
void guarded(void* ctx, Work work) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* tree = static_cast<ReplyTree*>(ctxt->_private);
    try {
        work(*tree);
    } catch (const std::bad_alloc&) {
        tree->outOfMemory = true;
        xmlStopParser(ctxt);
    }
}

void addElement(ReplyTree& tree, const xmlChar* localname, int attributeCount, const xmlChar** attributes) {
    ReplyTree::Element e;
    e.name = localname;
    e.firstAttribute = tree.attributes.size();
    e.attributes = static_cast<std::size_t>(attributeCount);
    e.textBegin = tree.text.size();
    // Five pointers an attribute: local name, prefix, URI, value and the value's end.
    for (int a = 0; a < attributeCount; ++a) {
        const xmlChar** at = attributes + 5 * a;
        tree.attributes.emplace_back(at[0], std::string(C(at[3]), static_cast<std::size_t>(at[4] - at[3])));
    }
    const int index = static_cast<int>(tree.elements.size());
    if (!tree.open.empty()) {
        ReplyTree::Element& parent = tree.elements[static_cast<std::size_t>(tree.open.back())];
        if (parent.lastChild < 0)
            parent.firstChild = index;
        else
            tree.elements[static_cast<std::size_t>(parent.lastChild)].next = index;
        parent.lastChild = index;
    }
    tree.elements.push_back(e);
    tree.open.push_back(index);
}

void startElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*, int, const xmlChar**,
                  int attributeCount, int, const xmlChar** attributes) {
    guarded(ctx, [&](ReplyTree& t) { addElement(t, localname, attributeCount, attributes); });
}

void endElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* tree = static_cast<ReplyTree*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    tree->elements[static_cast<std::size_t>(tree->open.back())].textEnd = tree->text.size();
    tree->open.pop_back();
}

void characters(void* ctx, const xmlChar* ch, int len) {
    guarded(ctx, [&](ReplyTree& tree) {
        if (!tree.open.empty()) tree.text.append(C(ch), static_cast<std::size_t>(len));
    });
}

void documentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<ReplyTree*>(ctxt->_private)->documentType = true;
    xmlStopParser(ctxt);
}

// The names of one element's attributes and children, each with its place in the element's
// object and how often it occurs as a child. Names come from the parser's dictionary, so equal
// names are equal pointers: a record's few names are searched in place, many through a hash map.
// An entry stays where it is while its element is read.
class NameTable {
  public:
    struct Entry {
        std::size_t place = kNone;  // index in the object, kNone before the name has one
        std::size_t children = 0;   // occurrences as a child element
    };
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kFew = 32;
    using Few = std::vector<std::pair<const xmlChar*, Entry>>;

    // `few` is storage that outlives the table, reused from one element to the next.
    NameTable(std::size_t names, Few& few) : few_(few), useMany_(names > kFew) {
        few_.clear();
        if (useMany_)
            many_.reserve(names);
        else
            few_.reserve(kFew);
    }

    Entry& operator[](const xmlChar* name) {
        if (useMany_) return many_[name];
        for (auto& [n, e] : few_)
            if (n == name) return e;
        return few_.emplace_back(name, Entry{}).second;  // within the reserved kFew: no entry moves
    }

  private:
    Few& few_;
    bool useMany_;
    std::unordered_map<const xmlChar*, Entry> many_;
};

// Reads the reply tree into its dictionary. Each element's child names are looked up once; the
// storage for that reading is kept from one element to the next.
class TreeReader {
  public:
    explicit TreeReader(const ReplyTree& tree) : tree_(tree) {}

    ReplyErrorKind kind() const { return kind_; }

    // Reads one element into `out`. Each child element is visited once (a list's items once
    // more by the recursion into them), so the cost is linear in the element's size.
    bool read(const ReplyTree::Element& element, int depth, nlohmann::ordered_json& out) {
        if (depth > XML::kMaxListDepth) return fail(ReplyErrorKind::ListsTooDeep);
        if (element.attributes > XML::kMaxAttributes) return fail(ReplyErrorKind::TooManyAttributes);
        std::size_t children = 0;
        for (int c = element.firstChild; c >= 0; c = child(c).next)
            if (++children > XML::kMaxChildren) return fail(ReplyErrorKind::TooManyChildren);
        // An ordered object is a vector of pairs; reserved whole, its values stay where they are
        // while the lists fill.
        out = nlohmann::ordered_json::object();
        auto& entries =
            static_cast<nlohmann::ordered_json::object_t::Container&>(out.get_ref<nlohmann::ordered_json::object_t&>());
        entries.reserve(element.attributes + children);
        if (few_.size() <= static_cast<std::size_t>(depth)) few_.resize(static_cast<std::size_t>(depth) + 1);
        NameTable names(element.attributes + children, few_[static_cast<std::size_t>(depth)]);
        // The value of `name`: a later entry of a name replaces an earlier one in the earlier place.
        auto place = [&](const xmlChar* name, NameTable::Entry& entry) -> nlohmann::ordered_json& {
            if (entry.place == NameTable::kNone) {
                entry.place = entries.size();
                entries.emplace_back(C(name), nullptr);
            }
            return entries[entry.place].second;
        };
        for (std::size_t a = 0; a < element.attributes; ++a) {
            const auto& [name, value] = tree_.attributes[element.firstAttribute + a];
            place(name, names[name]) = value;
        }
        // Each child's entry, found once; the items of a list read below push theirs past these.
        const std::size_t base = slots_.size();
        for (int c = element.firstChild; c >= 0; c = child(c).next) {
            NameTable::Entry& entry = names[child(c).name];
            ++entry.children;
            slots_.push_back(&entry);
        }
        // A repeated name takes its place at its first occurrence and gathers its items there.
        std::size_t slot = base;
        bool ok = true;
        for (int c = element.firstChild; ok && c >= 0; c = child(c).next) {
            const ReplyTree::Element& e = child(c);
            NameTable::Entry& entry = *slots_[slot++];
            if (entry.children < 2) {
                ok = textOrJson(tree_.textOf(e), place(e.name, entry), kind_);
                continue;
            }
            nlohmann::ordered_json& list = place(e.name, entry);
            if (!list.is_array()) {
                list = nlohmann::ordered_json::array();
                list.get_ref<nlohmann::ordered_json::array_t&>().reserve(entry.children);
            }
            list.push_back(nlohmann::ordered_json());
            ok = read(e, depth + 1, list.back());
        }
        slots_.resize(base);
        return ok;
    }

  private:
    const ReplyTree::Element& child(int i) const { return tree_.elements[static_cast<std::size_t>(i)]; }
    bool fail(ReplyErrorKind kind) {
        kind_ = kind;
        return false;
    }

    const ReplyTree& tree_;
    ReplyErrorKind kind_ = ReplyErrorKind::None;
    std::vector<NameTable::Few> few_;       // per depth of list
    std::vector<NameTable::Entry*> slots_;  // the entries of the children of the elements being read
};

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
    if (!platform::text::plainMarkup(text, kMaxAttributes)) {
        auto scan = platform::text::scanMarkup(text);
        if (scan.documentType) return fail(ReplyErrorKind::DocumentType);
        if (scan.mostAttributes > kMaxAttributes) return fail(ReplyErrorKind::TooManyAttributes);
    }
    initLibxml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return fail(ReplyErrorKind::OutOfMemory);
    // The parser streams its events into a compact tree of the reply rather than building its
    // own document: that costs a node, an allocation or two, for every element and text.
    ReplyTree tree;
    // Room for the elements and the text of a plain reply up front, within bounds (a list
    // reply spends about 30 bytes an element).
    tree.elements.reserve(std::min<std::size_t>(text.size() / 16, kReserveElements));
    tree.text.reserve(std::min<std::size_t>(text.size(), kReserveText));
    tree.open.reserve(64);
    std::memset(ctxt->sax, 0, sizeof(xmlSAXHandler));
    ctxt->sax->initialized = XML_SAX2_MAGIC;
    ctxt->sax->startElementNs = startElement;
    ctxt->sax->endElementNs = endElement;
    ctxt->sax->characters = characters;
    ctxt->sax->ignorableWhitespace = characters;
    ctxt->sax->cdataBlock = characters;
    ctxt->sax->internalSubset = documentType;
    ctxt->sax->externalSubset = documentType;
    ctxt->_private = &tree;
    // No network, no DTD loading; errors are collected, not printed. Without a document type the
    // only entities are the predefined ones and character references, which attribute values
    // get replaced as the document would give them.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "reply.xml", "UTF-8", options);
    xmlFreeDoc(doc);  // none: the handlers build no document
    if (tree.outOfMemory) {
        xmlFreeParserCtxt(ctxt);
        return fail(ReplyErrorKind::OutOfMemory);
    }
    if (tree.documentType) {
        xmlFreeParserCtxt(ctxt);
        return fail(ReplyErrorKind::DocumentType);
    }
    if (!ctxt->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        bool noMemory = e && e->code == XML_ERR_NO_MEMORY;
        std::string detail = e && e->message ? e->message : "";
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
        xmlFreeParserCtxt(ctxt);
        return noMemory ? fail(ReplyErrorKind::OutOfMemory) : fail(ReplyErrorKind::NotXml, detail);
    }
    ReplyErrorKind kind = ReplyErrorKind::None;
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (tree.elements.empty()) {
        kind = ReplyErrorKind::NoRoot;
    } else {
        TreeReader reader(tree);
        reader.read(tree.elements.front(), 0, out);
        kind = reader.kind();
    }
    xmlFreeParserCtxt(ctxt);  // after the reading: the names are the parser's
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
