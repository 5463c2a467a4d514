// Error values of the MX-series SDK: a domain text, an integer code and user information.
// Plain errors (a message as the domain) are this class itself; the SDK's error family
// (NVExceptionError.h) derives from it. Errors never change after creation.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mx {

class NVException;

// The two entries of an SDK error's user information.
inline constexpr const char* kNVErrorExceptionInfo = "NVErrorExceptionInfo";
inline constexpr const char* kNVErrorCallStackSymbolsInfo = "NVErrorCallStackSymbolsInfo";

struct ErrorUserInfo {
    std::shared_ptr<const NVException> exception;  // under kNVErrorExceptionInfo
    std::vector<std::string> callStackSymbols;     // under kNVErrorCallStackSymbolsInfo
};

class Error {
  public:
    Error(std::string domain, int code);
    Error(std::string domain, int code, ErrorUserInfo userInfo);
    virtual ~Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    // Empty for plain errors.
    const ErrorUserInfo& userInfo() const { return userInfo_; }
    bool hasUserInfo() const { return userInfo_.exception != nullptr; }

    // Equal errors have the same domain, code and user information (for SDK errors: the same
    // exception object, so two separately made errors are never equal).
    bool isEqual(const Error& other) const;

  private:
    std::string domain_;
    int code_;
    ErrorUserInfo userInfo_;
};

using ErrorPtr = std::shared_ptr<const Error>;

// Whether `error` is of class T or a subclass (the callers' kind test).
template <class T>
bool isKindOf(const ErrorPtr& error) {
    return dynamic_cast<const T*>(error.get()) != nullptr;
}

ErrorPtr makeError(std::string domain, int code);

// The code of the plain error that refuses to send a request because its body cannot be packed
// (its domain says why: "request cmd[1D08] pack error! …").
inline constexpr int kPackErrorCode = -103;

}  // namespace mx
