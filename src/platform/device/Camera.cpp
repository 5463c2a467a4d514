/*
 * Camera access as static calls on one process-wide State guarded by gMutex. With no backend,
 * everything is simulated: the authorization prompt gives a scripted answer, and frames and
 * pictures come from image files fed in. With a backend, capture is counted per user: startCapture
 * queues the backend's start on that backend's own serial worker, and the result comes back
 * through postMain to finishStart. An attempt counter, bumped by every start, stop and
 * replacement, turns older answers stale. The torch and frames reach the backend only while
 * capturing.
 */
#include "platform/device/Camera.h"

#include <mutex>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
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
    // takePicture's index stops at the last file, while nextFrame's runs past the end.
    std::size_t next = 0;
    std::size_t nextFrame = 0;
    bool hasTorch = true;
    bool torchOn = false;
    std::shared_ptr<CameraBackend> backend;
    // The thread the backend starts and stops on (declared after it: it ends first).
    std::shared_ptr<SerialQueue> worker;
    // startCapture moves off to starting; finishStart moves starting to on or off; stopCapture and
    // replaceBackend go back to off.
    enum class Capture { off, starting, on } capture = Capture::off;
    std::uint64_t attempt = 0;                       // moves on with each start and stop: older answers are stale
    std::vector<std::function<void(bool)>> waiting;  // the answers a start owes
    int users = 0;                                   // screens that started the camera and have not stopped it
    std::string lastError;                           // the reason the backend last failed to start, logged once

    ~State() {
        if (backend) backend->cancelStart();  // the worker's end does not wait out a start
    }
};

// Backend calls and callbacks are made after this is released, so they may call Camera again.
std::mutex gMutex;
State gState;

std::shared_ptr<CameraBackend> currentBackend() {
    std::lock_guard lock(gMutex);
    return gState.backend;
}

// Puts `next` (with a thread of its own) behind the camera in place of what was there, which
// stops. Main thread.
void replaceBackend(std::shared_ptr<CameraBackend> next, bool resetAll) {
    // The state is swapped under the lock; cancelling, draining and stopping the old backend
    // happen outside it, because a queued start locks gMutex itself.
    std::shared_ptr<CameraBackend> old;
    std::shared_ptr<SerialQueue> oldWorker;
    bool wasRunning;
    {
        std::lock_guard lock(gMutex);
        old = std::move(gState.backend);
        oldWorker = std::move(gState.worker);
        wasRunning = gState.capture != State::Capture::off;
        if (resetAll) {
            const auto attempt = gState.attempt;
            // reset keeps only the attempt counter, so authorization, files and the prompt answer
            // return to their defaults. installBackend keeps these simulated settings.
            gState = State{};
            gState.attempt = attempt + 1;  // answers still on their way stay stale
        } else {
            gState.capture = State::Capture::off;
            ++gState.attempt;
            gState.waiting.clear();
            gState.users = 0;
            gState.torchOn = false;
            gState.lastError.clear();
        }
        if (next) {
            gState.worker = std::make_shared<SerialQueue>("device.camera");
            // A real backend counts as authorized.
            gState.status = CameraAuthorization::Authorized;
        }
        gState.backend = std::move(next);
    }
    if (old) old->cancelStart();
    oldWorker.reset();  // runs what is queued (a cancelled start ends at once), then ends
    // stop is called only when the old backend was starting or on, after its worker was let go.
    if (old && wasRunning) old->stop();
}

// The backend answered the start `attempt` (main thread).
void finishStart(std::uint64_t attempt, bool started, const std::string& error, const std::string& name) {
    // The answers are taken under the lock and run after it is released, so an answer may call
    // into Camera.
    std::vector<std::function<void(bool)>> answers;
    {
        std::lock_guard lock(gMutex);
        // Stopped or replaced meanwhile: whatever the start did is undone by what came after it.
        if (attempt != gState.attempt || gState.capture != State::Capture::starting) return;
        gState.capture = started ? State::Capture::on : State::Capture::off;
        // A failed start drops every user, so the next startCapture counts from one.
        if (!started) gState.users = 0;
        answers.swap(gState.waiting);
        if (started) {
            gState.lastError.clear();
        } else if (error != gState.lastError) {
            gState.lastError = error;
            log::warning("camera") << name << " camera cannot start: " << error;
        }
    }
    for (auto& answer : answers) answer(started);
}

