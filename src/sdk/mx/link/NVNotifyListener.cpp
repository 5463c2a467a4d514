/*
 * Turns each progress response into an invoke event dispatched on the shared bus under the stored
 * event name.
 */
#include "sdk/mx/link/NVNotifyListener.h"

#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVInvokeEvent.h"

namespace mx {

void NVNotifyListener::notify(const ResponsePtr& response) {
    if (!response) return;
    NVDeviceEventDispatcher::sharedInstance().dispatchEvent(
        std::make_shared<NVInvokeEvent>(eventName_, response, true));
}

}  // namespace mx
