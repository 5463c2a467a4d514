/*
 * Builds the SDK's errors. Each one captures the call stack when it is made and wraps kind, reason
 * and stack in an NVException held in the error's user information. The error then answers reason
 * and kind from that exception.
 */
#include "sdk/mx/model/NVExceptionError.h"

#include <execinfo.h>

#include <cstdlib>

namespace mx {

NVException::NVException(const ExceptionKind& kind, std::string reason, std::vector<std::string> callStackSymbols)
    : kind_(kind), reason_(std::move(reason)), callStackSymbols_(std::move(callStackSymbols)) {}

std::vector<std::string> captureCallStackSymbols() {
    constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames];
    int n = ::backtrace(frames, kMaxFrames);
    std::vector<std::string> out;
    char** symbols = ::backtrace_symbols(frames, n);
    if (symbols == nullptr) return out;
    // Frame 0 is this function itself, so it is skipped. When backtrace_symbols fails, the list is
    // empty.
    for (int i = 1; i < n; ++i) out.emplace_back(symbols[i]);
    // backtrace_symbols returns a single malloc'd block, so one free releases it after the strings
    // are copied.
    std::free(symbols);  // NOLINT(cppcoreguidelines-no-malloc): allocated by backtrace_symbols
    return out;
}

namespace {

ErrorUserInfo userInfoFor(const ExceptionKind& kind, std::string reason) {
    auto symbols = captureCallStackSymbols();
    // The symbols are copied into the exception and the same list is then moved into the user
    // information, so both hold the stack.
    auto exception = std::make_shared<const NVException>(kind, std::move(reason), symbols);
    return ErrorUserInfo{std::move(exception), std::move(symbols)};
}

}  // namespace

NVExceptionError::NVExceptionError(const ExceptionKind& kind, int code, std::string reason)
    : Error(kind.name, code, userInfoFor(kind, std::move(reason))) {}

// The root's factory always uses kind NVException; each member class has its own factories with
// its own kind.
std::shared_ptr<const NVExceptionError> NVExceptionError::errorWithCode(int code, std::string reason) {
    return std::make_shared<const NVExceptionError>(kNVException, code, std::move(reason));
}

std::shared_ptr<const NVExceptionError> NVExceptionError::errorWithReason(std::string reason) {
    return errorWithCode(kDefaultCode, std::move(reason));
}

const std::string& NVExceptionError::reason() const { return userInfo().exception->reason(); }

const ExceptionKind& NVExceptionError::exceptionKind() const { return userInfo().exception->kind(); }

}  // namespace mx
