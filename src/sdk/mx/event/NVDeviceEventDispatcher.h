// The process-wide event bus. A listener registers under a name, once (used up by the first
// event of that name) or lasting (until removed); at most one registration per name, never
// replaced. Any thread may register, remove and dispatch; delivery is queued to the thread the
// listener chose and the dispatcher never waits for it.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "sdk/mx/event/NVDeviceEvent.h"

namespace mx {

class NVDeviceEventRegister {
  public:
    NVDeviceEventRegister(ListenerPtr listener, PerformHandler handler, bool isOnce = false)
        : isOnce_(isOnce), listener_(std::move(listener)), handler_(std::move(handler)) {}

    bool isOnce() const { return isOnce_; }
    const ListenerPtr& listener() const { return listener_; }
    // The listener's performHandler() taken at registration.
    const PerformHandler& handler() const { return handler_; }

  private:
    bool isOnce_;
    ListenerPtr listener_;
    PerformHandler handler_;
};

class NVDeviceEventDispatcher {
  public:
    static NVDeviceEventDispatcher& sharedInstance();
    // A bus of its own (tests); the SDK uses sharedInstance().
    NVDeviceEventDispatcher() = default;
    NVDeviceEventDispatcher(const NVDeviceEventDispatcher&) = delete;
    NVDeviceEventDispatcher& operator=(const NVDeviceEventDispatcher&) = delete;

    // True when a registration was added: false for an empty name, no listener, or a name
    // that already has one.
    bool registerEvent(const std::string& name, ListenerPtr listener, bool isOnce);
    bool registerOnceEvent(const std::string& name, ListenerPtr listener) {
        return registerEvent(name, std::move(listener), true);
    }
    bool registerEvent(const std::string& name, ListenerPtr listener) {
        return registerEvent(name, std::move(listener), false);
    }
    // The listener of the registration removed, or none.
    ListenerPtr removeEvent(const std::string& name);
    // Queues the event to the listener registered under its name; dropped when there is none.
    // A once-registration is used up even then, and two racing dispatches deliver it once.
    void dispatchEvent(const EventPtr& event);

  private:
    std::mutex mutex_;
    std::map<std::string, NVDeviceEventRegister> listeners_;
};

}  // namespace mx
