// The phone's command frames as the reader takes them apart: 'M', the payload length, the
// payload (the 248..251-byte padding of the F2F and Bell-202 frames removed), the Bell-202
// MAC under the reader's copy of the key, and the XOR check byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/readers/itavo_audio/ReaderModems.h"

namespace sim::itavo {

using MacKey = std::array<std::uint8_t, 8>;

// One command: 00 | class | sub | time-out | length (2) | data.
struct HostCommand {
    std::uint8_t cls = 0;
    std::uint8_t sub = 0;
    std::uint8_t timeout = 0;
    Bytes data;
    Bytes payload;
    std::uint16_t code() const { return static_cast<std::uint16_t>(cls << 8 | sub); }
};

enum class FrameFault { none, noFrame, badLength, badCheck, badMac, badPadding };
const char* faultName(FrameFault fault);

// The first frame in `bytes` that checks, trying every 'M' in turn (a reader need not give
// up on a noise byte). `fault` tells why nothing was found (the last failure seen).
std::optional<HostCommand> findHostFrame(std::span<const std::uint8_t> bytes, Modem modem, const MacKey& key,
                                         FrameFault& fault);

// The 4-byte MAC of the Bell-202 frame: the payload padded with zeros to whole 8-byte
// blocks, the blocks XORed together, that block encrypted with single DES under `key`.
std::array<std::uint8_t, 4> commandMac(std::span<const std::uint8_t> payload, const MacKey& key);

// 'm' L 00 class sub status n(2) data XOR.
Bytes answerFrame(std::uint8_t cls, std::uint8_t sub, std::uint8_t status, std::span<const std::uint8_t> data);

}  // namespace sim::itavo
