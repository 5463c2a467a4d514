/*
 * Launches the application, headless or in a window, and prints what start-up learned.
 * launchAndReport watches the login notification and hands start-up a reader manager that records
 * the kinds it is given. It launches, runs the main loop until the exchanges end, then prints the
 * session's company details, first screen, reader kinds, chosen device type and any update alert.
 * runStartupDemo adds an observer on the simulated platform to print each exchange. runApplication
 * loads the configuration and installs the audio, desktop and device backends before the window
 * run or the headless report.
 */
#include "Launch.h"

#include "DeviceServices.h"
#include "StartupCheck.h"

#include <any>
#include <functional>
#include <iostream>
#include <mutex>
#include <vector>

#include "app/data/UserBaseData.h"
#include "app/shell/ApplicationMain.h"
#include "app/startup/AppDelegate.h"
#include "app/startup/ReaderManagerSeam.h"
#include "platform/audio/AudioBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/mpos/DesktopBackends.h"

namespace mpos {
namespace {

// The reader manager, remembering what start-up hands it.
class RecordingPosManager : public app::PosManagerSeam {
  public:
    void posNotification() override { manager.posNotification(); }
    // Each call is recorded before it is passed on, with "(none)" when start-up gave no kinds, so
    // the report lists every hand-over in order.
    void getDevice(const std::optional<std::string>& kinds) override {
        handed.push_back(kinds.value_or("(none)"));
        manager.getDevice(kinds);
    }
    bool getPluggedType() override { return manager.getPluggedType(); }
    app::ReaderManagerSeam manager;
    std::vector<std::string> handed;
};

std::string text(const std::optional<std::string>& value) { return value ? *value : "(none)"; }

std::string withoutDeclaration(const std::string& xml) {
    // Drops what precedes the first "<Rolvo"; the text is kept whole when it does not occur.
    auto root = xml.find("<Rolvo");
    return root == std::string::npos ? xml : xml.substr(root);
}

// Launches and waits; prints the application's state afterwards. Returns 0 when the exchanges
// ended and the platform answered each one without refusing it; otherwise writes one line
// saying why to stderr, starting with `command`, and returns 1.
int launchAndReport(std::ostream& out, const char* command, const std::function<void()>& beforeReport = {}) {
    platform::RunLoop::bindMainThread();
    StartupCheck startup;
    std::vector<bool> isLogin;
    auto token = platform::events::NotificationCenter::defaultCenter().addObserver(
        app::AppDelegate::kIsLoginNotification,
        [&](const platform::events::Notification& n) { isLogin.push_back(std::any_cast<bool>(n.object)); });
    auto pos = std::make_shared<RecordingPosManager>();
    app::StartupSeams seams;
    seams.posManager = pos;
    // The hook only prints, so a launch that would end the application carries on to the report.
    app::AppDelegate::setExitHook(
        [&out](int status) { out << "   (the application would end here, status " << status << ")\n"; });
    // The shell's first screen (sign-in, the initial scene of "Main") in the window, then the
    // delegate's launch steps.
    auto delegate = app::launchApplication(seams);
    auto window = delegate->window();
    platform::RunLimits limits;
    limits.realLimit = std::chrono::seconds(70);
    // Waits until no HTTP exchange is in flight, with a 70-second real-time guard; the report is
    // printed either way, and the result is checked only afterwards.
    bool done = platform::runMainUntil([] { return platform::HttpClient::inFlight() == 0; }, limits);

    // Runs before the session is read, so a caller can finish its own work, such as stopping an
    // observer, first.
    if (beforeReport) beforeReport();
    auto session = app::AppDelegate::getUserBaseData();
    out << "== what the application learned\n";
    out << "  company: " << text(session->company()) << " (" << text(session->shortCompary()) << ")\n";
    out << "  web site: " << text(session->website()) << ", customer service: " << text(session->customerService())
        << "\n";
    if (auto root = window->rootViewController()) {
        auto first = root->contentViewController();
        out << "  first screen: " << (first ? first->className() + " in " : std::string()) << root->className() << "\n";
    } else {
        out << "  first screen: none\n";
    }
    out << "  allowed reader kinds: " << text(session->device()) << "\n";
    out << "  handed to the reader manager:";
    for (const auto& kinds : pos->handed) out << " " << kinds;
    out << (pos->handed.empty() ? " nothing\n" : "\n");
    // kNoDeviceType means no reader has been chosen yet.
    auto kind = platform::store::UserDefaults::standard().integerForKey(app::AppDelegate::kDefDeviceTypeKey);
    out << "  defDeviceType: " << kind << (kind == app::AppDelegate::kNoDeviceType ? " (no reader chosen yet)" : "")
        << "\n";
    if (isLogin.empty()) out << "  IsLoginNotification: not posted\n";
    for (bool forced : isLogin)
        out << "  IsLoginNotification: " << (forced ? "YES (a forced update is pending)" : "NO") << "\n";
    if (auto alert = std::dynamic_pointer_cast<platform::ui::AlertController>(
            window->rootViewController() ? window->rootViewController()->presentedViewController() : nullptr)) {
        out << "  update alert: " << alert->title() << " / " << alert->message() << "\n";
    }
    // The shared delegate is dropped only after the report has read everything through it.
    app::AppDelegate::setShared(nullptr);
    // A wait that ran out is reported before any start-up failure; each case prints one line to
    // standard error and returns 1.
    if (!done) {
        std::cerr << command << ": the exchanges with the payment platform did not end\n";
        return 1;
    }
    if (std::string failure = startup.failure(); !failure.empty()) {
        std::cerr << command << ": " << failure << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int runStartupDemo(std::ostream& out, SimulatedWorld& world) {
    // The observer may add exchanges while the report reads them, so both sides take this lock.
    std::mutex mutex;
    std::vector<sim::SimExchange> seen;
    world.platform().setObserver([&](const sim::SimExchange& e) {
        std::lock_guard lock(mutex);
        seen.push_back(e);
    });
    out << "== start-up: the application launches headless and asks the platform for the agreement and the client "
           "update\n";
    return launchAndReport(out, "mpos demo", [&] {
        // The observer is removed first, so no exchange is added while the list is printed.
        world.platform().setObserver(nullptr);
        std::lock_guard lock(mutex);
        for (const auto& e : seen) {
            // A request that could not be read shows "(unreadable)", and a failed signature check
            // shows as REFUSED.
            out << "-> " << (e.request ? e.request->operation : "(unreadable)")
                << (e.signatureValid ? " (signature verified)" : " (signature REFUSED)") << "\n   " << e.requestXml
                << "\n<- HTTP " << e.httpStatus << "\n   " << withoutDeclaration(e.replyBody) << "\n";
        }
    });
}

int runApplication(std::ostream& out, const std::string& configFile, const WindowRunOptions* window) {
    std::string error;
    auto config = app::AppConfig::load(configFile, error);
    // Configuration and backend failures return 2, distinct from the 1 a failed launch returns.
    if (!config) {
        std::cerr << "mpos run: " << error << "\n";
        return 2;
    }
    // The audio jack: the simulated one unless the "audio" section names a sound device.
    platform::audio::BackendSettings settings;
    const auto& audio = config->section("audio");
    // Each audio key missing from the section takes its default: the simulated backend, an empty
    // device and no config file.
    settings.backend = audio.value("backend", std::string("simulated"));
    settings.device = audio.value("device", std::string());
    settings.configFile = audio.value("config", std::string());
    if (auto installed = platform::audio::installBackend(settings); !installed.isOk()) {
        std::cerr << "mpos run: " << installed.text() << "\n";
        return 2;
    }
    if (std::string desktop; !installDesktopBackends(config->raw, desktop)) {
        std::cerr << "mpos run: " << desktop << "\n";
        return 2;
    }
    if (!installDeviceServices(*config, out)) return 2;
    platform::ui::display::DisplaySettings display;
    // Display settings are read only when a window was asked for.
    if (window && !displaySettings(*config, display, error)) {
        std::cerr << "mpos run: " << error << "\n";
        return 2;
    }
    // The configuration is installed only after every backend succeeded, and is uninstalled again
    // after either kind of run.
    app::AppConfig::install(config);
    out << "payment platform at " << config->platform.url() << " (signing key " << config->signingKeyFingerprint()
        << ")\n";
    if (window) {
        if (auto opened = platform::ui::display::Display::open(display, error)) {
            int status = runInWindow(out, *opened, *window);
            app::AppConfig::install(nullptr);
            return status;
        }
        // A display that cannot be opened is not fatal: its reason is printed and the headless
        // launch runs instead.
        out << "(" << error << ": headless)\n";
    }
    int status = launchAndReport(out, "mpos run");
    app::AppConfig::install(nullptr);
    return status;
}

}  // namespace mpos
