/*
 * Delivers events. PerformHandler picks the run loop, performOnEvent posts the listener call to
 * it, and the shared dispatcher keeps one registration per name in a mutex-guarded map. The lock
 * covers only the map; the listener runs later from a post, outside the lock.
 */
#include "sdk/mx/event/NVDeviceEventDispatcher.h"

namespace mx {

// The main loop needs no lock. A named loop is promoted into keepAlive so it stays alive through
// the post. The result is null once its thread has ended.
platform::RunLoop* PerformHandler::lock(std::shared_ptr<platform::RunLoop>& keepAlive) const {
    if (!named_) return &platform::RunLoop::main();
    keepAlive = loop_.lock();
    return keepAlive.get();
}

// The lambda holds copies of both shared pointers, so the listener and the event live until the
// queued call runs. A null listener or a vanished loop drops the event.
void performOnEvent(const ListenerPtr& listener, const EventPtr& event, const PerformHandler& handler) {
    if (!listener) return;
    std::shared_ptr<platform::RunLoop> keepAlive;
    if (platform::RunLoop* loop = handler.lock(keepAlive)) loop->post([listener, event] { listener->onEvent(event); });
}

// A function-local static is built once, on first use, safely across threads.
NVDeviceEventDispatcher& NVDeviceEventDispatcher::sharedInstance() {
    static NVDeviceEventDispatcher bus;
    return bus;
}

bool NVDeviceEventDispatcher::registerEvent(const std::string& name, ListenerPtr listener, bool isOnce) {
    if (name.empty() || !listener) return false;
    // The handler is read before locking, so the listener's virtual call never runs under the
    // mutex; later changes to it go unseen.
    PerformHandler handler = listener->performHandler();
    std::lock_guard lock(mutex_);
    // A name that is already taken is refused rather than replaced.
    if (listeners_.contains(name)) return false;
    listeners_.emplace(name, NVDeviceEventRegister(std::move(listener), std::move(handler), isOnce));
    return true;
}

ListenerPtr NVDeviceEventDispatcher::removeEvent(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(name);
    if (it == listeners_.end()) return nullptr;
    ListenerPtr listener = it->second.listener();
    listeners_.erase(it);
    return listener;
}

void NVDeviceEventDispatcher::dispatchEvent(const EventPtr& event) {
    if (!event) return;
    ListenerPtr listener;
    PerformHandler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = listeners_.find(event->eventName());
        if (it == listeners_.end()) return;
        listener = it->second.listener();
        handler = it->second.handler();
        // A once-registration is used up by the dispatch that finds it, in the same step, so
        // racing dispatches deliver it once.
        if (it->second.isOnce()) listeners_.erase(it);
    }
    // Runs after the lock is released, so an onEvent that registers or removes cannot deadlock
    // here.
    performOnEvent(listener, event, handler);
}

}  // namespace mx
