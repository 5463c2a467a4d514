// The signature's own cost when the card-holder confirms: the pad's canvas (a 375x667 screen
// turned on its side, at 2 pixels a point) drawn with one stroke and encoded as a drawing's PNG,
// as the checkout does before uploading it. A fresh image a payment; the canvas's buffer is
// reused as it is in the application once the last payment's image is let go.
#include <benchmark/benchmark.h>

#include "platform/image/Png.h"
#include "platform/ui/Application.h"
#include "platform/ui/DrawingView.h"

namespace {

namespace ui = platform::ui;

void BM_SignatureSnapshotAndEncode(benchmark::State& state) {
    ui::Application::shared().setScreenScale(2);
    // The pad's canvas on a 375x667 screen turned on its side: 667 - 2 x 16 by 375 - 44 - 38 - 56.
    auto pad = std::make_shared<ui::DrawingView>(ui::Rect{0, 0, 635, 237});
    pad->setBackgroundColor(ui::Color::white());
    pad->setBorder(1, ui::Color::hex("d5d5d5"));
    pad->setLineWidth(6);
    pad->touchesBegan({40, 60});
    pad->touchesMoved({160, 120});
    pad->touchesMoved({300, 50});
    pad->touchesEnded({420, 140});
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto image = pad->sharedImage();
        auto png = platform::image::encodePNG(*image, platform::image::PngContent::drawing);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_SignatureSnapshotAndEncode)->Unit(benchmark::kMillisecond);

}  // namespace
