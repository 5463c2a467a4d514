// CPU cost of the MX-series link. Frames: building a request frame and scanning an answer.
// Requests: one synchronous command through the executor and the link engine to the emulated
// reader over the loopback and back, as process CPU time per request, compared with the air
// time the same request takes on the audio jack.
//
// The engine's fixed pauses (0.1 s before every frame the reader thread takes) and the
// transports' read time-outs are waits, not work; the clock runs 100 times faster so that an
// iteration does not sit in them, and the CPU time they leave is what the request costs.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <optional>

#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sdk/mx/link/NVFrameScanner.h"
#include "sim/readers/mx/MxLoopback.h"

namespace {

double processCpuSeconds() {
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
double airSeconds(const mx::Bytes& linkFrame) {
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

void BM_LinkFrameBuildAndScan(benchmark::State& state) {
    const mx::Bytes body(static_cast<std::size_t>(state.range(0)), 0x5A);
    const std::uint8_t serial[] = {0x01};
    for (auto _ : state) {
        auto payload = mx::makeupLinkPayload(serial, mx::Bytes{0x1D, 0x08}, body);
        mx::Bytes frame{mx::STX};
        frame.insert(frame.end(), payload->begin(), payload->end());
        frame.push_back(mx::linkLRC(*payload));
        std::size_t pos = 0;
        auto read = [&](std::uint32_t count) -> std::optional<mx::Bytes> {
            mx::Bytes out(frame.begin() + static_cast<std::ptrdiff_t>(pos),
                          frame.begin() + static_cast<std::ptrdiff_t>(pos + count));
            pos += count;
            return out;
        };
        auto scanned = mx::NVFrameScanner::scan(read, [] { return false; });
        benchmark::DoNotOptimize(scanned);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (state.range(0) + 9));
}
BENCHMARK(BM_LinkFrameBuildAndScan)->Arg(0)->Arg(256)->Arg(1532);

void BM_RequestThroughExecutorAndLink(benchmark::State& state) {
    platform::ScopedClock fast(std::make_shared<platform::ScaledClock>(100));
    auto reader = sim::MxReaderEmulator::create();
    auto executor = mx::NVDefaultDeviceExecutor::initWithConnector(std::make_shared<sim::MxLoopbackConnector>(reader),
                                                                   sim::MxLoopbackConnParams(), nullptr);
    auto command = std::make_shared<mx::NVCmdCancelAndReset>();
    std::int64_t failures = 0;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        auto response = executor->invoke(command, 5);
        if (!response || !response->isSuccess()) ++failures;
    }
    const double cpuPerRequest = (processCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
    const double air = airSeconds(reader->trace().at(0).raw);
    executor->destroy();
    state.counters["cpu_us_per_request"] = cpuPerRequest * 1e6;
    state.counters["air_ms"] = air * 1e3;
    state.counters["cpu_share_of_air_%"] = 100.0 * cpuPerRequest / air;
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_RequestThroughExecutorAndLink)->UseRealTime()->Iterations(200);

}  // namespace
