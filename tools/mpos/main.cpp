// The `mpos` command:
//   mpos demo                  the application against the embedded simulators, printed step by step
//   mpos sim [options]         the payment platform and mall simulators until Ctrl-C
//   mpos run --config FILE     the application against the platform FILE names, in a window
//                              (--headless, or no display: start-up and a report only)
//   mpos run --simulated       the simulators, the emulated readers and the application in a window
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AccountDemo.h"
#include "BleReaderDemo.h"
#include "CheckoutDemo.h"
#include "DacoriaDemo.h"
#include "GatewayDemo.h"
#include "Launch.h"
#include "MallDemo.h"
#include "MxDeviceDemo.h"
#include "MxEmvDemo.h"
#include "MxLinkDemo.h"
#include "MxPeripheralsDemo.h"
#include "MxTransportDemo.h"
#include "NolvarDemo.h"
#include "PayDemo.h"
#include "ReaderDemo.h"
#include "ServiceOrdersDemo.h"
#include "ServicesDemo.h"
#include "ShellDemo.h"
#include "ShellScreensDemo.h"
#include "SimCommand.h"
#include "SimulatedWorld.h"
#include "SmokeDemo.h"
#include "TopUpDemo.h"
#include "WindowRun.h"
#include "app/account/AccountScenes.h"
#include "app/checkout/CheckoutScenes.h"
#include "app/mall/MallScenes.h"
#include "app/services/ServiceOrderScenes.h"
#include "app/services/ServiceScenes.h"
#include "app/services/TopUpScenes.h"
#include "app/shell/Shell.h"
#include "platform/core/Clock.h"
#include "platform/log/Log.h"
#include "platform/store/Home.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() {
    // libdbus loses the buffer it read a failed autolaunch's answer into: with no session bus
    // address, SDL's look-up of the session bus starts one through the X display, which fails
    // when the display names no server (it leaks so in a program of a few lines that only asks
    // libdbus for the session bus).
    return "leak:libdbus-1.so\n"
           // glibc keeps the destructors of a thread's thread_local objects in records it
           // allocates (__cxa_thread_atexit_impl) and reaches only from that thread's own storage.
           // A worker thread still starting or ending as the process exits is not among the
           // threads the leak check reads, so its records look lost though glibc frees them when
           // the thread ends.
           "leak:__cxa_thread_atexit_impl\n";
}
// Without the count of what was suppressed at each exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
#endif

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  mpos demo\n"
    "  mpos sim [--config FILE] [--port N] [--mall-port N] [--keys FILE] [--write-config FILE]\n"
    "  mpos run --config FILE [--headless] [--shots DIR]\n"
    "  mpos run --simulated [--shots DIR]\n"
    "--shots DIR: after each frame the window shows, DIR/shown.png (the frame as drawn) and\n"
    "  DIR/shown.txt (the screen, the window's id, the frame's number, the named views' boxes in\n"
    "  pixels, the fields' contents and the texts shown), each replaced whole; the run also prints\n"
    "  the progress HUDs' texts as they come and go\n";

// Whether `arg` asks for the usage (printed on stdout, status 0).
bool asksForHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

int help() {
    std::cout << kUsage;
    return 0;
}

// A word the command line did not expect: one line saying which, then the usage; status 2.
int usage(std::string_view wrong = {}) {
    if (!wrong.empty()) std::cerr << "mpos: " << wrong << "\n";
    std::cerr << kUsage;
    return 2;
}

// A port number: 0 (any free port) to 65535, digits only.
std::optional<int> portNumber(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int value = std::stoi(std::string(text));
    if (value > 65535) return std::nullopt;
    return value;
}

// The demo writes its pictures under ./out/demo, which it empties first so that no picture of an
// earlier run is mistaken for this one's.
bool prepareDemoFolder() {
    std::error_code ec;
    if (std::filesystem::exists("out", ec) && !std::filesystem::is_directory("out", ec)) {
        std::cerr << "mpos demo: ./out is a file; the demo writes its pictures into the folder ./out/demo\n";
        return false;
    }
    std::filesystem::remove_all("out/demo", ec);
    if (ec) {
        std::cerr << "mpos demo: cannot empty ./out/demo: " << ec.message() << "\n";
        return false;
    }
    return true;
}

