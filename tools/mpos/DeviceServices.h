// The device's services for `mpos run`: the BLE radio, the network monitor, local
// notifications, the fingerprint sensor and the position source, each from its section of the
// configuration (simulated unless it names a Linux backend), with one line per service saying
// which backend it uses.
#pragma once

#include <ostream>

#include "app/config/AppConfig.h"

namespace mpos {

// False (after a line saying why) when a section names an unknown backend or its bus cannot
// be reached.
bool installDeviceServices(const app::AppConfig& config, std::ostream& out);

}  // namespace mpos
