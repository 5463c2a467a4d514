// The emulated reader's own BER-TLV (ISO/IEC 8825-1) reading and writing for the EMV data it
// exchanges, and the two-byte packed-decimal length the reader puts before a variable field.
// Written from the reader's side; the host's codec is not used.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "sim/readers/mx/MxFrame.h"

namespace sim {

using MxTlvList = std::vector<std::pair<std::uint32_t, Bytes>>;

// Appends one entry: the tag's bytes (first byte most significant), the length (short form
// below 128, else 81 or 82 and the length), the value.
void mxTlvAppend(Bytes& out, std::uint32_t tag, ByteView value);
// The entries of primitive TLV data, in order; zero bytes between entries (padding, EMV book 3,
// annex B) are skipped. None when an entry is cut off or its length runs past the data.
std::optional<MxTlvList> mxTlvParse(ByteView data);
// The tag numbers of a concatenated tag list (the way a data object list names tags); none when
// the last tag is cut off.
std::optional<std::vector<std::uint32_t>> mxTagList(ByteView data);
const Bytes* mxTlvFind(const MxTlvList& list, std::uint32_t tag);

// A count as four packed-decimal digits (0 to 9999), and back; the back way gives none for a
// nibble above 9.
Bytes mxBcdLength(std::size_t count);
std::optional<std::size_t> mxReadBcdLength(ByteView two);

// A variable field's value from the start of a request body: the length prefix and that many
// bytes; none when the body is shorter than it says.
std::optional<Bytes> mxVariableField(ByteView body);

}  // namespace sim
