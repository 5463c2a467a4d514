// The window's cost at rest: the share of one core the process takes while the window is open
// over a screen that shows nothing new (target: well under 1 %), and over one whose countdown
// label changes once a second (one frame a second). Each iteration runs the display's loop for
// one second of wall time on the real clock; the counters are per iteration. On $DISPLAY when
// there is one, otherwise on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/display/Display.h"

namespace {

namespace ui = platform::ui;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A sign-in-like screen: a title, two fields, a button and a countdown label.
std::shared_ptr<ui::Label> buildScreen(ui::Window& window) {
    auto screen = std::make_shared<ui::View>(window.bounds());
    screen->setBackgroundColor(ui::Color::white());
    window.addSubview(screen);
    screen->addSubview(std::make_shared<ui::Label>(ui::Rect{20, 60, 335, 30}, "商户登录"));
    for (double y : {120.0, 180.0}) {
        auto field = std::make_shared<ui::TextField>(ui::Rect{20, y, 335, 44});
        field->setPlaceholder("请输入手机号码");
        field->setBorder(1, ui::Color::gray(0.8));
        screen->addSubview(field);
    }
    auto button = std::make_shared<ui::Button>(ui::Rect{20, 250, 335, 46}, "登录");
    button->setBackgroundColor(ui::Color::hex("47a8ef"));
    screen->addSubview(button);
    auto countdown = std::make_shared<ui::Label>(ui::Rect{20, 320, 335, 30}, "60秒后重新发送");
    screen->addSubview(countdown);
    return countdown;
}

void runWindow(benchmark::State& state, bool ticking) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::RunLoop::bindMainThread();
    auto window = std::make_shared<ui::Window>(ui::Application::shared().screenBounds());
    window->makeKeyAndVisible();
    auto countdown = buildScreen(*window);
    std::string error;
    ui::display::DisplaySettings settings;
    settings.scale = 2;
    auto display = ui::display::Display::open(settings, error);
    if (!display) {
        state.SkipWithError(error.c_str());
        return;
    }
    int left = 60;
    std::shared_ptr<platform::Timer> tick;
    if (ticking)
        tick = platform::Timer::scheduled(
            platform::RunLoop::main(), std::chrono::seconds(1), true,
            [&](platform::Timer&) { countdown->setText(std::to_string(--left) + "秒后重新发送"); });
    display->pump(true);
    double cpu = 0, wall = 0;
    long frames = display->framesDrawn();
    for (auto _ : state) {
        double c0 = cpuSeconds();
        auto w0 = std::chrono::steady_clock::now();
        display->runUntil(platform::Clock::get().now() + std::chrono::seconds(1));
        cpu += cpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    if (tick) tick->invalidate();
    state.counters["core_percent"] = wall > 0 ? 100 * cpu / wall : 0;
    state.counters["frames_per_s"] = wall > 0 ? double(display->framesDrawn() - frames) / wall : 0;
    state.SetLabel(display->driver());
    display.reset();
    ui::Application::shared().reset();
}

void BM_WindowAtRest(benchmark::State& state) { runWindow(state, false); }
void BM_WindowCountdownTicking(benchmark::State& state) { runWindow(state, true); }

BENCHMARK(BM_WindowAtRest)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowCountdownTicking)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
