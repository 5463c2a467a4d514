// What the service home hands a screen it opens from its menu, before the screen is shown.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace app {

class ServiceMenuScreen {
  public:
    virtual ~ServiceMenuScreen() = default;

    // The personal recharge takes the recharge variant from the home; other screens ignore it.
    virtual void setIsRechargeViewController(bool) {}
    // QR collection takes its way from the home: "saoyisao" (scan the payer's code) or "fukuai"
    // (show a code the payer scans); other screens ignore it.
    virtual void setCollectionType(const std::string&) {}

    // The menu entry the screen was opened for: "image", "title", "announce", "channelID".
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
};

}  // namespace app
