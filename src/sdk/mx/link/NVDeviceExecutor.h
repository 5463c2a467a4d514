// The executor protocol: what the device layer holds for one reader connection.
#pragma once

#include "sdk/mx/event/NVDeviceEvent.h"
#include "sdk/mx/link/NVDeviceConnection.h"

namespace mx {

class NVDeviceExecutor {
  public:
    virtual ~NVDeviceExecutor() = default;

    // Asynchronous, no time-out: returns at once; the listener receives the invoke events of
    // the command (progress, then exactly one final event) under EVENT_EXECUTE_FINISH_<serial>.
    virtual void invoke(const CommandPtr& cmd, const ListenerPtr& listener) = 0;
    // Asynchronous with a listener (returns none at once), synchronous without one. `timeout`
    // in whole seconds, 0 or less for none.
    virtual ResponsePtr invoke(const CommandPtr& cmd, int timeout, const ListenerPtr& listener) = 0;
    // Synchronous: blocks until the command's response.
    virtual ResponsePtr invoke(const CommandPtr& cmd, int timeout) = 0;
    virtual ResponsePtr invoke(const CommandPtr& cmd) = 0;
    // Cancels the command in progress: its caller receives a cancel response.
    virtual void cancelCurrentExecCmd() = 0;
    // Cancels `cmd` alone, if it still waits on the reader (see NVDeviceConnection::cancelRequest).
    virtual void cancelExecCmd(const CommandPtr& cmd) {}
    // Closes the connection and raises the close event; once.
    virtual void destroy() = 0;
    virtual bool isAlive() const = 0;
    virtual bool isBusy() const = 0;
    virtual int deviceConnectionState() const = 0;
    // Where listeners for the reader's notices register (the connection).
    virtual std::shared_ptr<NVDirectMessageListenerManager> directMessageListenerManager() const = 0;
};

}  // namespace mx
