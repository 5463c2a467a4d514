// The progress listener of an asynchronous command: every response of a processing answer is
// re-published on the event bus as an invoke event under the command's result event name, so it
// reaches the same listener as the final result.
#pragma once

#include <string>

#include "sdk/mx/link/NVDeviceConnection.h"

namespace mx {

class NVNotifyListener : public NVInvokeStateNotifyListener {
  public:
    explicit NVNotifyListener(std::string eventName) : eventName_(std::move(eventName)) {}  // initWithEventName:

    const std::string& eventName() const { return eventName_; }
    // Dispatches an NVInvokeEvent carrying the response; nothing for no response.
    void notify(const ResponsePtr& response) override;

  private:
    std::string eventName_;
};

}  // namespace mx
