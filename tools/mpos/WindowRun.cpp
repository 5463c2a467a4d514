#include "WindowRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "SimulatedWorld.h"
#include "StartupCheck.h"
#include "WindowWorld.h"
#include "app/config/AppConfig.h"
#include "app/shell/ApplicationMain.h"
#include "app/startup/AppDelegate.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DoubleClick.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toast.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace mpos {
namespace {

namespace ui = platform::ui;
namespace fs = std::filesystem;

// The controllers a person sees, from the window's root through presentations and
// containers: "SideMenuController > MarovellTabBarController > …".
std::string shownScreen(const ui::Window& window) {
    std::string chain;
    for (auto vc = window.rootViewController(); vc;) {
        chain += (chain.empty() ? "" : " > ") + vc->className();
        if (auto p = vc->presentedViewController())
            vc = p;
        else
            vc = vc->contentViewController();
    }
    return chain;
}

// Writes `text` to `path` through a temporary file and a rename, so a reader never sees half.
bool writeWhole(const fs::path& path, const std::function<bool(const std::string&)>& write) {
    std::string temp = path.string() + ".tmp";
    if (!write(temp)) return false;
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

// What --shots writes after each frame shown.
class Shots {
  public:
    Shots(std::ostream& out, ui::display::Display& display, fs::path dir)
        : out_(out), display_(display), dir_(std::move(dir)) {}

    void frameShown() {
        auto window = ui::Application::shared().keyWindow();
        if (!window) return;
        std::string screen = shownScreen(*window);
        if (!dir_.empty()) {
            double scale = display_.scale();
            (void)writeWhole(dir_ / "shown.png",
                             [&](const std::string& temp) { return ui::Renderer::writePNG(*window, temp, scale); });
            // One line each: the screen, the window, then the named views' boxes in pixels.
            std::ostringstream text;
            // "moving 1" while a view is on its way (a slide, a push): what is shown is not at rest.
            bool moving = false;
            const platform::Instant now = platform::Clock::get().now();
            ui::forEachView(window, [&](const std::shared_ptr<ui::View>& v) { moving = moving || v->isMoving(now); });
            text << "screen " << screen << "\nwindow " << display_.x11Window() << "\nframe " << display_.framesShown()
                 << "\nmoving " << (moving ? 1 : 0) << "\n";
            // "editing NAME": the field that typing reaches now (none: "editing").
            auto typing = ui::KeyboardInput::target(*window);
            text << "editing" << (typing && !typing->name().empty() ? " " + typing->name() : "") << "\n";
            ui::forEachView(window, [&](const std::shared_ptr<ui::View>& v) {
                if (!v->isVisible() || covered(*window, *v)) return;
                ui::Rect r = v->frameInWindow();
                std::ostringstream box;
                box << std::lround(r.x * scale) << " " << std::lround(r.y * scale) << " "
                    << std::lround(r.width * scale) << " " << std::lround(r.height * scale);
                if (!v->name().empty()) text << "view " << v->name() << " " << box.str() << "\n";
                // "field NAME TEXT": what a named field shows (a secure one, a dot a character).
                if (auto input = dynamic_cast<const ui::TextInput*>(v.get()); input && !v->name().empty())
                    text << "field " << v->name() << " " << oneLine(input->shownText()) << "\n";
                if (std::string shown = shownText(*v); !shown.empty())
                    text << "text " << box.str() << " " << shown << "\n";
            });
            (void)writeWhole(dir_ / "shown.txt", [&](const std::string& temp) {
                std::ofstream f(temp);
                f << text.str();
                return static_cast<bool>(f.flush());
            });
        }
        if (screen != last_) {
            out_ << "screen: " << screen << std::endl;
            last_ = screen;
        }
        // With --shots, the progress HUDs' texts as they come and go, so that a waiting state
        // shorter than a look at shown.txt is still seen.
        if (!dir_.empty()) {
            std::string huds;
            ui::forEachView(window, [&](const std::shared_ptr<ui::View>& v) {
                if (dynamic_cast<const ui::ProgressHUD*>(v.get()) && v->isVisible())
                    huds += (huds.empty() ? "" : " | ") + shownText(*v);
            });
            if (huds != lastHuds_) {
                out_ << "hud: " << (huds.empty() ? "(none)" : huds) << std::endl;
                lastHuds_ = huds;
            }
        }
    }

  private:
    // The text a label, a button, a HUD or a toast shows, on one line; none for what is typed.
    static std::string shownText(const ui::View& v) {
        if (!dynamic_cast<const ui::Label*>(&v) && !dynamic_cast<const ui::Button*>(&v) &&
            !dynamic_cast<const ui::ProgressHUD*>(&v) && !dynamic_cast<const ui::ToastView*>(&v))
            return {};
        return oneLine(v.displayText());
    }

    static std::string oneLine(std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }

    static bool covered(ui::Window& window, ui::View& v) {
        for (auto s = v.shared_from_this(); s; s = s->superview())
            if (s->superview().get() == &window && window.isCovered(*s)) return true;
        return false;
    }

    std::ostream& out_;
    ui::display::Display& display_;
    fs::path dir_;
    std::string last_;
    std::string lastHuds_;
};

}  // namespace

bool displaySettings(const app::AppConfig& config, ui::display::DisplaySettings& settings, std::string& error) {
    const auto& section = config.section("display");
    auto scale = section.find("scale");
    if (scale == section.end() || scale->is_null()) return true;
    if (!scale->is_number() || scale->get<double>() < 0 || scale->get<double>() > 8) {
        error = "the \"display\" section's scale must be a number of pixels per point from 0 (fit the screen) to 8";
        return false;
    }
    settings.scale = scale->get<double>();
    return true;
}

int runInWindow(std::ostream& out, ui::display::Display& display, const WindowRunOptions& options) {
    platform::RunLoop::bindMainThread();
    if (!options.shotsDir.empty()) fs::create_directories(options.shotsDir);
    Shots shots(out, display, options.shotsDir);
    display.setFrameObserver([&shots] { shots.frameShown(); });
    // A key still queued when the window closes is dropped.
    auto open = std::make_shared<bool>(true);
    if (options.functionKey || !options.shotsDir.empty())
        display.setFunctionKeyObserver([&out, &shots, &options, open](const std::string& key) {
            platform::postMain([&out, &shots, &options, open, key] {
                if (!*open) return;
                shots.frameShown();
                const bool taken = options.functionKey && options.functionKey(key);
                if (!taken && !options.shotsDir.empty()) out << key << ": nothing happens" << std::endl;
            });
        });
    // With --shots, for the window tests: the window losing the front to another and taking it
    // back (a person's trip to the desktop's settings), the double click it goes by (read again
    // as it comes back), and each press with the desktop's time of it, by which a test tells the
    // gap between two presses as the window saw it.
    if (!options.shotsDir.empty()) {
        auto doubleClick = [&out, &display] {
            const auto& s = platform::ui::doubleClickSettings();
            out << "window: a double click is a press within "
                << std::chrono::duration_cast<std::chrono::milliseconds>(s.interval).count() << " ms and "
                << std::lround(s.distance * display.scale()) << " pixels of the one before" << std::endl;
        };
        doubleClick();
        display.setFocusObserver([&out, doubleClick](bool front) {
            out << (front ? "window: in front again" : "window: behind another") << std::endl;
            if (front) doubleClick();
        });
        display.setPressObserver([&out](int x, int y, std::optional<std::uint32_t> desktopMs) {
            out << "window: press " << x << " " << y;
            if (desktopMs) out << " at " << *desktopMs;
            out << std::endl;
        });
    }
    // The application asking to end (a forced update refused) closes the window.
    int exitStatus = 0;
    app::AppDelegate::setExitHook([&](int status) {
        exitStatus = status;
        display.close();
    });
    // A start-up the platform refused, or that reached nothing, is said at once on stderr; the
    // window stays (the application shows what it can) and the run ends with status 1.
    bool startupFailed = false;
    StartupCheck startup([&startupFailed](const std::string& failure) {
        if (failure.empty()) return;
        std::cerr << "mpos run: " << failure << std::endl;
        startupFailed = true;
    });
    auto delegate = app::launchApplication();
    out << "window open on " << display.driver() << " at " << display.scale() << " pixels a point ("
        << display.pixelWidth() << "x" << display.pixelHeight() << "); closing it ends the application" << std::endl;
    display.run();
    *open = false;
    display.setFrameObserver(nullptr);
    display.setFunctionKeyObserver(nullptr);
    display.setFocusObserver(nullptr);
    display.setPressObserver(nullptr);
    // Settings and secrets are written through as they change; make sure nothing is left.
    bool saved = platform::store::UserDefaults::standard().synchronize();
    app::AppDelegate::setShared(nullptr);
    app::AppDelegate::setExitHook(nullptr);
    if (!saved) {
        std::cerr << "mpos run: the settings could not be written\n";
        return 1;
    }
    out << "window closed" << std::endl;
    return exitStatus != 0 ? exitStatus : startupFailed ? 1 : 0;
}

int runSimulatedInWindow(std::ostream& out, const WindowRunOptions& options) {
    platform::log::setMinimumLevel(platform::log::Level::warning);
    platform::RunLoop::bindMainThread();
    std::string error;
    ui::display::DisplaySettings settings;
    if (auto defaults = app::AppConfig::load(app::AppConfig::defaultPath(), error)) {
        if (!displaySettings(*defaults, settings, error)) {
            std::cerr << "mpos run: " << error << "\n";
            return 2;
        }
    }
    auto display = ui::display::Display::open(settings, error);
    if (!display) {
        std::cerr << "mpos run: " << error << "; `make demo` shows the screens without one\n";
        return 1;
    }
    // The application keeps what it keeps on a phone (the account, the chosen reader), apart
    // from what it keeps for a real platform, and the simulated platform what it was told (the
    // readers bound, the cards verified, the payments): both start from nothing, the platform
    // from its seed, once the folder is removed.
    const fs::path settingsFolder = platform::store::Sandbox::dataFolder(kSimulatedSettingsFolder);
    SimulatedWorld world("", settingsFolder);
    if (!world.start(out)) return 1;
    // For the window tests: the bound Itavo BLE reader in range but refusing every link, so that a
    // search for it ends in link attempts that fail.
    if (const char* refuse = std::getenv(kRefuseBleLinksVariable); refuse && std::string_view(refuse) == "1") {
        world.itavoBleReader()->setRefusesLinks(true);
        out << "the emulated Itavo BLE reader refuses every link (" << kRefuseBleLinksVariable << "=1)\n";
        // Each refusal is said as the radio's thread decides it, whatever the main thread is doing:
        // a test tells from these lines whether the window answered during a link attempt. One
        // write a line on stderr, so that it never lands inside a line the main thread is writing.
        world.itavoBleReader()->setLinkRequestObserver([](int asked) {
            const std::string line =
                "the emulated Itavo BLE reader refused link request " + std::to_string(asked) + "\n";
            (void)!::write(STDERR_FILENO, line.data(), line.size());
        });
    }
    out << "settings and the simulated platform's records kept in " << settingsFolder.string()
        << " (remove it to start from the seed)\n";
    // The jack as the person left it, the camera's picture, and the keys that change them.
    WindowWorld jackAndCamera(out, settingsFolder);
    jackAndCamera.start();
    // Each address the application has the opener open (a settings page, a phone number) is
    // said, the simulated opener's record of what it would open.
    platform::UrlOpener::shared().setHandler([&out](const std::string& url) { out << "opened: " << url << std::endl; });
    out << "sign in as 13800138000 with the pass word 123456\n";
    WindowRunOptions run = options;
    run.functionKey = [&jackAndCamera](const std::string& key) { return jackAndCamera.key(key); };
    int status = runInWindow(out, *display, run);
    platform::UrlOpener::shared().setHandler(nullptr);
    return status;
}

}  // namespace mpos
