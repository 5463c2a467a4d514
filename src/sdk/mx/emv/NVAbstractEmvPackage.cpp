/*
 * Implements the extra-entry list each package keeps beside its bound members: lookup, adding,
 * removal, picking entries by a tag list and a redacted text form. It also provides the name and
 * tag lookups over the class's bindings.
 */
#include "sdk/mx/emv/NVAbstractEmvPackage.h"

#include <cstring>

#include "platform/log/Redact.h"
#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// How the value of an extra entry may show in a text.
platform::log::Sensitivity sensitivityOf(std::int32_t tag) {
    // Chooses the redaction for an extra entry by its exact tag number. Every tag not listed falls
    // to the plain category.
    switch (tag) {
        case 0x5A:  // application PAN
            return platform::log::Sensitivity::cardNumber;
        case 0x57:    // track 2 equivalent data
        case 0xDF78:  // the reader's encrypted card-data block: the PAN in clear, then ciphertext
            return platform::log::Sensitivity::track;
        case 0xDF36:  // online PIN block
            return platform::log::Sensitivity::pinBlock;
        default:
            return platform::log::Sensitivity::plain;
    }
}

}  // namespace

// Scans in declaration order and returns the first binding whose member name matches, or null.
const EmvTagBinding* NVAbstractEmvPackage::bindingNamed(std::string_view property) const {
    for (const EmvTagBinding& b : tagBindings()) {
        if (property == b.property) return &b;
    }
    return nullptr;
}

void NVAbstractEmvPackage::setExternalWithTag(std::int32_t tag, std::optional<Bytes> value) {
    externalPackage_.appendWithTag(tag, std::move(value));
}

std::optional<Bytes> NVAbstractEmvPackage::externalForTag(std::int32_t tag) const {
    const NVSimpleTLVMsg* msg = externalPackage_.first(tag);
    if (msg == nullptr) return std::nullopt;
    return msg->value();
}

void NVAbstractEmvPackage::removeExternalByTag(std::int32_t tag) { externalPackage_.deleteByTag(tag); }

// Skips tags with no extra entry and adds a repeated tag again. Tags {9F02, 5A, 9F02} with only
// 9F02 present give two 9F02 entries, both with its first value.
NVSimpleTLVPackage NVAbstractEmvPackage::setExternalInfoPackageWithTags(const std::vector<std::int32_t>& tags) const {
    NVSimpleTLVPackage out;
    for (std::int32_t tag : tags) {
        if (const NVSimpleTLVMsg* msg = externalPackage_.first(tag)) out.appendWithTag(tag, msg->value());
    }
    return out;
}

std::string NVAbstractEmvPackage::externalToString() const {
    std::string out;
    for (const NVSimpleTLVMsg& msg : externalPackage_.elements()) {
        out += NVISOUtils::integerToHexString(static_cast<std::uint32_t>(msg.tag()));
        out += ':';
        // An absent value is redacted as an empty view. Every entry, the last included, ends with
        // a comma, and an empty list gives an empty string.
        out += platform::log::redact(msg.value() ? ByteView(*msg.value()) : ByteView(), sensitivityOf(msg.tag()));
        out += ',';
    }
    return out;
}

std::optional<std::vector<std::int32_t>> NVAbstractEmvPackage::relativeTags() const {
    auto bindings = tagBindings();
    // Gives none, not an empty list, for a class that binds nothing.
    if (bindings.empty()) return std::nullopt;
    std::vector<std::int32_t> tags;
    tags.reserve(bindings.size());
    for (const EmvTagBinding& b : bindings) tags.push_back(b.tag);
    return tags;
}

}  // namespace mx
