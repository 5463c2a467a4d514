#include "platform/device/Camera.h"

#include <mutex>

namespace platform::device {

namespace {

struct State {
    CameraAuthorization status = CameraAuthorization::NotDetermined;
    bool grant = true;
    int prompts = 0;
    bool available = true;
    std::vector<std::string> files;
    std::size_t next = 0;
    std::size_t nextFrame = 0;
    bool hasTorch = true;
    bool torchOn = false;
};

std::mutex gMutex;
State gState;

}  // namespace

CameraAuthorization Camera::authorizationStatus() {
    std::lock_guard lock(gMutex);
    return gState.status;
}

void Camera::setAuthorizationStatus(CameraAuthorization status) {
    std::lock_guard lock(gMutex);
    gState.status = status;
}

void Camera::requestAccess(const std::function<void(bool granted)>& reply) {
    bool granted;
    {
        std::lock_guard lock(gMutex);
        if (gState.status == CameraAuthorization::NotDetermined) {
            ++gState.prompts;
            gState.status = gState.grant ? CameraAuthorization::Authorized : CameraAuthorization::Denied;
        }
        granted = gState.status == CameraAuthorization::Authorized;
    }
    if (reply) reply(granted);
}

void Camera::setPromptAnswer(bool grant) {
    std::lock_guard lock(gMutex);
    gState.grant = grant;
}

int Camera::prompts() {
    std::lock_guard lock(gMutex);
    return gState.prompts;
}

bool Camera::isAvailable() {
    std::lock_guard lock(gMutex);
    return gState.available;
}

void Camera::setAvailable(bool available) {
    std::lock_guard lock(gMutex);
    gState.available = available;
}

void Camera::feedImageFiles(std::vector<std::string> paths) {
    std::lock_guard lock(gMutex);
    gState.files = std::move(paths);
    gState.next = 0;
    gState.nextFrame = 0;
}

std::optional<std::string> Camera::currentImageFile() {
    std::lock_guard lock(gMutex);
    if (gState.files.empty()) return std::nullopt;
    return gState.files[std::min(gState.next, gState.files.size() - 1)];
}

std::optional<std::string> Camera::takePicture() {
    std::lock_guard lock(gMutex);
    if (gState.files.empty()) return std::nullopt;
    auto file = gState.files[std::min(gState.next, gState.files.size() - 1)];
    if (gState.next + 1 < gState.files.size()) ++gState.next;
    return file;
}

std::optional<std::string> Camera::nextFrame() {
    std::lock_guard lock(gMutex);
    if (gState.nextFrame >= gState.files.size()) return std::nullopt;
    return gState.files[gState.nextFrame++];
}

bool Camera::hasTorch() {
    std::lock_guard lock(gMutex);
    return gState.hasTorch;
}

void Camera::setHasTorch(bool has) {
    std::lock_guard lock(gMutex);
    gState.hasTorch = has;
    if (!has) gState.torchOn = false;
}

bool Camera::isTorchOn() {
    std::lock_guard lock(gMutex);
    return gState.torchOn;
}

void Camera::setTorchOn(bool on) {
    std::lock_guard lock(gMutex);
    if (gState.hasTorch) gState.torchOn = on;
}

void Camera::reset() {
    std::lock_guard lock(gMutex);
    gState = State{};
}

}  // namespace platform::device
