// What the service home hands a screen it opens from its menu, before the screen is shown.
#pragma once

#include <nlohmann/json.hpp>

namespace app {

class ServiceMenuScreen {
  public:
    virtual ~ServiceMenuScreen() = default;

    // The menu entry the screen was opened for: "image", "title", "announce", "channelID".
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
};

}  // namespace app
