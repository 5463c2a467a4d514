// The event that carries a command's response: the final one of an asynchronous command and
// each processing notice before it, named EVENT_EXECUTE_FINISH_ + the command's serial.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/mx/event/NVDeviceEvent.h"

namespace mx {

class NVInvokeEvent : public NVDeviceEvent {
  public:
    NVInvokeEvent(std::string eventName, ResponsePtr deviceResponse);

    const ResponsePtr& deviceResponse() const { return deviceResponse_; }
    std::string eventName() const override { return eventName_; }
    // Whole seconds since 1970 at creation, as a 32-bit count.
    std::int32_t timestamp() const { return timestamp_; }

  private:
    ResponsePtr deviceResponse_;
    std::string eventName_;
    std::int32_t timestamp_;
};

// Puts an event maker between the invoke events of an asynchronous command and the caller's
// listener: every invoke event, progress and final alike, reaches the caller as the maker's
// typed event, queued on the caller's thread (a later turn of its run loop).
class NVDeviceInvokeEventListener : public NVDeviceEventListener {
  public:
    NVDeviceInvokeEventListener(ListenerPtr listener, std::shared_ptr<NVEventMaker> eventMaker)
        : listener_(std::move(listener)), eventMaker_(std::move(eventMaker)) {}

    void onEvent(const EventPtr& event) override;
    // The caller's listener's thread.
    PerformHandler performHandler() const override;

    const ListenerPtr& listener() const { return listener_; }
    const std::shared_ptr<NVEventMaker>& eventMaker() const { return eventMaker_; }

  private:
    ListenerPtr listener_;
    std::shared_ptr<NVEventMaker> eventMaker_;
};

}  // namespace mx