std::optional<image::Image> decoded(const std::optional<std::string>& file) {
    if (!file) return std::nullopt;
    auto picture = image::decodeImageFile(*file);
    if (!picture.hasPixels()) return std::nullopt;
    return picture;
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

// Only a request made while NotDetermined counts as a prompt and takes the scripted answer; later
// ones reply with the stored status. reply runs on the caller's thread.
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
    return isCapturing() || backend->isPresent();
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
    // Clamped to the last file, which repeats once takePicture has reached the end.
    return gState.files[std::min(gState.next, gState.files.size() - 1)];
}

std::optional<std::string> Camera::takePicture() {
    std::lock_guard lock(gMutex);
    if (gState.files.empty()) return std::nullopt;
    auto file = gState.files[std::min(gState.next, gState.files.size() - 1)];
    // For example, files {a, b} give a, b, b and so on.
    if (gState.next + 1 < gState.files.size()) ++gState.next;
    return file;
}

std::optional<std::string> Camera::nextFrame() {
    std::lock_guard lock(gMutex);
    if (gState.nextFrame >= gState.files.size()) return std::nullopt;
    // Not clamped: files {a, b} give a, b, then nothing until feedImageFiles resets the index.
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
        // torchOn changes only when the backend reports the switch, and only while capturing.
        bool switched = isCapturing() && backend->setTorch(on);
        std::lock_guard lock(gMutex);
        if (switched) gState.torchOn = on;
        return;
    }
    std::lock_guard lock(gMutex);
    if (gState.hasTorch) gState.torchOn = on;
}

void Camera::startCapture(std::function<void(bool started)> done) {
    std::shared_ptr<CameraBackend> backend;
    std::shared_ptr<SerialQueue> worker;
    std::uint64_t attempt;
    {
        std::unique_lock lock(gMutex);
        if (!gState.backend) {
            const bool available = gState.available;
            lock.unlock();
            if (done) done(available);
            return;
        }
        // Every call counts as a user, even one answered at once, so each needs a matching
        // stopCapture.
        ++gState.users;
        if (gState.capture == State::Capture::on) {
            lock.unlock();
            if (done) done(true);
            return;
        }
        if (done) gState.waiting.push_back(std::move(done));
        // Later calls while starting only queue their answers; only the first launches a start.
        if (gState.capture == State::Capture::starting) return;
        gState.capture = State::Capture::starting;
        attempt = ++gState.attempt;
        backend = gState.backend;
        worker = gState.worker;
    }
    worker->async([backend, attempt] {
        {
            std::lock_guard lock(gMutex);
            // Comparing the attempt number lets a stop that came first skip the device start
            // altogether.
            if (attempt != gState.attempt) return;  // stopped before its turn came
        }
        std::string error;
        const bool started = backend->start(error);
        // The result crosses to the main thread, where finishStart checks it against the current
        // attempt.
        postMain([attempt, started, error, name = backend->name()] { finishStart(attempt, started, error, name); });
    });
}

void Camera::stopCapture() {
    std::shared_ptr<CameraBackend> backend;
    std::shared_ptr<SerialQueue> worker;
    {
        std::lock_guard lock(gMutex);
        // Only the last user's stop turns the device off; extra stops are ignored. For example,
        // two starts and one stop leave it capturing.
        if (!gState.backend || gState.users == 0 || --gState.users > 0) return;
        backend = gState.backend;
        worker = gState.worker;
        gState.capture = State::Capture::off;
        ++gState.attempt;
        gState.waiting.clear();
        gState.torchOn = false;  // the light goes out with the device
    }
    // A start under way gives up; the device is let go of on the camera's thread.
    backend->cancelStart();
    // Queued behind any start on the same worker, so stop runs after it.
    worker->async([backend] { backend->stop(); });
}

bool Camera::isCapturing() {
    std::lock_guard lock(gMutex);
    return gState.backend && gState.capture == State::Capture::on && gState.users > 0;
}

bool Camera::isStarting() {
    std::lock_guard lock(gMutex);
    return gState.backend && gState.capture == State::Capture::starting;
}

std::optional<image::Image> Camera::nextFrameImage() {
    // With a backend, frames exist only while capturing; otherwise they come from the fed files.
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

void Camera::installBackend(std::shared_ptr<CameraBackend> backend) { replaceBackend(std::move(backend), false); }

std::shared_ptr<CameraBackend> Camera::backend() { return currentBackend(); }

void Camera::reset() { replaceBackend(nullptr, true); }

}  // namespace platform::device
