// One frame of the heaviest screens as the window draws it: the whole key window laid out, drawn
// into the window backend's frame buffer and shown, at the scale a 1080-pixel-high screen gives
// (2.75 pixels a point). A frame must take under 16 ms for the window to keep up with 60 frames
// a second. The screens, on the simulated platform with the merchant signed in:
// - the service home: the advertisement band, the banner carousel and the grid of services;
// - the mall home: its categories and goods;
// - the transfer checkout with its number keypad up (the card number being typed).
// Each iteration draws one whole frame; the screen does not change between them, so what is
// timed is the drawing alone.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/services/ConvenientServiceViewController.h"
#include "app/services/ServiceOrderScenes.h"
#include "app/services/ServiceScenes.h"
#include "app/services/TransferViewController.h"
#include "bench/app/FixtureRig.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/BannerView.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/display/Display.h"
#include "tests/app/mall/MallFixture.h"

namespace {

namespace ui = platform::ui;

constexpr double kScale = 2.75;

// The mall's world with the service screens as the application registers them.
struct Screens : malltest::MallTest {
    void SetUp() override {
        app::addSceneRegistrar(app::registerServiceOrderScenes);
        app::addSceneRegistrar(app::registerServiceScenes);
        // This device has shown the service home's first-run guide before.
        platform::store::UserDefaults::standard().setObject("YES",
                                                            app::ConvenientServiceViewController::kIntroViewedKey);
        malltest::MallTest::SetUp();
        if (::testing::Test::HasFatalFailure()) return;
        signIn(malltest::kMerchant, malltest::kPassword);
        settle();
    }
    std::shared_ptr<ui::NavigationController> tabNav(std::size_t i) {
        auto tab = app::MarovellTabBarController::getMarovellTabBarController();
        return tab ? std::dynamic_pointer_cast<ui::NavigationController>(tab->viewControllers().at(i)) : nullptr;
    }
    ui::Window& window() { return *ui_.window(); }
    platform::VirtualClock& clock() { return ui_.clock(); }

    enum class Screen { serviceHome, mallHome, transferWithKeypad };

    // Brings `screen` up; false when it could not be reached.
    bool show(Screen screen) {
        auto& d = driver();
        switch (screen) {
            case Screen::serviceHome:
                if (!d.tapTitle("服务")) return false;
                settle();
                return true;
            case Screen::mallHome:
                if (!d.tapTitle("商城")) return false;
                settle();
                return static_cast<bool>(mall());
            case Screen::transferWithKeypad: {
                if (!d.tapTitle("服务")) return false;
                auto form = ui::Storyboard::instantiate("Main", "TransferViewController");
                if (!form) return false;
                tabNav(0)->pushViewController(form, false);
                settle();
                auto field = d.find<ui::TextField>("cardNumber");
                if (!field || !field->becomeFirstResponder()) return false;
                d.type("cardNumber", "6222021234567890");
                settle();
                return static_cast<bool>(window().shownInputView());
            }
        }
        return false;
    }
};

using Screen = Screens::Screen;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The window backend on SDL's offscreen driver, as on a desktop but without one: the same frame
// buffer, comparison and copy to the window's surface.
std::unique_ptr<ui::display::Display> offscreenDisplay(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    ui::display::DisplaySettings settings;
    settings.scale = kScale;
    auto display = ui::display::Display::open(settings, error);
    if (!display) state.SkipWithError(error.c_str());
    return display;
}

void BM_Frame(benchmark::State& state, Screen screen) {
    benchrig::Rig<Screens> rig;
    std::unique_ptr<ui::display::Display> display;
    if (!rig.setUp() || !rig.show(screen))
        state.SkipWithError("the screen could not be brought up");
    else if ((display = offscreenDisplay(state)))
        for (auto _ : state) display->pump(true);
    if (display) {
        state.counters["width"] = display->pixelWidth();
        state.counters["height"] = display->pixelHeight();
    }
    display.reset();
    rig.tearDown();
}

// The service home left alone: one turn of its carousel a carousel interval, on a virtual clock
// moved a frame's time at a time, as the window's loop wakes for each frame due. Each iteration
// is one interval; idle_pct is the share of a core the window takes over it (goal: under 1).
void BM_ServiceHomeIdle(benchmark::State& state) {
    benchrig::Rig<Screens> rig;
    std::unique_ptr<ui::display::Display> display;
    if (!rig.setUp() || !rig.show(Screen::serviceHome)) {
        state.SkipWithError("the screen could not be brought up");
    } else if ((display = offscreenDisplay(state))) {
        display->pump(true);
        const auto interval = ui::BannerView::kDefaultAutoScrollInterval;
        long frames = display->framesShown();
        const double cpu0 = cpuSeconds();
        for (auto _ : state)
            for (auto t = ui::display::Display::kFrameInterval; t <= interval;
                 t += ui::display::Display::kFrameInterval) {
                rig.clock().advance(ui::display::Display::kFrameInterval);
                display->pump();
            }
        const double cpu = cpuSeconds() - cpu0;
        const double seconds = std::chrono::duration<double>(interval).count() * double(state.iterations());
        state.counters["idle_pct"] = 100 * cpu / seconds;
        state.counters["frames"] =
            benchmark::Counter(double(display->framesShown() - frames), benchmark::Counter::kAvgIterations);
    }
    display.reset();
    rig.tearDown();
}

BENCHMARK_CAPTURE(BM_Frame, service_home, Screen::serviceHome)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(BM_Frame, mall_home, Screen::mallHome)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(BM_Frame, transfer_with_keypad, Screen::transferWithKeypad)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(BM_ServiceHomeIdle)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
