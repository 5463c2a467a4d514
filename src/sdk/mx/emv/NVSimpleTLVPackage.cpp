/*
 * Holds the entries of one TLV list in a vector, with appends, deletes, searches and a bounded
 * parser over it. findIndexForTag, findForTag, valueForTag, stringValueForTag and hasTag all
 * restart the shared cursor fields, so calling any of them resets where findNextTLV continues;
 * first() reads without touching them. unpackWithBuff walks an NVByteBuffer over the input and
 * appends one entry per well-formed element, and pack() writes every entry back in list order.
 */
#include "sdk/mx/emv/NVSimpleTLVPackage.h"

#include <cassert>
#include <string>

#include "sdk/mx/emv/NVTLVPackageUtils.h"
#include "sdk/mx/model/NVByteBuffer.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// The parse error's reason, pushed onto the shared stack and handed back.
ErrorPtr badFormat(std::uint32_t tag, const std::string& what) {
    // Only the tag's low byte is printed, so tag 9F02 is named by its 02 byte.
    std::string reason = std::to_string(NVSimpleTLVPackage::kBadFormatCode) + " BAD TLV FORMAT - tag (" +
                         NVISOUtils::hexStringWithByte(static_cast<std::uint8_t>(tag & 0xFF)) + ")" + what;
    ErrorPtr error = NVExceptionError::errorWithReason(reason);
    // The error is pushed before it is returned, so a caller that drops the return value still
    // leaves a record.
    NVExceptionErrorStack::sharedInstance().push(error);
    return error;
}

// 00 and FF are skipped only where a tag would start, never inside a length or a value.
bool isFiller(std::uint8_t b) { return b == 0x00 || b == 0xFF; }

}  // namespace

void NVSimpleTLVPackage::appendWithMsg(NVSimpleTLVMsg msg) { tags_.push_back(std::move(msg)); }

void NVSimpleTLVPackage::appendWithTag(std::int32_t tag, std::optional<Bytes> value) {
    tags_.emplace_back(tag, std::move(value));
}

void NVSimpleTLVPackage::appendWithTag(std::int32_t tag, std::string_view hexValue) {
    tags_.emplace_back(tag, NVISOUtils::hexStr2Data(hexValue));
}

void NVSimpleTLVPackage::deleteByIndex(std::size_t index) {
    if (index >= tags_.size()) return;  // nothing there to delete
    tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(index));
}

// The tag is compared as given, while the list holds normalised tags: 0xFF9F02 removes nothing,
// and 0x9F02 removes the first 9F02.
void NVSimpleTLVPackage::deleteByTag(std::int32_t tag) {
    for (auto it = tags_.begin(); it != tags_.end(); ++it) {
        if (it->tag() == tag) {
            tags_.erase(it);
            return;
        }
    }
}

std::int32_t NVSimpleTLVPackage::findIndexForTag(std::int32_t tag) {
    // The cursor is reset even when nothing is found: indexLastOccurrence becomes -1, so
    // findNextTLV then scans from the start for the same tag.
    tagToFind_ = NVTLVPackageUtils::transferBERTLVTag(tag);
    indexLastOccurrence_ = -1;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (tags_[i].tag() == tagToFind_) {
            indexLastOccurrence_ = static_cast<std::int32_t>(i);
            break;
        }
    }
    return indexLastOccurrence_;
}

const NVSimpleTLVMsg* NVSimpleTLVPackage::findForTag(std::int32_t tag) {
    const std::int32_t i = findIndexForTag(tag);
    return i < 0 ? nullptr : &tags_[static_cast<std::size_t>(i)];
}

const NVSimpleTLVMsg* NVSimpleTLVPackage::findNextTLV() {
    // Example: with entries 9F02, 5A, 9F02, findForTag(0x9F02) gives index 0, findNextTLV then
    // gives index 2, and a further call gives null with the cursor left at 2.
    for (auto i = static_cast<std::size_t>(indexLastOccurrence_ + 1); i < tags_.size(); ++i) {
        if (tags_[i].tag() == tagToFind_) {
            indexLastOccurrence_ = static_cast<std::int32_t>(i);
            return &tags_[i];
        }
    }
    return nullptr;
}

