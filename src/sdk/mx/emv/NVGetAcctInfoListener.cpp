/*
 * Turns the controller's listener callbacks into a single wait for card data. The caller runs
 * waitForRslt(), whose loop_.run() continues until a callback ends the loop through invokeSync();
 * the caller then reads cardInfo() and err(). Each callback stores its result under mutex_ before
 * ending the loop. A request for application selection, confirmation, PIN entry, online processing
 * or fallback counts as an error.
 */
#include "sdk/mx/emv/NVGetAcctInfoListener.h"

#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

// Records the error on the shared error stack as well as in err_, then ends the wait. cardInfo_ is
// left untouched.
void NVGetAcctInfoListener::unexpected() {
    ErrorPtr error = NVExceptionError::errorWithReason("EmvTransferException: not expect invoking!");
    NVExceptionErrorStack::sharedInstance().push(error);
    {
        std::lock_guard lock(mutex_);
        err_ = error;
    }
    invokeSync();
}

void NVGetAcctInfoListener::onRequestSelectApplication(const Controller&, const std::any&, const ErrorPtr&) {
    unexpected();
}

void NVGetAcctInfoListener::onRequestTransferConfirm(const Controller&, const std::any&, const ErrorPtr&) {
    unexpected();
}

void NVGetAcctInfoListener::onRequestPinEntry(const Controller&, const std::any&, const ErrorPtr&) { unexpected(); }

void NVGetAcctInfoListener::onRequestOnline(const Controller&, const TransInfo&, const ErrorPtr&) { unexpected(); }

void NVGetAcctInfoListener::onFallback(const TransInfo&, const ErrorPtr&) { unexpected(); }

// A null context still stores a value, an NVEmvCardInfo with every field absent. cardBalance is
// never filled, because the four-argument constructor leaves it out.
void NVGetAcctInfoListener::onEmvFinished(bool isSuccess, const TransInfo& context, const ErrorPtr&) {
    isSuccess_.store(isSuccess);
    {
        std::lock_guard lock(mutex_);
        if (context) {
            cardInfo_ = NVEmvCardInfo(context->cardNo, context->interface_device_serial_number,
                                      context->cardSequenceNumber, context->cardExpirationDate);
        } else {
            cardInfo_ = NVEmvCardInfo();
        }
    }
    invokeSync();
}

// Unlike unexpected(), this stores the controller's error without pushing it onto the error stack.
void NVGetAcctInfoListener::onError(const Controller&, const ErrorPtr& error) {
    {
        std::lock_guard lock(mutex_);
        err_ = error;
    }
    invokeSync();
}

void NVGetAcctInfoListener::waitForRslt() {
    // waitLock_ lets only one caller run the loop at a time. A second waiter blocks here until the
    // first one returns.
    std::lock_guard lock(waitLock_);
    loop_.run();
}

void NVGetAcctInfoListener::invokeSync() { loop_.end(); }

std::optional<NVEmvCardInfo> NVGetAcctInfoListener::cardInfo() const {
    std::lock_guard lock(mutex_);
    return cardInfo_;
}

ErrorPtr NVGetAcctInfoListener::err() const {
    std::lock_guard lock(mutex_);
    return err_;
}

}  // namespace mx
