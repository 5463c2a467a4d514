/*
 * Finds the phone's command frame in a stream of decoded bytes and checks it. findHostFrame tries
 * every 'M' in turn. For each it reads the big-endian payload length n, checks the frame fits,
 * checks the XOR byte, checks the 4-byte MAC from commandMac on Bell-202 frames, and strips the
 * payload padding before building a HostCommand. When no 'M' passes, the fault it reports is the
 * last one seen, and faultName turns it into text for the log.
 */
#include "sim/readers/itavo_audio/HostFrame.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // single DES is only offered through the low-level API
#include <openssl/des.h>

#include <algorithm>
#include <cstring>

namespace sim::itavo {

namespace {

std::uint8_t xorOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (auto b : bytes) x ^= b;
    return x;
}

}  // namespace

const char* faultName(FrameFault fault) {
    switch (fault) {
        case FrameFault::none:
            return "none";
        case FrameFault::noFrame:
            return "no frame";
        case FrameFault::badLength:
            return "length beyond the burst";
        case FrameFault::badCheck:
            return "check byte";
        case FrameFault::badMac:
            return "MAC";
        case FrameFault::badPadding:
            return "padding";
    }
    return "?";
}

std::array<std::uint8_t, 4> commandMac(std::span<const std::uint8_t> payload, const MacKey& key) {
    DES_cblock block = {};
    // Folding each byte into slot i % 8 is the same as zero-padding to whole blocks and XORing
    // them. For example, bytes 8 and 9 of a 10-byte payload go into block[0] and block[1].
    for (std::size_t i = 0; i < payload.size(); ++i) block[i % 8] ^= payload[i];
    DES_cblock k;
    std::memcpy(k, key.data(), sizeof k);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&k, &schedule);
    DES_cblock out;
    DES_ecb_encrypt(&block, &out, &schedule, DES_ENCRYPT);
    return {out[0], out[1], out[2], out[3]};
}

std::optional<HostCommand> findHostFrame(std::span<const std::uint8_t> bytes, Modem modem, const MacKey& key,
                                         FrameFault& fault) {
    fault = FrameFault::noFrame;
    // Only Bell-202 frames carry the MAC, which sits between the payload and the check byte.
    const std::size_t mac = modem == Modem::bell202 ? 4 : 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] != 'M') continue;
        // Three bytes ('M' and two length bytes) are needed, and no later 'M' can have them
        // either, so the scan stops here.
        if (at + 3 > bytes.size()) break;
        const std::size_t n = static_cast<std::size_t>(bytes[at + 1]) << 8 | bytes[at + 2];
        // Failures move on to the next 'M' instead of giving up, so a noise 'M' does not hide a
        // real frame later on. The n >= mac + 6 bound keeps payload[1..5] readable below.
        if (at + 3 + n + 1 > bytes.size() || n < mac + 6) {
            fault = FrameFault::badLength;
            continue;
        }
        auto frame = bytes.subspan(at, n + 4);
        // The check byte follows 'M', the length and the n bytes. For n = 10, the frame is 14
        // bytes and byte 13 must equal the XOR of bytes 0..12.
        if (xorOf(frame.first(n + 3)) != frame[n + 3]) {
            fault = FrameFault::badCheck;
            continue;
        }
        auto payload = frame.subspan(3, n - mac);
        if (mac) {
            const auto expected = commandMac(payload, key);
            if (!std::equal(expected.begin(), expected.end(), frame.begin() + 3 + static_cast<long>(n - mac))) {
                fault = FrameFault::badMac;
                continue;
            }
        }
        // The payload's own length field says how much is data; four zeros beyond it are
        // the padding of the 248..251-byte payloads (never on the 4 kbaud modem).
        const std::size_t declared = 6 + (static_cast<std::size_t>(payload[4]) << 8 | payload[5]);
        if (declared != payload.size()) {
            // Example: the length field gives declared 250 and the payload holds 254 bytes ending
            // in four zeros, so it is cut back to 250. Any other mismatch is refused.
            const bool padded = modem != Modem::fourK && declared >= 248 && declared <= 251 &&
                                payload.size() == declared + 4 &&
                                std::all_of(payload.begin() + static_cast<long>(declared), payload.end(),
                                            [](auto b) { return b == 0; });
            if (!padded) {
                fault = FrameFault::badPadding;
                continue;
            }
            payload = payload.first(declared);
        }
        HostCommand command;
        command.cls = payload[1];
        command.sub = payload[2];
        command.timeout = payload[3];
        command.data.assign(payload.begin() + 6, payload.end());
        command.payload.assign(payload.begin(), payload.end());
        fault = FrameFault::none;
        return command;
    }
    return std::nullopt;
}

}  // namespace sim::itavo
