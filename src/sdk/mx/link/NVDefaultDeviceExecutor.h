// The device executor: owns one reader connection for its whole life. It numbers the
// connection, registers the caller's close (and launch or keyboard-aware) listener on the event
// bus before the connection exists, runs commands synchronously on the caller's thread or
// asynchronously on the global queue with invoke events, cancels, and destroys the connection
// with a close event.
//
// Connection numbers and command serials come from one process-wide sequence, 1..999999.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/mx/link/NVDeviceConnector.h"
#include "sdk/mx/link/NVDeviceExecutor.h"
#include "sdk/mx/link/NVSimIdGenerator.h"

namespace mx {

class NVTransferKernel;

class NVDefaultDeviceExecutor : public NVDeviceExecutor, public std::enable_shared_from_this<NVDefaultDeviceExecutor> {
  public:
    // Values of deviceConnectionState().
    static constexpr int kStateCreated = 0;
    static constexpr int kStateConnected = 1;
    static constexpr int kStateBusy = 2;
    static constexpr int kStateDestroyed = 3;
    static constexpr long kMaxSerial = 999999;

    // Construct and connect. None when the connector reports an error (the error is not passed
    // on). The plain variant accepts a connector that yields no connection without an error: that
    // executor is alive and its invokes return none.
    static std::shared_ptr<NVDefaultDeviceExecutor> initWithConnector(
        const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
        const ListenerPtr& closedListener);
    // Also registers the launch listener; refuses a connector that yields no connection.
    static std::shared_ptr<NVDefaultDeviceExecutor> initWithConnector(
        const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
        const ListenerPtr& closedListener, const ListenerPtr& launchListener);
    // Also names the keyboard-aware event and registers the aware listener for it.
    static std::shared_ptr<NVDefaultDeviceExecutor> initWithConnectorAndAwareListener(
        const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
        const ListenerPtr& closedListener, const ListenerPtr& awareListener);

    // Closes a connection still open (its pending requests fail) without raising the close event.
    ~NVDefaultDeviceExecutor() override;

    void invoke(const CommandPtr& cmd, const ListenerPtr& listener) override;
    ResponsePtr invoke(const CommandPtr& cmd, int timeout, const ListenerPtr& listener) override;
    ResponsePtr invoke(const CommandPtr& cmd, int timeout) override;
    ResponsePtr invoke(const CommandPtr& cmd) override;
    void cancelCurrentExecCmd() override;
    void cancelExecCmd(const CommandPtr& cmd) override;
    void destroy() override;
    bool isAlive() const override;
    bool isBusy() const override { return state_.load() == kStateBusy; }
    int deviceConnectionState() const override { return state_.load(); }
    std::shared_ptr<NVDirectMessageListenerManager> directMessageListenerManager() const override {
        return connection_;
    }

    const ConnectionPtr& connection() const { return connection_; }
    // The worker kernel that runs this executor's queued commands, if any: it marks the executor
    // busy (2) and idle (1), and destroy's close event carries its close reason.
    void setKernel(std::shared_ptr<NVTransferKernel> kernel);
    void setDeviceConnectionState(int state) { state_.store(state); }
    const std::string& closeEventName() const { return closeEventName_; }
    const std::string& awareEventName() const { return awareEventName_; }
    const NVSimIdGenerator& simIdGenerator() const { return simIdGenerator_; }
    // The key of every serial the executors draw.
    static const NVSerialKey& idGenSync();

    // Every invoke ends here; `timeout` -1 for none.
    ResponsePtr executeWithDeviceCmd(const CommandPtr& cmd, int timeout, const ListenerPtr& listener);

    NVDefaultDeviceExecutor();
    NVDefaultDeviceExecutor(const NVDefaultDeviceExecutor&) = delete;
    NVDefaultDeviceExecutor& operator=(const NVDefaultDeviceExecutor&) = delete;

  private:
    enum class Variant { plain, launch, aware };
    // The connect operation of each variant: yes on success.
    bool initialized(const std::shared_ptr<NVDeviceConnector>& connector, const NVDeviceConnParams& params,
                     const ListenerPtr& closedListener, const ListenerPtr& extraListener, Variant variant);

    std::atomic<int> state_{kStateCreated};
    ConnectionPtr connection_;
    const NVSimIdGenerator simIdGenerator_{kMaxSerial};
    std::string closeEventName_;
    std::string awareEventName_;
    std::recursive_mutex destroyMutex_;
    std::shared_ptr<NVTransferKernel> kernel_;  // under destroyMutex_
};

}  // namespace mx
