// The platform simulator's side of the envelope protocol: the signature check on the encoded
// form value, the request envelope read back, and the reply envelope written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Value of `key` in `pairs`, or nothing.
const std::string* findPair(const Pairs& pairs, std::string_view key);

// A request envelope as received.
struct Envelope {
    std::string xml;        // the decoded envelope text
    Pairs attributes;       // in document order
    Pairs children;         // element name → text, in document order
    std::string operation;  // "application" without ".Req"

    const std::string* attribute(std::string_view name) const { return findPair(attributes, name); }
    const std::string* child(std::string_view name) const { return findPair(children, name); }
    std::string value(std::string_view name) const {
        auto* v = child(name);
        return v ? *v : std::string();
    }
};

// MD5 (RFC 1321) of `bytes` as 32 upper-case hexadecimal digits.
std::string md5Upper(std::string_view bytes);

// The signature of an encoded envelope (the form value as sent): the 32-digit digest in its
// sign element is replaced by `signingKey` wherever it occurs, and the upper-case MD5 of the
// result must equal the digest.
bool verifySignature(std::string_view encoded, std::string_view signingKey);

// Form decoding ("+" is a space, "%XX" a byte). Nothing on a malformed escape.
std::optional<std::string> formDecode(std::string_view text);
// The value of `field` in an application/x-www-form-urlencoded body, still encoded.
std::optional<std::string> formField(std::string_view body, std::string_view field);

// Reads a decoded envelope; `error` says why when nothing is returned. Checks the fixed
// attribute and child order.
std::optional<Envelope> parseEnvelope(std::string_view xml, std::string& error);

// An element of a reply.
struct XmlElement {
    std::string name;
    std::string text;
    Pairs attributes;
    std::vector<XmlElement> children;

    // Sets the text of the first child of that name, or appends one.
    XmlElement& set(const std::string& childName, std::string value);
    // Appends a child (repeated names make a list on the client's side).
    XmlElement& add(const std::string& childName, std::string value = "");
    const XmlElement* find(std::string_view childName) const;
};

// A reply envelope: "Rolvo" with application "<operation>.Rsp", respCode, respDesc and transLogNo.
struct Reply {
    XmlElement root{"Rolvo", "", {}, {}};

    Reply(const std::string& operation, const std::string& transLogNo);
    void setCode(const std::string& code, const std::string& desc);
    // <data> holding `json` as JSON text.
    void setData(const nlohmann::ordered_json& json);
    std::string respCode() const;
    std::string xml() const;
};

}  // namespace sim