int demo() {
    // The demo prints what happens; the log keeps to warnings and errors.
    platform::log::setMinimumLevel(platform::log::Level::warning);
    if (!prepareDemoFolder()) return 1;
    platform::RealClock clock;
    const auto started = clock.now();
    mpos::SimulatedWorld world;
    if (!world.start(std::cout)) return 1;
    auto& out = std::cout;
    const std::pair<const char*, std::function<int()>> parts[] = {
        {"start-up", [&] { return mpos::runStartupDemo(out, world); }},
        {"gateway", [&] { return mpos::runGatewayDemo(out, world); }},
        {"shell", [&] { return mpos::runShellDemo(out, "out/demo", world); }},
        {"shell screens", [&] { return mpos::runShellScreensDemo(out, "out/demo/shell", world); }},
        {"services", [&] { return mpos::runServicesDemo(out, "out/demo/services", world); }},
        {"account", [&] { return mpos::runAccountDemo(out, "out/demo/account", world); }},
        {"pay", [&] { return mpos::runPayDemo(out, "out/demo/pay", world); }},
        {"top-up", [&] { return mpos::runTopUpDemo(out, "out/demo/mall", world); }},
        {"audio reader", [&] { return mpos::runReaderDemo(out); }},
        {"checkout", [&] { return mpos::runCheckoutDemo(out, "out/demo/checkout", "out/demo/pay", world); }},
        {"smoke road", [&] { return mpos::runSmokeDemo(out, "out/demo/smoke", world); }},
        {"service orders", [&] { return mpos::runServiceOrdersDemo(out, "out/demo/services", world); }},
        {"mall", [&] { return mpos::runMallDemo(out, "out/demo/mall", world); }},
        {"Dacoria reader", [&] { return mpos::runDacoriaDemo(out, world); }},
        {"Itavo BLE reader", [&] { return mpos::runBleReaderDemo(out, world); }},
        {"Nolvar reader", [&] { return mpos::runNolvarDemo(out); }},
        {"MX link", [&] { return mpos::runMxLinkDemo(out); }},
        {"MX device", [&] { return mpos::runMxDeviceDemo(out); }},
        {"MX EMV", [&] { return mpos::runMxEmvDemo(out); }},
        {"MX audio", [&] { return mpos::runMxAudioDemo(out); }},
        {"MX BLE", [&] { return mpos::runMxBleDemo(out); }},
        {"MX peripherals", [&] { return mpos::runMxPeripheralsDemo(out, "out/demo/mx"); }},
    };
    std::vector<std::pair<const char*, double>> times;
    auto seconds = [&](platform::Instant since) { return std::chrono::duration<double>(clock.now() - since).count(); };
    int status = 0;
    for (const auto& [name, run] : parts) {
        const auto begun = clock.now();
        status = run();
        times.emplace_back(name, seconds(begun));
        if (status != 0) break;
    }
    // Where the time went, part by part; "all" also counts starting the simulators.
    out << "== time per part (s)\n" << std::fixed << std::setprecision(1);
    for (const auto& [name, time] : times)
        out << "  " << std::left << std::setw(18) << name << std::right << std::setw(6) << time << "\n";
    out << "  " << std::left << std::setw(18) << "all" << std::right << std::setw(6) << seconds(started) << "\n";
    out << (status == 0 ? "demo finished" : "demo stopped on a failure") << std::endl;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The application's areas above the shell.
    app::addSceneRegistrar(app::registerAccountScenes);
    app::addSceneRegistrar(app::registerCheckoutScenes);
    app::addSceneRegistrar(app::registerServiceOrderScenes);
    app::addSceneRegistrar(app::registerServiceScenes);
    app::addSceneRegistrar(app::registerTopUpScenes);
    app::addSceneRegistrar(app::registerMallScenes);
    std::string_view command = argc > 1 ? argv[1] : "";
    auto value = [&](int& i) -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (asksForHelp(command) || command == "help") return help();
    // Every command reads the defaults file and the resources of the home folder.
    const bool known = command == "demo" || command == "sim" || command == "run";
    if (known && !platform::store::isHomeFolder(platform::store::homeFolder())) {
        std::cerr << "mpos: no mpos.json and resources/ in " << platform::store::homeFolder().string()
                  << " (set MPOS_HOME to the folder that holds them, or put them beside the program)\n";
        return 1;
    }
    if (command == "demo")
        return argc > 2 ? usage("mpos demo takes no arguments, not " + std::string(argv[2])) : demo();
    if (command == "sim") {
        mpos::SimCommandOptions options;
        for (int i = 2; i < argc; ++i) {
            std::string_view arg = argv[i];
            if (asksForHelp(arg))
                return help();
            else if (arg == "--config")
                options.configFile = value(i);
            else if (arg == "--keys")
                options.keyFile = value(i);
            else if (arg == "--write-config")
                options.writeConfigFile = value(i);
            else if (arg == "--port" || arg == "--mall-port") {
                auto port = portNumber(value(i));
                if (!port) return usage(std::string(arg) + " takes a port number from 0 (any free port) to 65535");
                (arg == "--port" ? options.port : options.mallPort) = *port;
            } else
                return usage("unknown option " + std::string(arg));
        }
        return mpos::runSimulator(std::cout, options);
    }
    if (command == "run") {
        std::string config;
        bool headless = false, simulated = false;
        mpos::WindowRunOptions window;
        for (int i = 2; i < argc; ++i) {
            std::string_view arg = argv[i];
            if (asksForHelp(arg))
                return help();
            else if (arg == "--config")
                config = value(i);
            else if (arg == "--headless")
                headless = true;
            else if (arg == "--simulated")
                simulated = true;
            else if (arg == "--shots")
                window.shotsDir = value(i);
            else
                return usage();
        }
        if (simulated) return config.empty() && !headless ? mpos::runSimulatedInWindow(std::cout, window) : usage();
        if (config.empty()) return usage();
        return mpos::runApplication(std::cout, config, headless ? nullptr : &window);
    }
    return usage(command.empty() ? "no command given" : "unknown command " + std::string(command));
}