std::optional<Bytes> NVSimpleTLVPackage::valueForTag(std::int32_t tag) {
    const NVSimpleTLVMsg* msg = findForTag(tag);
    if (msg == nullptr) return std::nullopt;
    return msg->value();
}

std::optional<std::string> NVSimpleTLVPackage::stringValueForTag(std::int32_t tag) {
    const NVSimpleTLVMsg* msg = findForTag(tag);
    if (msg == nullptr) return std::nullopt;
    return msg->hexString();
}

bool NVSimpleTLVPackage::hasTag(std::int32_t tag) { return findIndexForTag(tag) >= 0; }

const NVSimpleTLVMsg* NVSimpleTLVPackage::first(std::int32_t tag) const {
    const std::int32_t normalised = NVTLVPackageUtils::transferBERTLVTag(tag);
    for (const auto& msg : tags_) {
        if (msg.tag() == normalised) return &msg;
    }
    return nullptr;
}

ErrorPtr NVSimpleTLVPackage::unpackWithBuff(ByteView data) { return unpackWithBuff(data, 0, data.size()); }

ErrorPtr NVSimpleTLVPackage::unpackWithBuff(ByteView data, std::size_t offset, std::size_t len) {
    // The range precondition is checked only by assert, and so only in builds without NDEBUG.
    assert(offset <= data.size() && len <= data.size() - offset);
    NVByteBuffer cursor(data.subspan(offset, len));
    while (cursor.hasRemaining()) {
        // Tag, first byte; 00 and FF before a tag are filler (ISO/IEC 7816-4, 5.2.2.1).
        std::uint8_t first = *cursor.get();
        while (isFiller(first) && cursor.hasRemaining()) first = *cursor.get();
        // Input that ends in filler ends the parse without an error.
        if (isFiller(first)) break;

        // Subsequent tag bytes (8825-1, 8.1.2.4): after a first byte with b5..b1 all set, bytes
        // follow while b8 is set. The tag is kept in 32 bits; a longer one loses its high bytes.
        std::uint32_t tag = first;
        // Example: for 9F 02, 9F & 1F is 1F, then 02 with b8 clear ends the tag, giving 0x9F02; 5A
        // is a one-byte tag.
        if ((first & 0x1F) == 0x1F) {
            std::optional<std::uint8_t> next;
            do {
                next = cursor.get();
                if (!next) return badFormat(tag, "without length or value");
                tag = tag << 8 | *next;
            } while ((*next & 0x80) != 0);
        }
        if (!cursor.hasRemaining()) return badFormat(tag, "without length or value");

        // Length (8825-1, 8.1.3): short form below 80; long form 80|k with k length bytes.
        // The indefinite form does not occur; 80 alone is length 0.
        std::uint32_t length = *cursor.get();
        if ((length & 0x80) != 0) {
            const std::uint32_t count = length & 0x7F;
            // More than four length bytes could not fit in the 32-bit length.
            if (count > 4) return badFormat(tag, " length field of " + std::to_string(count) + " bytes not supported.");
            auto digits = cursor.get(count);
            if (!digits) return badFormat(tag, " length field exceeds available data.");
            length = 0;
            for (std::uint8_t b : *digits) length = length << 8 | b;
        }
        // The length is checked against the bytes left, so the get below always yields the value.
        if (length > cursor.remaining()) {
            return badFormat(tag, " length (" + std::to_string(length) + ") exceeds available data.");
        }
        ByteView value = *cursor.get(length);
        // The constructor normalises the tag: filler bytes inside it are dropped, and a tag with
        // bit 31 set becomes -1, with "illegal input" pushed.
        tags_.emplace_back(static_cast<std::int32_t>(tag), Bytes(value.begin(), value.end()));
    }
    return nullptr;
}

Bytes NVSimpleTLVPackage::pack() const {
    Bytes out;
    for (const auto& msg : tags_) {
        Bytes b = msg.pack();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

}  // namespace mx
