// The `mpos` command:
//   mpos demo                  the application against the embedded simulators, printed step by step
//   mpos sim [options]         the payment platform and mall simulators until Ctrl-C
//   mpos run --config FILE     the application against the platform FILE names, in a window
//                              (--headless, or no display: start-up and a report only)
//   mpos run --simulated       the simulators, the emulated readers and the application in a window
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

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
#include "platform/log/Log.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  mpos demo\n"
    "  mpos sim [--config FILE] [--port N] [--mall-port N] [--keys FILE] [--write-config FILE]\n"
    "  mpos run --config FILE [--headless] [--shots DIR]\n"
    "  mpos run --simulated [--shots DIR]\n";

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
    mpos::SimulatedWorld world;
    if (!world.start(std::cout)) return 1;
    int status = mpos::runStartupDemo(std::cout, world);
    if (status == 0) status = mpos::runGatewayDemo(std::cout, world);
    if (status == 0) status = mpos::runShellDemo(std::cout, "out/demo", world);
    if (status == 0) status = mpos::runShellScreensDemo(std::cout, "out/demo/shell", world);
    if (status == 0) status = mpos::runServicesDemo(std::cout, "out/demo/services", world);
    if (status == 0) status = mpos::runAccountDemo(std::cout, "out/demo/account", world);
    if (status == 0) status = mpos::runPayDemo(std::cout, "out/demo/pay", world);
    if (status == 0) status = mpos::runTopUpDemo(std::cout, "out/demo/mall", world);
    if (status == 0) status = mpos::runReaderDemo(std::cout);
    if (status == 0) status = mpos::runCheckoutDemo(std::cout, "out/demo/checkout", "out/demo/pay", world);
    if (status == 0) status = mpos::runSmokeDemo(std::cout, "out/demo/smoke", world);
    if (status == 0) status = mpos::runServiceOrdersDemo(std::cout, "out/demo/services", world);
    if (status == 0) status = mpos::runMallDemo(std::cout, "out/demo/mall", world);
    if (status == 0) status = mpos::runDacoriaDemo(std::cout, world);
    if (status == 0) status = mpos::runBleReaderDemo(std::cout, world);
    if (status == 0) status = mpos::runNolvarDemo(std::cout);
    if (status == 0) status = mpos::runMxLinkDemo(std::cout);
    if (status == 0) status = mpos::runMxDeviceDemo(std::cout);
    if (status == 0) status = mpos::runMxEmvDemo(std::cout);
    if (status == 0) status = mpos::runMxAudioDemo(std::cout);
    if (status == 0) status = mpos::runMxBleDemo(std::cout);
    if (status == 0) status = mpos::runMxPeripheralsDemo(std::cout, "out/demo/mx");
    std::cout << (status == 0 ? "demo finished" : "demo stopped on a failure") << std::endl;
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
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "demo")
        return argc > 2 ? usage("mpos demo takes no arguments, not " + std::string(argv[2])) : demo();
    if (command == "sim") {
        mpos::SimCommandOptions options;
        for (int i = 2; i < argc; ++i) {
            std::string_view arg = argv[i];
            if (arg == "--config")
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
            if (arg == "--config")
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
