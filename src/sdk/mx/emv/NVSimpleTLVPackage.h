// An ordered list of BER-TLV entries: duplicates are kept, searches share one cursor so that
// findNextTLV continues whichever search ran last, and a parser of outside bytes that never
// reads past its input. One thread uses a list at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/emv/NVSimpleTLVMsg.h"
#include "sdk/mx/model/Error.h"

namespace mx {

class NVSimpleTLVPackage {
  public:
    // The code in the reasons of the parse errors ("-106 BAD TLV FORMAT - …").
    static constexpr int kBadFormatCode = -106;

    const std::vector<NVSimpleTLVMsg>& elements() const { return tags_; }
    std::size_t size() const { return tags_.size(); }
    bool empty() const { return tags_.empty(); }

    void appendWithMsg(NVSimpleTLVMsg msg);
    void appendWithTag(std::int32_t tag, std::optional<Bytes> value);
    // The value is the text read as hexadecimal (an odd length as if it began with "0"); a
    // text that is not hexadecimal gives an entry without a value.
    void appendWithTag(std::int32_t tag, std::string_view hexValue);

    // An index past the list deletes nothing.
    void deleteByIndex(std::size_t index);
    // Removes the first entry whose tag equals `tag` as given (not normalised).
    void deleteByTag(std::int32_t tag);

    // Searches by normalised tag from the start; they set the shared cursor (tagToFind,
    // indexLastOccurrence) that findNextTLV continues from. The pointers stay valid until the
    // list changes.
    const NVSimpleTLVMsg* findForTag(std::int32_t tag);
    std::int32_t findIndexForTag(std::int32_t tag);
    const NVSimpleTLVMsg* findNextTLV();
    const NVSimpleTLVMsg& tlvAtIndex(std::size_t index) const { return tags_.at(index); }
    std::optional<Bytes> valueForTag(std::int32_t tag);
    std::optional<std::string> stringValueForTag(std::int32_t tag);
    bool hasTag(std::int32_t tag);

    std::int32_t tagToFind() const { return tagToFind_; }
    std::int32_t indexLastOccurrence() const { return indexLastOccurrence_; }

    // The first entry with the normalised tag, leaving the search cursor alone.
    const NVSimpleTLVMsg* first(std::int32_t tag) const;

    // Parses the bytes and appends every entry read, after those already in the list. Filler
    // bytes 00 and FF before a tag are skipped. The parse stops at the first malformed entry
    // (a tag without length, a length that runs past the data, a tag or length field cut off,
    // a length of more than four bytes): its text ("-106 BAD TLV FORMAT - …") is pushed onto
    // the shared error stack and returned; the entries before it stay in the list. Nothing is
    // read outside the input.
    [[nodiscard]] ErrorPtr unpackWithBuff(ByteView data);
    // The same over [offset, offset + len), which must lie inside `data`.
    [[nodiscard]] ErrorPtr unpackWithBuff(ByteView data, std::size_t offset, std::size_t len);

    // The entries' encodings in list order.
    Bytes pack() const;

  private:
    std::vector<NVSimpleTLVMsg> tags_;
    std::int32_t tagToFind_ = 0;
    std::int32_t indexLastOccurrence_ = -1;
};

}  // namespace mx
