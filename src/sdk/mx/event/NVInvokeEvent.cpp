/*
 * Stamps invoke events and adapts them for callers: only the final response is passed through the
 * event maker and posted to the caller's thread.
 */
#include "sdk/mx/event/NVInvokeEvent.h"

#include <chrono>

#include "platform/core/Clock.h"

namespace mx {

NVInvokeEvent::NVInvokeEvent(std::string eventName, ResponsePtr deviceResponse, bool progress)
    : deviceResponse_(std::move(deviceResponse)),
      progress_(progress),
      eventName_(std::move(eventName)),
      timestamp_(static_cast<std::int32_t>(
          std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count())) {}

void NVDeviceInvokeEventListener::onEvent(const EventPtr& event) {
    if (!listener_ || !eventMaker_) return;
    ResponsePtr response;
    // An event that is not an invoke event reaches the maker with a null response.
    if (auto invoke = std::dynamic_pointer_cast<NVInvokeEvent>(event)) {
        // Processing notices are dropped.
        if (invoke->isProgress()) return;
        response = invoke->deviceResponse();
    }
    EventPtr typed = eventMaker_->makeEvent(response);
    performOnEvent(listener_, typed, listener_->performHandler());
}

PerformHandler NVDeviceInvokeEventListener::performHandler() const {
    return listener_ ? listener_->performHandler() : PerformHandler();
}

}  // namespace mx
