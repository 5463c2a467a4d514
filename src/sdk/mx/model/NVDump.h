// Upper-case hexadecimal dumps of bytes, as used in error texts and log lines.
#pragma once

#include <cstddef>
#include <string>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVDump {
  public:
    static std::string hexDumpWithData(ByteView data);
    static std::string hexDumpWithBytes(ByteView bytes, std::size_t length);
    // `length` bytes from `offset` as two upper-case digits each, no separators; the empty text
    // for a length of 0 or less. A range past the end of `bytes` is cut at the end.
    static std::string hexDumpWithBytes(ByteView bytes, std::ptrdiff_t offset, std::ptrdiff_t length);
};

}  // namespace mx
