// The three protocols of the event world: events, listeners and the makers that turn a
// command's response into a typed event.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/RunLoop.h"
#include "sdk/mx/model/NVDeviceResponse.h"

namespace mx {

class NVDeviceEvent {
  public:
    virtual ~NVDeviceEvent() = default;
    // The name the event travels under; empty for none.
    virtual std::string eventName() const { return {}; }
};

using EventPtr = std::shared_ptr<NVDeviceEvent>;

// The thread a listener wants its events on, named by its run loop (RunLoop::currentHandle()
// on that thread); a default handler means the main thread. A thread that has ended gets nothing.
class PerformHandler {
  public:
    PerformHandler() = default;
    PerformHandler(std::weak_ptr<platform::RunLoop> loop) : loop_(std::move(loop)), named_(true) {}  // NOLINT

    bool isMainThread() const { return !named_; }
    // The loop to deliver on: the main loop, the named one, or none when its thread has ended.
    platform::RunLoop* lock(std::shared_ptr<platform::RunLoop>& keepAlive) const;

  private:
    std::weak_ptr<platform::RunLoop> loop_;
    bool named_ = false;
};

class NVDeviceEventListener : public NVDeviceEvent {
  public:
    // Runs on the thread of performHandler(), queued to its run loop.
    virtual void onEvent(const EventPtr& event) {}
    virtual PerformHandler performHandler() const { return {}; }
};

using ListenerPtr = std::shared_ptr<NVDeviceEventListener>;

class NVEventMaker : public NVDeviceEvent {
  public:
    // The typed event for a response (which may be none); never none.
    virtual EventPtr makeEvent(const ResponsePtr& response) = 0;
};

// Queues `listener->onEvent(event)` on the thread `handler` names (the main thread for none),
// without waiting. Dropped when that thread has ended.
void performOnEvent(const ListenerPtr& listener, const EventPtr& event, const PerformHandler& handler);

}  // namespace mx
