// The event that carries a command's response: the final one of an asynchronous command and
// each processing notice before it, named EVENT_EXECUTE_FINISH_ + the command's serial.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/mx/event/NVDeviceEvent.h"

namespace mx {

class NVInvokeEvent : public NVDeviceEvent {
  public:
    // `progress` marks a processing notice ("08") that comes before the command's answer.
    NVInvokeEvent(std::string eventName, ResponsePtr deviceResponse, bool progress = false);

    const ResponsePtr& deviceResponse() const { return deviceResponse_; }
    bool isProgress() const { return progress_; }
    std::string eventName() const override { return eventName_; }
    // Whole seconds since 1970 at creation, as a 32-bit count.
    std::int32_t timestamp() const { return timestamp_; }

  private:
    ResponsePtr deviceResponse_;
    bool progress_;
    std::string eventName_;
    std::int32_t timestamp_;
};

// Puts an event maker between the invoke events of an asynchronous command and the caller's
// listener: the final one reaches the caller as the maker's typed event, queued on the caller's
// thread (a later turn of its run loop). Processing notices are not passed on: the reader is
// still working, and the caller hears once, with the answer.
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
