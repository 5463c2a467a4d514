// The process-wide stack on which SDK components record their failures. Pushes may come from
// any thread and are serialised. The stack keeps the newest kMaxErrors entries so a long-running
// process does not grow it without end (nothing in the system reads it).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/mx/model/Error.h"

namespace mx {

class NVExceptionErrorStack {
  public:
    static constexpr std::size_t kMaxErrors = 1024;

    static NVExceptionErrorStack& sharedInstance();

    void push(ErrorPtr error);
    // Pushes an NVExceptionError made with errorWithReason(reason): the form every
    // component uses ("IllegalArgumentException: not supported operation!").
    void pushReason(std::string reason);
    // The newest error, or none; removes every entry equal to it.
    ErrorPtr pop();
    // The newest error, or none; empties the stack.
    ErrorPtr lastError();
    void clearAll();
    // A copy of the entries in push order (newest last).
    std::vector<ErrorPtr> errors() const;
    void setErrors(std::vector<ErrorPtr> errors);

  private:
    NVExceptionErrorStack() = default;

    mutable std::mutex mutex_;
    std::vector<ErrorPtr> errors_;
};

}  // namespace mx
