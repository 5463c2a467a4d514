// The audio session's own work per recorded block (0.2 s): demodulate, parse and deliver to
// a listener that only counts. "per_block" is the time one block takes; the budget is 1 % of
// the block's 0.2 s of audio, 2 ms. Each recording holds a terminal-type answer (a short answer
// parsed and delivered on the main thread is not included: the listener call runs inline
// here because the benchmark thread is the main thread).
#include "sdk/itavo/SquareFskModulator.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/vcom.h"

#include "platform/core/RunLoop.h"
#include "tests/sdk/itavo/AnswerFrames.h"

#include <benchmark/benchmark.h>

namespace {

using namespace itavo;

class Counting : public SwiperStateChangedListener {
  public:
    void dataArrive(SwiperResult*, int) override { ++records; }
    void onDeviceKind(int) override { ++records; }
    int records = 0;
};

// 0.2 s blocks at 32 kHz: an answer of `dataBytes` bytes of data, then silence, then blocks
// of silence, as the recorder hears them between commands.
std::vector<std::int16_t> recording(std::size_t dataBytes) {
    SquareFskModulator reader(k4kModulation);
    const Bytes frame = test::answerFrame(Command::k0208ConOper, 0x00, Bytes(dataBytes, 0x5A));
    (void)reader.GetPlayData(frame);
    std::vector<std::int16_t> out(reader.playbuffer().begin(), reader.playbuffer().end());
    out.resize(6400 * 8, 0);
    return out;
}

void BM_SessionBlock4k(benchmark::State& state) {
    platform::RunLoop::bindMainThread();
    vcom& session = vcom::getInstance();
    auto listener = std::make_shared<Counting>();
    session.setEventListener(listener);
    session.setCommmunicatinMode(1);
    session.recorder().setSession(&session);
    const auto audio = recording(static_cast<std::size_t>(state.range(0)));
    std::size_t blocks = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < audio.size(); at += 6400) {
            session.recorder().MyInputBufferHandler(audio.data() + at, 6400, true);
            ++blocks;
        }
    }
    benchmark::DoNotOptimize(listener->records);
    state.counters["per_block"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["answers"] = listener->records;
}
BENCHMARK(BM_SessionBlock4k)->Arg(20)->Arg(400);

}  // namespace
