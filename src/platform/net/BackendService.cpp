/*
 * Keeps the application key in one function-local static optional that all three methods share;
 * registering again replaces the key, and reset empties it.
 */
#include "platform/net/BackendService.h"

namespace platform {

namespace {

std::optional<std::string>& registered() {
    static std::optional<std::string> key;
    return key;
}

}  // namespace

bool BackendService::registerApp(const std::string& appKey) {
    if (appKey.empty()) return false;
    registered() = appKey;
    return true;
}

std::optional<std::string> BackendService::applicationKey() { return registered(); }

void BackendService::reset() { registered().reset(); }

}  // namespace platform
