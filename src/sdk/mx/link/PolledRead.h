// The read of the audio-jack and BLE connections: `count` bytes after `offset` from a byte
// queue that is polled every 0.35 s, with a time-out counted in whole seconds of the wall
// clock (a read that finds nothing with a time-out of 1 s fails 1.05 to 2.1 s after it began).
// The bytes before the offset are taken and dropped; bytes taken before a time-out are lost.
#pragma once

#include <cstdint>
#include <optional>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Error.h"

namespace mx {

class NVDataQueue;

// The bytes, or none with `error` ("read buffer timeout!", -1) when given.
std::optional<Bytes> pollRead(NVDataQueue& queue, std::uint32_t count, std::uint32_t offset, int timeoutSeconds,
                              ErrorPtr* error);

}  // namespace mx
