// A bus listener that waits for one event: register it from the thread that will wait (its
// events are delivered to that thread), then startWait. The wait holds the holder's lock, which
// the delivery takes again on the same thread.
#pragma once

#include <mutex>

#include "sdk/mx/event/NVDeviceEvent.h"
#include "sdk/mx/link/NVWaiter.h"

namespace mx {

class NVEventHolder : public NVDeviceEventListener {
  public:
    // Blocks until an event arrives; then `err` (when given) receives the event's error: code 1
    // with an empty domain for no event, the process event's error, or none.
    void startWait(ErrorPtr* err);
    void onEvent(const EventPtr& event) override;
    // The thread that asks: the one that registers the holder.
    PerformHandler performHandler() const override;

    bool isClosed() const { return isClosed_.load(); }
    bool isShouldExit() const { return loop_.ended(); }
    EventPtr event() const;

  private:
    mutable std::recursive_mutex lock_;
    detail::WaitLoop loop_;
    std::atomic<bool> isClosed_{false};
    EventPtr event_;  // guarded by lock_
    ErrorPtr err_;    // guarded by lock_
};

}  // namespace mx
