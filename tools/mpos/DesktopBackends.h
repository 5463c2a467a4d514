// The desktop's camera, pictures folder and address opener for `mpos run`, as the "camera",
// "photos" and "opener" sections of the configuration choose; without them everything stays
// simulated.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mpos {

// Installs what `config` (the whole configuration file) names; false, with the reason in
// `error`, for a section that is not an object of texts or names an unknown backend.
bool installDesktopBackends(const nlohmann::ordered_json& config, std::string& error);

}  // namespace mpos
