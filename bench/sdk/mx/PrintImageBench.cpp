// CPU cost of printing a receipt image: a 384-dot-wide picture converted to black and white, cut
// into blocks and packed into the print commands' link frames, against the air time those frames
// take on the audio jack (host to reader only; the answers would add more). The conversion's
// share of the air time is the figure that matters: it should stay under 1%.
#include <benchmark/benchmark.h>

#include "bench/sdk/mx/AirTime.h"
#include "sdk/mx/device/PrintImage.h"
#include "sdk/mx/device/PrinterCommands.h"
#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/model/NVCommandSerializer.h"

namespace {

// A receipt-like picture: text-like strokes and a frame on white, `rows` high.
platform::image::Image receipt(int rows) {
    platform::image::Image image;
    image.width = 384;
    image.height = rows;
    image.rgba.assign(static_cast<std::size_t>(image.width) * rows * 4, 0xFF);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool ink = x < 4 || x >= 380 || (y % 24 < 16 && (x * 7 + y * 3) % 11 < 4);
            if (!ink) continue;
            auto* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            p[0] = p[1] = p[2] = 0x10;
        }
    }
    return image;
}

// The link frames of the image's print commands.
std::vector<mx::Bytes> printFrames(const platform::image::Image& image) {
    static const mx::NVMXPayloadSerializer codec;
    const mx::RawImage raw = mx::RawImage::fromImage(image);
    auto converted = mx::printimage::grayBinaryDataWithImage(raw);
    auto layout = mx::printimage::layoutFor(raw.width, raw.height, 0);
    const mx::UIImagePixBuffer pixels(*converted, static_cast<float>(raw.width), static_cast<float>(raw.height));
    std::vector<mx::Bytes> frames;
    std::uint8_t serial = 1;
    for (const auto& [first, rows] : layout.value().blocks) {
        auto block = mx::printimage::calcBufferWithBitmap(pixels, first, rows, raw.width, 0);
        auto command = mx::NVCmdPrintData::initWithBitmap(std::move(*block));
        auto body = codec.toRequestPayload(*command);
        const std::uint8_t serials[] = {serial++};
        auto payload = mx::makeupLinkPayload(serials, mx::Bytes{0x1B, 0x50}, body.value());
        mx::Bytes frame{mx::STX};
        frame.insert(frame.end(), payload->begin(), payload->end());
        frame.push_back(mx::linkLRC(*payload));
        frames.push_back(std::move(frame));
    }
    return frames;
}

void BM_ReceiptImageConvertAndPack(benchmark::State& state) {
    const auto image = receipt(static_cast<int>(state.range(0)));
    double air = 0;
    for (const auto& frame : printFrames(image)) air += mx::bench::airSeconds(frame);
    const double cpuStart = mx::bench::processCpuSeconds();
    for (auto _ : state) benchmark::DoNotOptimize(printFrames(image));
    const double cpu = (mx::bench::processCpuSeconds() - cpuStart) / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_image"] = cpu * 1e3;
    state.counters["air_s"] = air;
    state.counters["cpu_share_of_air_%"] = 100.0 * cpu / air;
}
BENCHMARK(BM_ReceiptImageConvertAndPack)->Arg(240)->Arg(960)->Unit(benchmark::kMillisecond);

}  // namespace
