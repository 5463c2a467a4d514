// The outside world of a demo run: the payment platform and mall simulators on free loopback
// ports, the application's sandbox (a fresh temporary one, or a kept folder, which then keeps
// the platform's records and keys too), the application's configuration (mpos.json) pointed at
// them with the simulator's public keys, and the emulated BLE readers in range of the
// simulated radio (the Dacoria reader "RW00001234" and the Itavo reader "KT00000001", the
// one the seeded merchant has bound).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/config/AppConfig.h"
#include "platform/store/Sandbox.h"
#include "sim/platform/MallSim.h"
#include "sim/platform/PlatformSim.h"
#include "sim/readers/dacoria/DacoriaReader.h"
#include "sim/readers/itavo_ble/ItavoBleReader.h"

namespace mpos {

class SimulatedWorld {
  public:
    // Reads `configFile` (the defaults file when empty) for the signing key and the rest. The
    // application keeps its settings in `settingsFolder`, from one run to the next, and the
    // simulated platform its records and keys (kPlatformDataFile, kPlatformKeyFile): the seed
    // the first time, what it was told since at the next runs. Without a folder, a fresh
    // temporary one removed at the end, and a platform that starts from its seed.
    explicit SimulatedWorld(const std::string& configFile = "", const std::filesystem::path& settingsFolder = {});
    ~SimulatedWorld();

    // Starts both simulators and installs the configuration, saying so on `out`; false (with a
    // reason on stderr) on failure.
    bool start(std::ostream& out);

    sim::PlatformSim& platform() { return *platform_; }
    sim::MallSim& mall() { return *mall_; }
    // Advertising from start() on.
    const std::shared_ptr<sim::dacoria::DacoriaReader>& dacoriaReader() const { return dacoria_; }
    const std::shared_ptr<sim::itavo::ItavoBleReader>& itavoBleReader() const { return itavoBle_; }

    // The platform's files in a kept settings folder.
    static constexpr const char* kPlatformDataFile = "platform.db";
    static constexpr const char* kPlatformKeyFile = "platform-keys.pem";

  private:
    std::shared_ptr<app::AppConfig> base_;
    std::filesystem::path settingsFolder_;
    std::string error_;
    std::optional<platform::store::ScopedSandbox> temporary_;
    std::unique_ptr<sim::PlatformSim> platform_;
    std::unique_ptr<sim::MallSim> mall_;
    std::shared_ptr<sim::dacoria::DacoriaReader> dacoria_;
    std::shared_ptr<sim::itavo::ItavoBleReader> itavoBle_;
};

// The distribution service's application id and token of `base` (section "distribution"), when set.
void applyDistributionSettings(const app::AppConfig& base, sim::SimOptions& options);

// The configuration of `base` pointed at simulators on the given ports with `keys`' public halves.
std::shared_ptr<app::AppConfig> configForSimulators(const app::AppConfig& base, int platformPort, int mallPort,
                                                    const sim::SimKeys& keys, std::string& error);

}  // namespace mpos
