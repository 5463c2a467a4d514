// CPU cost of the MX-series link. Frames: building a request frame and scanning an answer.
// Requests: one synchronous command through the executor and the link engine to the emulated
// reader over the loopback and back, as process CPU time per request, compared with the air
// time the same request takes on the audio jack.
//
// The engine's fixed pauses (0.1 s before every frame the reader thread takes) and the
// transports' read time-outs are waits, not work; the clock runs 100 times faster so that an
// iteration does not sit in them, and the CPU time they leave is what the request costs.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "bench/sdk/mx/AirTime.h"
#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sdk/mx/link/NVFrameScanner.h"
#include "sim/readers/mx/MxLoopback.h"

namespace {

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
    const double cpuStart = mx::bench::processCpuSeconds();
    for (auto _ : state) {
        auto response = executor->invoke(command, 5);
        if (!response || !response->isSuccess()) ++failures;
    }
    const double cpuPerRequest = (mx::bench::processCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
    const double air = mx::bench::airSeconds(reader->trace().at(0).raw);
    executor->destroy();
    state.counters["cpu_us_per_request"] = cpuPerRequest * 1e6;
    state.counters["air_ms"] = air * 1e3;
    state.counters["cpu_share_of_air_%"] = 100.0 * cpuPerRequest / air;
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_RequestThroughExecutorAndLink)->UseRealTime()->Iterations(200);

}  // namespace
