#include "platform/device/PhotoLibrary.h"

#include <mutex>

namespace platform::device {

namespace {

struct State {
    PhotoAuthorization status = PhotoAuthorization::NotDetermined;
    std::optional<std::string> picked;
    int picks = 0;
};

std::mutex gMutex;
State gState;

}  // namespace

PhotoAuthorization PhotoLibrary::authorizationStatus() {
    std::lock_guard lock(gMutex);
    return gState.status;
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorization status) {
    std::lock_guard lock(gMutex);
    gState.status = status;
}

void PhotoLibrary::setPickedImageFile(std::optional<std::string> path) {
    std::lock_guard lock(gMutex);
    gState.picked = std::move(path);
}

std::optional<std::string> PhotoLibrary::pickImageFile() {
    std::lock_guard lock(gMutex);
    ++gState.picks;
    // Opening the library asks the person first; the simulated person allows it.
    if (gState.status == PhotoAuthorization::NotDetermined) gState.status = PhotoAuthorization::Authorized;
    if (gState.status == PhotoAuthorization::Denied || gState.status == PhotoAuthorization::Restricted)
        return std::nullopt;
    return gState.picked;
}

int PhotoLibrary::picks() {
    std::lock_guard lock(gMutex);
    return gState.picks;
}

void PhotoLibrary::reset() {
    std::lock_guard lock(gMutex);
    gState = State{};
}

}  // namespace platform::device
