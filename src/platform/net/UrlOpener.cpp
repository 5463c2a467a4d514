#include "platform/net/UrlOpener.h"

#include <array>
#include <string_view>

namespace platform {

UrlOpener& UrlOpener::shared() {
    static UrlOpener opener;
    return opener;
}

bool UrlOpener::canOpenURL(const std::string& url) const {
    static constexpr std::array<std::string_view, 6> kSchemes = {
        "http:", "https:", "tel:", "telprompt:", "prefs:", "app-settings:"};
    // A scheme alone is no address, except the settings page, which is named by its scheme.
    for (auto scheme : kSchemes)
        if (url.compare(0, scheme.size(), scheme) == 0 &&
            (url.size() > scheme.size() || scheme == kOpenSettingsURLString))
            return true;
    return false;
}

bool UrlOpener::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    opened_.push_back(url);
    if (handler_) handler_(url);
    return true;
}

void UrlOpener::reset() {
    opened_.clear();
    handler_ = nullptr;
}

}  // namespace platform
