// The connection protocol the device executor drives, and the two kinds of listener a
// connection serves: the progress listener of one request and the direct-message listeners
// that receive the reader's unsolicited notices.
#pragma once

#include <memory>
#include <string>

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVDeviceResponse.h"

namespace mx {

// Receives the responses of a request's processing answers (answer code 08).
class NVInvokeStateNotifyListener {
  public:
    virtual ~NVInvokeStateNotifyListener() = default;
    virtual void notify(const ResponsePtr& response) = 0;
};

// A listener for the reader's notices. With a command class (ListenerCommandClass answers a
// fresh command of it), a notice's payload is read with that command's answer layout and
// handed to notify(); without one, notifyCmd() gets the notice's code bytes and whole body.
class NVDirectMessageListener {
  public:
    virtual ~NVDirectMessageListener() = default;
    // The listener's key in its connection's table.
    virtual std::string ListenerId() const = 0;
    virtual CommandPtr ListenerCommandClass() const { return nullptr; }
    virtual void notify(const ResponsePtr& response) {}
    virtual void notifyCmd(const Bytes& cmd, const Bytes& body) {}
};

using DirectMessageListenerPtr = std::shared_ptr<NVDirectMessageListener>;

class NVDirectMessageListenerManager {
  public:
    virtual ~NVDirectMessageListenerManager() = default;
    // Stores the listener under its ListenerId, replacing one with the same id.
    virtual void registerDirectMessageListener(const DirectMessageListenerPtr& listener) = 0;
    virtual void removeDirectMessageListener(const DirectMessageListenerPtr& listener) = 0;
    virtual void removeAllListeners() = 0;
};

class NVDeviceConnection : public NVDirectMessageListenerManager {
  public:
    // The decimal text of the connection number.
    virtual std::string connectionId() const = 0;
    virtual bool isTouch() const = 0;

    // Frames the command, writes it and waits for its final response; `timeout` in seconds, 0 or
    // less for none (the link's 120-second life still applies). The outcome travels in the
    // response: an answer object, an NVErrorResponse or an NVCancelResponse. None when the wait
    // ended without an answer to this request. `error` (may be null) receives only the error of a
    // request that could not be packed, which also comes back in an NVErrorResponse.
    virtual ResponsePtr send(const CommandPtr& cmd, double timeout,
                             const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener, ErrorPtr* error) = 0;
    ResponsePtr send(const CommandPtr& cmd, double timeout, ErrorPtr* error) {
        return send(cmd, timeout, nullptr, error);
    }
    ResponsePtr send(const CommandPtr& cmd, const std::shared_ptr<NVInvokeStateNotifyListener>& eventListener,
                     ErrorPtr* error) {
        return send(cmd, -1, eventListener, error);
    }
    ResponsePtr send(const CommandPtr& cmd, ErrorPtr* error) { return send(cmd, -1, nullptr, error); }

    // Ends every pending request with a cancel response (and tells the reader to stop the last).
    virtual void cancelAllRequest() = 0;
    // Ends the pending request of `cmd` alone with a cancel response, and tells the reader to stop
    // it while it is unanswered and the last request written. A request already answered, or one
    // of another command, is left as it is. A connection without requests of its own ends nothing.
    virtual void cancelRequest(const CommandPtr& cmd) {}
    // Ends every pending request with the device-offline error and closes the transport.
    virtual void close(ErrorPtr* error) = 0;
    virtual bool isClosed() const = 0;
};

using ConnectionPtr = std::shared_ptr<NVDeviceConnection>;

}  // namespace mx
