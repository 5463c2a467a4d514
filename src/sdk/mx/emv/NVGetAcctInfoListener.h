// The listener of a query-only EMV flow (the account-information query): it blocks the querying
// thread until the flow finishes, then holds the card information or the error. A flow that
// takes any other turn (application selection, confirmation, PIN, online request, fallback)
// records "EmvTransferException: not expect invoking!" on the error stack and ends the wait as a
// failure with that error.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "sdk/mx/emv/NVEmvCardInfo.h"
#include "sdk/mx/emv/NVEmvControllerListener.h"
#include "sdk/mx/link/NVWaiter.h"

namespace mx {

class NVGetAcctInfoListener : public NVEmvControllerListener {
  public:
    void onRequestSelectApplication(const Controller& controller, const std::any& context,
                                    const ErrorPtr& error) override;
    void onRequestTransferConfirm(const Controller& controller, const std::any& context,
                                  const ErrorPtr& error) override;
    void onRequestPinEntry(const Controller& controller, const std::any& context, const ErrorPtr& error) override;
    void onRequestOnline(const Controller& controller, const TransInfo& context, const ErrorPtr& error) override;
    // Keeps the flag and the card facts of the transaction information, then ends the wait.
    void onEmvFinished(bool isSuccess, const TransInfo& context, const ErrorPtr& error) override;
    void onFallback(const TransInfo& context, const ErrorPtr& error) override;
    // Keeps the error, then ends the wait.
    void onError(const Controller& controller, const ErrorPtr& error) override;

    // Blocks until the flow ends (at once when it has ended already); callable from any thread.
    void waitForRslt();
    // Ends the wait; safe from any thread.
    void invokeSync();

    bool isShouldExit() const { return loop_.ended(); }
    bool isSuccess() const { return isSuccess_.load(); }
    std::optional<NVEmvCardInfo> cardInfo() const;
    ErrorPtr err() const;

  private:
    void unexpected();

    std::recursive_mutex waitLock_;
    mutable std::mutex mutex_;
    detail::WaitLoop loop_;
    std::atomic<bool> isSuccess_{false};
    std::optional<NVEmvCardInfo> cardInfo_;  // guarded by mutex_
    ErrorPtr err_;                           // guarded by mutex_
};

}  // namespace mx
