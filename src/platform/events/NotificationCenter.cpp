/*
 * Each observer is shared between the centre's list and its token. post copies the observers with
 * a matching name under the centre's lock, then calls each one outside that lock, between enter
 * and leave. A token's reset first deactivates its observer, waiting for calls on other threads to
 * end, then removes it from the centre through a weak pointer. The removal is skipped once the
 * centre's state is gone.
 */
#include "platform/events/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::events {

struct ObserverToken::Observer {
    std::string name;
    NotificationCenter::ObjectMatch match;  // empty: any object
    NotificationCenter::Callback callback;
    // Weak, so a token that outlives its centre does not keep the state alive; lock() then returns
    // null and removal is skipped.
    std::weak_ptr<void> center;  // the centre's state, to unregister from

    // Calls in progress, by thread, so an unregistering thread can wait for the others.
    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    // One entry per call in progress. The same thread appears twice when a callback posts the same
    // name again.
    std::vector<std::thread::id> running;

    bool enter() {
        std::lock_guard lock(mutex);
        if (!active) return false;
        running.push_back(std::this_thread::get_id());
        return true;
    }

    void leave() {
        std::lock_guard lock(mutex);
        // Removes a single entry for this thread, matching one enter, so nested calls unwind one
        // at a time.
        running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
        idle.notify_all();
    }

    // After this returns the callback is not running on another thread and never starts again.
    // Calls on this thread (a callback dropping its own token) are let finish.
    void deactivate() {
        std::unique_lock lock(mutex);
        active = false;
        auto self = std::this_thread::get_id();
        // Waits until only this thread's own calls remain: with running [A, B], deactivate on A
        // waits for B's leave, while [A, A] returns at once.
        idle.wait(lock, [&] {
            return std::all_of(running.begin(), running.end(), [&](std::thread::id id) { return id == self; });
        });
    }
};

struct NotificationCenter::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<ObserverToken::Observer>> observers;

    void remove(const ObserverToken::Observer* observer) {
        std::lock_guard lock(mutex);
        std::erase_if(observers, [&](const auto& o) { return o.get() == observer; });
    }
};

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        observer_ = std::move(other.observer_);
    }
    return *this;
}

void ObserverToken::reset() {
    if (!observer_) return;
    // observer_ is emptied before deactivate, so a second reset on the same token from inside the
    // callback returns at once.
    std::shared_ptr<Observer> observer = std::move(observer_);
    observer_.reset();
    observer->deactivate();
    // The cast is valid because `center` is only ever set from a State pointer, in addMatching.
    if (auto state = std::static_pointer_cast<NotificationCenter::State>(observer->center.lock())) {
        state->remove(observer.get());
    }
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;  // tokens may outlive static tear-down
    return *center;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, Callback callback) {
    return addMatching(std::move(name), nullptr, std::move(callback));
}

ObserverToken NotificationCenter::addMatching(std::string name, ObjectMatch match, Callback callback) {
    auto observer = std::make_shared<ObserverToken::Observer>();
    observer->name = std::move(name);
    observer->match = std::move(match);
    observer->callback = std::move(callback);
    observer->center = state_;
    std::lock_guard lock(state_->mutex);
    state_->observers.push_back(observer);
    // The push happens under the lock. A post already running on another thread uses its snapshot,
    // so it does not call an observer added meanwhile.
    return ObserverToken(std::move(observer));
}

void NotificationCenter::post(std::string_view name, std::any object, nlohmann::ordered_json userInfo) {
    std::vector<std::shared_ptr<ObserverToken::Observer>> targets;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& o : state_->observers) {
            // Only the name is compared under the lock; object matching runs later, without it.
            if (o->name == name) targets.push_back(o);
        }
    }
    // With no listener for the name, no Notification is built.
    if (targets.empty()) return;
    Notification notification{std::string(name), std::move(object), std::move(userInfo)};
    for (const auto& o : targets) {
        if (o->match && !o->match(notification.object)) continue;
        if (!o->enter()) continue;  // removed since the snapshot
        // Leave runs leave() even if the callback throws, so a deactivate waiting on this call is
        // not left waiting forever.
        struct Leave {
            ObserverToken::Observer& observer;
            ~Leave() { observer.leave(); }
        } leave{*o};
        o->callback(notification);
    }
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->observers.size();
}

}  // namespace platform::events
