#include "platform/device/Camera.h"

#include <mutex>

#include "platform/image/Jpeg.h"
#include "platform/log/Log.h"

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
    std::shared_ptr<CameraBackend> backend;
    int users = 0;          // screens that started the camera and have not stopped it
    std::string lastError;  // the reason the backend last failed to start, logged once
};

std::mutex gMutex;
State gState;

std::shared_ptr<CameraBackend> currentBackend() {
    std::lock_guard lock(gMutex);
    return gState.backend;
}

std::optional<image::Image> decoded(const std::optional<std::string>& file) {
    if (!file) return std::nullopt;
    auto picture = image::decodeImageFile(*file);
    if (!picture.hasPixels()) return std::nullopt;
    return picture;
}

// Starts the backend; a failure is logged unless it is the one logged last.
bool startBackend(CameraBackend& backend) {
    std::string error;
    bool started = backend.start(error);
    std::lock_guard lock(gMutex);
    if (started) {
        gState.lastError.clear();
    } else if (error != gState.lastError) {
        gState.lastError = error;
        log::warning("camera") << backend.name() << " camera cannot start: " << error;
    }
    return started;
}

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
    auto backend = currentBackend();
    if (!backend) {
        std::lock_guard lock(gMutex);
        return gState.available;
    }
    if (isCapturing()) return true;
    // A camera is there when its pipeline starts.
    if (!startBackend(*backend)) return false;
    backend->stop();
    return true;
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
    if (auto backend = currentBackend()) return isCapturing() && backend->hasTorch();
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
    if (auto backend = currentBackend()) {
        bool switched = isCapturing() && backend->setTorch(on);
        std::lock_guard lock(gMutex);
        if (switched) gState.torchOn = on;
        return;
    }
    std::lock_guard lock(gMutex);
    if (gState.hasTorch) gState.torchOn = on;
}

bool Camera::startCapture() {
    auto backend = currentBackend();
    if (!backend) return isAvailable();
    if (isCapturing()) {
        std::lock_guard lock(gMutex);
        ++gState.users;
        return true;
    }
    if (!startBackend(*backend)) return false;
    std::lock_guard lock(gMutex);
    ++gState.users;
    return true;
}

void Camera::stopCapture() {
    std::shared_ptr<CameraBackend> backend;
    {
        std::lock_guard lock(gMutex);
        if (!gState.backend || gState.users == 0 || --gState.users > 0) return;
        backend = gState.backend;
        gState.torchOn = false;  // the light goes out with the device
    }
    backend->stop();
}

bool Camera::isCapturing() {
    std::lock_guard lock(gMutex);
    return gState.backend && gState.users > 0;
}

std::optional<image::Image> Camera::nextFrameImage() {
    if (auto backend = currentBackend()) return isCapturing() ? backend->nextFrame() : std::nullopt;
    return decoded(nextFrame());
}

std::optional<image::Image> Camera::pictureInView() {
    if (auto backend = currentBackend()) return isCapturing() ? backend->latestFrame() : std::nullopt;
    return decoded(currentImageFile());
}

std::optional<image::Image> Camera::capturePicture() {
    if (auto backend = currentBackend()) return isCapturing() ? backend->latestFrame() : std::nullopt;
    return decoded(takePicture());
}

void Camera::installBackend(std::shared_ptr<CameraBackend> backend) {
    std::shared_ptr<CameraBackend> old;
    {
        std::lock_guard lock(gMutex);
        old = std::move(gState.backend);
        if (old && gState.users > 0) old->stop();
        gState.users = 0;
        gState.torchOn = false;
        gState.lastError.clear();
        gState.backend = std::move(backend);
        if (gState.backend) gState.status = CameraAuthorization::Authorized;
    }
}

std::shared_ptr<CameraBackend> Camera::backend() { return currentBackend(); }

void Camera::reset() {
    std::shared_ptr<CameraBackend> old;
    {
        std::lock_guard lock(gMutex);
        old = std::move(gState.backend);
        if (old && gState.users > 0) old->stop();
        gState = State{};
    }
}

}  // namespace platform::device
