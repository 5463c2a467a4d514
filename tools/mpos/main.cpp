// The `mpos` command:
//   mpos demo                  the application against the embedded simulators, printed step by step
//   mpos sim [options]         the payment platform and mall simulators until Ctrl-C
//   mpos run --config FILE     the application against the platform FILE names, in a window
//                              (--headless, or no display: start-up and a report only)
//   mpos run --simulated       the simulators, the emulated readers and the application in a window
#include <cstdlib>
#include <iostream>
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

int usage() {
    std::cerr << "usage:\n"
                 "  mpos demo\n"
                 "  mpos sim [--config FILE] [--port N] [--mall-port N] [--keys FILE] [--write-config FILE]\n"
                 "  mpos run --config FILE [--headless] [--shots DIR]\n"
                 "  mpos run --simulated [--shots DIR]\n";
    return 2;
}

int demo() {
    // The demo prints what happens; the log keeps to warnings and errors.
    platform::log::setMinimumLevel(platform::log::Level::warning);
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
    if (command == "demo") return demo();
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
            else if (arg == "--port")
                options.port = std::atoi(value(i).c_str());
            else if (arg == "--mall-port")
                options.mallPort = std::atoi(value(i).c_str());
            else
                return usage();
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
    return usage();
}
