/*
 * Hexadecimal dump helpers that check the requested range and pass that slice of the bytes to
 * NVISOUtils::hexStringWithData.
 */
#include "sdk/mx/model/NVDump.h"

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

std::string NVDump::hexDumpWithData(ByteView data) { return NVISOUtils::hexStringWithData(data); }

std::string NVDump::hexDumpWithBytes(ByteView bytes, std::size_t length) {
    return hexDumpWithBytes(bytes, 0, static_cast<std::ptrdiff_t>(length));
}

std::string NVDump::hexDumpWithBytes(ByteView bytes, std::ptrdiff_t offset, std::ptrdiff_t length) {
    // A length of zero or less, a negative offset, or an offset at or past the end gives the empty
    // text. For example, 4 bytes with offset 2 and length 5 dump 2 bytes.
    if (length <= 0 || offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return "";
    auto n = std::min(static_cast<std::size_t>(length), bytes.size() - static_cast<std::size_t>(offset));
    return NVISOUtils::hexStringWithData(bytes.subspan(static_cast<std::size_t>(offset), n));
}

}  // namespace mx
