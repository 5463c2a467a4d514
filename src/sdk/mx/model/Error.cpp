/*
 * Construction, equality and the plain-error factory of the SDK's error values.
 */
#include "sdk/mx/model/Error.h"

namespace mx {

Error::Error(std::string domain, int code) : domain_(std::move(domain)), code_(code) {}

Error::Error(std::string domain, int code, ErrorUserInfo userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

bool Error::isEqual(const Error& other) const {
    // The exception is compared by pointer and the call-stack lists element by element; plain
    // errors have neither, so domain and code decide.
    return this == &other ||
           (domain_ == other.domain_ && code_ == other.code_ && userInfo_.exception == other.userInfo_.exception &&
            userInfo_.callStackSymbols == other.userInfo_.callStackSymbols);
}

// The error has no user information, so hasUserInfo() is false.
ErrorPtr makeError(std::string domain, int code) { return std::make_shared<const Error>(std::move(domain), code); }

}  // namespace mx
