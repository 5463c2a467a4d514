// The phone's command frames as the reader takes them apart: 'M', the payload length, the
// payload (the 248..251-byte padding of the F2F and Bell-202 frames removed), the Bell-202
// MAC under the reader's copy of the key, and the XOR check byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/readers/itavo_audio/ReaderModems.h"
#include "sim/readers/itavo_common/ReaderAnswers.h"

namespace sim::itavo {

enum class FrameFault { none, noFrame, badLength, badCheck, badMac, badPadding };
const char* faultName(FrameFault fault);

// The first frame in `bytes` that checks, trying every 'M' in turn (a reader need not give
// up on a noise byte). `fault` tells why nothing was found (the last failure seen).
std::optional<HostCommand> findHostFrame(std::span<const std::uint8_t> bytes, Modem modem, const MacKey& key,
                                         FrameFault& fault);

// The 4-byte MAC of the Bell-202 frame: the payload padded with zeros to whole 8-byte
// blocks, the blocks XORed together, that block encrypted with single DES under `key`.
std::array<std::uint8_t, 4> commandMac(std::span<const std::uint8_t> payload, const MacKey& key);

}  // namespace sim::itavo
