/*
 * Process-wide error record: one static instance whose mutex-guarded vector holds errors oldest
 * first. push appends, and pop and lastError read from the newest end.
 */
#include "sdk/mx/model/NVExceptionErrorStack.h"

#include <algorithm>

#include "sdk/mx/model/NVExceptionError.h"

namespace mx {

NVExceptionErrorStack& NVExceptionErrorStack::sharedInstance() {
    static NVExceptionErrorStack stack;
    return stack;
}

void NVExceptionErrorStack::push(ErrorPtr error) {
    // A null error is ignored. When the stack already holds kMaxErrors entries, the oldest is
    // dropped first, so push never grows it past 1024.
    if (!error) return;
    std::lock_guard lock(mutex_);
    if (errors_.size() >= kMaxErrors) errors_.erase(errors_.begin());
    errors_.push_back(std::move(error));
}

void NVExceptionErrorStack::pushReason(std::string reason) {
    push(NVExceptionError::errorWithReason(std::move(reason)));
}

ErrorPtr NVExceptionErrorStack::pop() {
    std::lock_guard lock(mutex_);
    if (errors_.empty()) return nullptr;
    ErrorPtr newest = errors_.back();
    // Every entry that isEqual reports equal to the newest is removed with it, wherever it sits,
    // so a repeated error is returned once.
    std::erase_if(errors_, [&](const ErrorPtr& e) { return e->isEqual(*newest); });
    return newest;
}

ErrorPtr NVExceptionErrorStack::lastError() {
    std::lock_guard lock(mutex_);
    if (errors_.empty()) return nullptr;
    ErrorPtr newest = errors_.back();
    // Unlike pop, this discards every older entry too.
    errors_.clear();
    return newest;
}

void NVExceptionErrorStack::clearAll() {
    std::lock_guard lock(mutex_);
    errors_.clear();
}

std::vector<ErrorPtr> NVExceptionErrorStack::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

void NVExceptionErrorStack::setErrors(std::vector<ErrorPtr> errors) {
    std::lock_guard lock(mutex_);
    errors_ = std::move(errors);
}

}  // namespace mx
