/*
 * Keeps the process-wide session settings behind one mutex and passes the installed backend's
 * route and interruption reports on to listeners. Each setter that returns an AudioStatus first
 * asks the backend's failure() for an injected refusal, and on a refusal it returns without
 * changing any state. Listeners are never called while the mutex is held: routeChanged copies the
 * tokens and interrupted copies the listener and loop, then each posts the call to a run loop.
 */
#include "platform/audio/AudioSession.h"

#include <algorithm>
#include <vector>

#include "platform/core/RunLoop.h"

namespace platform::audio {

// The lambda runs once, on first use, so the first caller attaches the current backend; the
// session is leaked on purpose.
AudioSession& AudioSession::shared() {
    // Never destroyed: backends may report a route change while the process ends.
    static AudioSession* session = [] {
        auto* s = new AudioSession();
        s->attach(currentBackend());
        return s;
    }();
    return *session;
}

void AudioSession::attach(const std::shared_ptr<AudioBackend>& backend) {
    // Both observers capture a raw `this`; they stay valid only because the shared session is
    // never destroyed.
    backend->setObservers([this](RouteChangeReason reason) { routeChanged(reason); },
                          [this](bool began) { interrupted(began); });
}

AudioStatus AudioSession::initialize(InterruptionListener listener, std::weak_ptr<RunLoop> loop) {
    if (auto refused = currentBackend()->failure(AudioOperation::initializeSession); !refused.isOk()) return refused;
    std::lock_guard lock(mutex_);
    interruptionListener_ = std::move(listener);
    // An empty weak_ptr and a loop that is already gone both count as expired, so either one
    // routes interruptions to the main loop.
    interruptionOnMain_ = loop.expired();
    interruptionLoop_ = std::move(loop);
    return {};
}

AudioStatus AudioSession::setCategory(AudioCategory category) {
    if (auto refused = currentBackend()->failure(AudioOperation::setCategory); !refused.isOk()) return refused;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // The comparison is made under the lock, but routeChanged is called only after the lock is
        // released, because routeChanged takes the same non-recursive mutex.
        changed = category_ != category;
        category_ = category;
    }
    if (changed) routeChanged(RouteChangeReason::categoryChange);
    return {};
}

AudioCategory AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

AudioStatus AudioSession::setActive(bool active) {
    if (auto refused = currentBackend()->failure(AudioOperation::setActive); !refused.isOk()) return refused;
    std::lock_guard lock(mutex_);
    active_ = active;
    return {};
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

AudioStatus AudioSession::setMixWithOthers(int value) {
    if (auto refused = currentBackend()->failure(AudioOperation::setProperty); !refused.isOk()) return refused;
    std::lock_guard lock(mutex_);
    mixWithOthers_ = value;
    return {};
}

int AudioSession::mixWithOthers() const {
    std::lock_guard lock(mutex_);
    return mixWithOthers_;
}

std::string AudioSession::routeName() const { return currentBackend()->routeName(); }

AudioStatus AudioSession::inputChannelCount(int& channels) const {
    auto backend = currentBackend();
    if (auto refused = backend->failure(AudioOperation::readInputChannels); !refused.isOk()) return refused;
    channels = backend->inputChannelCount();
    return {};
}

AudioStatus AudioSession::addRouteChangeListener(RouteChangeListener listener, ListenerToken& token) {
    // The token is zeroed before any check so that a refused call leaves 0; real tokens start at
    // 1, so 0 never names a listener.
    token = 0;
    if (auto refused = currentBackend()->failure(AudioOperation::setProperty); !refused.isOk()) return refused;
    if (!listener) return {kAudioBadArgument, "route change listener: none given"};
    std::lock_guard lock(mutex_);
    token = nextToken_++;
    routeListeners_.emplace(token, std::move(listener));
    return {};
}

void AudioSession::removeRouteChangeListener(ListenerToken token) {
    std::lock_guard lock(mutex_);
    // Erasing a token that is unknown or already removed does nothing.
    routeListeners_.erase(token);
}

double AudioSession::mediaVolume() const {
    std::lock_guard lock(mutex_);
    return mediaVolume_;
}

void AudioSession::setMediaVolume(double volume) {
    std::lock_guard lock(mutex_);
    // An out-of-range value is pinned to the nearest end: 1.4 is stored as 1.0 and -0.2 as 0.0.
    mediaVolume_ = std::clamp(volume, 0.0, 1.0);
}

void AudioSession::reset() {
    std::lock_guard lock(mutex_);
    interruptionListener_ = nullptr;
    interruptionLoop_.reset();
    interruptionOnMain_ = true;
    category_ = AudioCategory::soloAmbient;
    active_ = false;
    mixWithOthers_ = 0;
    routeListeners_.clear();
    mediaVolume_ = 0.5;
}

void AudioSession::routeChanged(RouteChangeReason reason) {
    // Each listener is looked up again when its turn comes: one removed meanwhile is not called.
    std::vector<ListenerToken> tokens;
    {
        std::lock_guard lock(mutex_);
        // The map is ordered by token, and tokens only increase, so this order is the order in
        // which the listeners were added.
        for (const auto& [token, listener] : routeListeners_) tokens.push_back(token);
    }
    for (ListenerToken token : tokens) {
        // Each listener gets its own post; the task captures only the token, not the listener.
        postMain([this, token, reason] {
            RouteChangeListener listener;
            {
                std::lock_guard lock(mutex_);
                auto it = routeListeners_.find(token);
                if (it == routeListeners_.end()) return;
                listener = it->second;
            }
            // The call is made outside the lock, so a listener may add or remove listeners without
            // deadlocking.
            listener(reason);
        });
    }
}

void AudioSession::interrupted(bool began) {
    InterruptionListener listener;
    std::shared_ptr<RunLoop> loop;
    bool onMain = true;
    {
        std::lock_guard lock(mutex_);
        listener = interruptionListener_;
        onMain = interruptionOnMain_;
        loop = interruptionLoop_.lock();
    }
    if (!listener) return;
    // When a private loop was given but has since gone away, `loop` is null and the interruption
    // is dropped.
    if (onMain)
        postMain([listener, began] { listener(began); });
    else if (loop)
        loop->post([listener, began] { listener(began); });
}

}  // namespace platform::audio
