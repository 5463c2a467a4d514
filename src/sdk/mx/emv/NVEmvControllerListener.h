// The EMV transaction controller's listener. The controller calls it from its own task queue.
#pragma once

#include <any>
#include <memory>

#include "sdk/mx/emv/NVEmvTransInfo.h"
#include "sdk/mx/model/Error.h"

namespace mx {

class NVEmvTransController;

class NVEmvControllerListener {
  public:
    using Controller = std::shared_ptr<NVEmvTransController>;
    using TransInfo = std::shared_ptr<NVEmvTransInfo>;

    virtual ~NVEmvControllerListener() = default;

    virtual void onRequestSelectApplication(const Controller& controller, const std::any& context,
                                            const ErrorPtr& error) = 0;
    virtual void onRequestTransferConfirm(const Controller& controller, const std::any& context,
                                          const ErrorPtr& error) = 0;
    virtual void onRequestPinEntry(const Controller& controller, const std::any& context, const ErrorPtr& error) = 0;
    // The transaction data of the online-request point; the answer goes back through the
    // controller's second issuance.
    virtual void onRequestOnline(const Controller& controller, const TransInfo& context, const ErrorPtr& error) = 0;
    virtual void onEmvFinished(bool isSuccess, const TransInfo& context, const ErrorPtr& error) = 0;
    virtual void onFallback(const TransInfo& context, const ErrorPtr& error) = 0;
    // The error that ended the transaction.
    virtual void onError(const Controller& controller, const ErrorPtr& error) = 0;
};

}  // namespace mx
