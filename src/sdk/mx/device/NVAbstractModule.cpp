/*
 * Sends module commands through the owning device's executor and turns the answers into results.
 * The synchronous invoke sorts each answer into a success, a cancel or an error. The asynchronous
 * forms wrap the listener in an NVDeviceInvokeEventListener built around the event maker.
 */
#include "sdk/mx/device/NVAbstractModule.h"

#include <limits>

#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/event/NVInvokeEvent.h"
#include "sdk/mx/model/NVExceptionError.h"

namespace mx {

std::string NVAbstractModule::description() const {
    if (isStandardModule()) return GetModuleTypeDescription(standardModuleType());
    return exModuleType().value_or("");
}

int NVAbstractModule::wholeSeconds(double timeout) {
    // The negated test also sends NaN to 0; 2.9 gives 2.
    if (!(timeout > 0)) return 0;
    if (timeout >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(timeout);
}

int NVAbstractModule::hostWait(std::int32_t timeout, int margin) {
    // The comparison avoids the sum: a timeout of INT_MAX minus 3 with margin 5 gives INT_MAX.
    return timeout > std::numeric_limits<int>::max() - margin ? std::numeric_limits<int>::max() : timeout + margin;
}

ResponsePtr NVAbstractModule::invoke(const CommandPtr& cmd, int timeout, ErrorPtr* error) {
    if (!owner_ || !owner_->isAlive()) return nullptr;
    const auto& executor = owner_->deviceExecutor();
    // A time-out of 0 or below leaves the executor's own limit in force.
    ResponsePtr response = timeout > 0 ? executor->invoke(cmd, timeout) : executor->invoke(cmd);
    if (!response) return nullptr;
    if (response->isSuccess()) return response;
    // The cancel of an abortable command is not turned into the cancel error here; it goes on to
    // the checks below.
    if (response->isUserCanceled() && !dynamic_cast<const NVAbortableDeviceCommand*>(cmd.get())) {
        if (error) {
            *error = NVDeviceInvokeCanceledError::errorWithReason("device invoke cmd is canceled or abort occured!!!");
        }
        return nullptr;
    }
    if (ErrorPtr e = response->exceptionError()) {
        if (error) *error = std::move(e);
        return nullptr;
    }
    // An answer that neither succeeded nor carries an error is returned as it is.
    return response;
}

void NVAbstractModule::invoke(const CommandPtr& cmd, const ListenerPtr& listener,
                              std::shared_ptr<NVEventMaker> eventMaker) {
    if (!owner_ || !owner_->isAlive()) return;
    owner_->deviceExecutor()->invoke(cmd,
                                     std::make_shared<NVDeviceInvokeEventListener>(listener, std::move(eventMaker)));
}

void NVAbstractModule::invoke(const CommandPtr& cmd, int timeout, const ListenerPtr& listener,
                              std::shared_ptr<NVEventMaker> eventMaker) {
    if (!owner_ || !owner_->isAlive()) return;
    owner_->deviceExecutor()->invoke(cmd, timeout,
                                     std::make_shared<NVDeviceInvokeEventListener>(listener, std::move(eventMaker)));
}

void NVDeviceAbortController::abort() {
    auto device = device_.lock();
    auto command = command_.lock();
    // If the device or the command is already gone, the abort does nothing.
    if (device && command && device->deviceExecutor()) device->deviceExecutor()->cancelExecCmd(command);
}

}  // namespace mx
