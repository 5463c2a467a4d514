// The yardsticks of the MX-series benchmarks: the air time of a link frame on the audio jack, and
// the CPU time the process has used.
#pragma once

#include <time.h>
#include <cstddef>
#include <cstdint>

#include "sdk/mx/model/Bytes.h"

namespace mx::bench {

inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Air time on the audio jack of one request frame, host to reader only (the shorter estimate):
// the audio link wraps the frame in 6 bytes (start, flags and length, kind, CRC, end); the send
// waveform is 300 + 100 carrier cycles, the bits least significant first (a 0 bit is 20 output
// frames, a 1 bit 14), 64 + 128 carrier cycles of 20 frames, padded to whole 4800-frame buffers,
// at 48000 frames a second. The 9-byte 1D08 request becomes 15 bytes: 11,840 carrier frames and
// about 2,000 bit frames, padded to 14,400 frames, 0.3 s. The CRC byte is counted as 00; the
// padding to whole buffers absorbs the difference.
inline double airSeconds(const mx::Bytes& linkFrame) {
    mx::Bytes audio{0xA5, 0x60, static_cast<std::uint8_t>(linkFrame.size() + 1), 0x11};
    audio.insert(audio.end(), linkFrame.begin(), linkFrame.end());
    audio.insert(audio.end(), {0x00, 0x5A});
    std::size_t frames = (300 + 100 + 64 + 128) * 20;
    for (std::uint8_t byte : audio) {
        for (int bit = 0; bit < 8; ++bit) frames += (byte >> bit & 1) ? 14 : 20;
    }
    frames = (frames + 4799) / 4800 * 4800;
    return static_cast<double>(frames) / 48000.0;
}

}  // namespace mx::bench
