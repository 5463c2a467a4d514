/*
 * Runs the `mpos sim` command. It loads the base configuration, then refuses a key file holding
 * someone else's keys and a --write-config path whose folder is missing. It then starts the
 * platform simulator and the mall simulator built on it, and can write a client configuration
 * aimed at the ports they actually listen on. Finally it blocks the calling thread in sigwait
 * until SIGINT or SIGTERM and stops the mall before the platform. Status 2 means the configuration
 * could not be loaded, 1 any other failure, 0 a requested stop.
 */
#include "SimCommand.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include "SimulatedWorld.h"
#include "app/config/AppConfig.h"
#include "platform/store/AtomicFile.h"
#include "sim/platform/MallSim.h"
#include "sim/platform/PlatformSim.h"
#include "sim/platform/SimKeys.h"

namespace mpos {

int runSimulator(std::ostream& out, const SimCommandOptions& options) {
    std::string error;
    auto base =
        app::AppConfig::load(options.configFile.empty() ? app::AppConfig::defaultPath() : options.configFile, error);
    if (!base) {
        std::cerr << "mpos sim: " << error << "\n";
        return 2;
    }
    // This check runs before the simulator is built, because the simulator makes the key file when
    // it is missing. Only the foreign state stops the run.
    if (!options.keyFile.empty() && sim::SimKeys::inspect(options.keyFile) == sim::SimKeys::FileState::foreign) {
        std::cerr << "mpos sim: " << options.keyFile
                  << " holds no keys of this simulator and is left as it is; name a new file for --keys\n";
        return 1;
    }
    if (!options.writeConfigFile.empty()) {
        auto folder = std::filesystem::path(options.writeConfigFile).parent_path();
        std::error_code ec;
        // An empty parent, as for a bare file name, means the current folder and passes. The
        // error_code overload keeps is_directory from throwing, so a failed check counts as a
        // missing folder.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            std::cerr << "mpos sim: the folder " << folder.string() << " of --write-config does not exist\n";
            return 1;
        }
    }
    // Wait for Ctrl-C or a termination request on this thread; every thread started from
    // here on inherits the blocked set, so the signal reaches sigwait only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::SimOptions simOptions;
    simOptions.signingKey = base->signingKey;
    applyDistributionSettings(*base, simOptions);
    // The default -1 takes the configuration's port, and any value from 0 up overrides it. The
    // mall port below follows the same rule.
    simOptions.port = options.port >= 0 ? options.port : base->platform.port;
    simOptions.keyFile = options.keyFile;
    sim::PlatformSim platform(simOptions);
    const int mallPort = options.mallPort >= 0 ? options.mallPort : base->mall.port;
    // The mall is built on the platform simulator and started after it. If the mall cannot listen,
    // the platform is stopped before returning.
    sim::MallSim mall(platform, "127.0.0.1", mallPort);
    if (!platform.start()) {
        std::cerr << "mpos sim: cannot listen on port " << simOptions.port << " (held by another program?)\n";
        return 1;
    }
    if (!mall.start()) {
        std::cerr << "mpos sim: cannot listen on port " << mallPort << " for the mall (held by another program?)\n";
        platform.stop();
        return 1;
    }
    if (!options.writeConfigFile.empty()) {
        // The ports come from the running simulators rather than the options, so the written file
        // matches what is listening.
        auto config = configForSimulators(*base, platform.port(), mall.port(), platform.keys(), error);
        // It holds the signing key and the diagnostic password: readable by its owner only.
        if (!config ||
            !platform::store::writeFileAtomically(options.writeConfigFile, config->raw.dump(2) + "\n", 0600)) {
            std::cerr << "mpos sim: cannot write " << options.writeConfigFile << "\n";
            return 1;
        }
        out << "client configuration written to " << options.writeConfigFile << "\n";
    }
    out << "payment platform simulator on " << platform.baseUrl()
        << "/unifiedAction.do, mall on http://127.0.0.1:" << mall.port() << "/hdcctp/ (Ctrl-C stops)" << std::endl;
    int signal = 0;
    // Returns once either signal is pending. Which one arrived is not used.
    sigwait(&stopSignals, &signal);
    out << "stopping\n";
    // The mall goes first, since it was built on the platform.
    mall.stop();
    platform.stop();
    return 0;
}

}  // namespace mpos
