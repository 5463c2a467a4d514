// The SDK's error family. Every member pairs with an exception kind; making an error records
// an exception of that kind (name, reason, call stack) in the error's user information, and the
// error's domain is the kind's name. Callers tell errors apart by class (isKindOf) or by code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/mx/model/Error.h"

namespace mx {

// An exception kind: its name and the kind it derives from.
struct ExceptionKind {
    const char* name;
    const ExceptionKind* base;

    bool isKindOf(const ExceptionKind& other) const {
        for (const ExceptionKind* k = this; k != nullptr; k = k->base) {
            if (k == &other) return true;
        }
        return false;
    }
};

inline constexpr ExceptionKind kNVException{"NVException", nullptr};
inline constexpr ExceptionKind kNVDeviceException{"NVDeviceException", &kNVException};
inline constexpr ExceptionKind kNVNullPointerException{"NVNullPointerException", &kNVException};
inline constexpr ExceptionKind kNVDeviceRTException{"NVDeviceRTException", &kNVException};
inline constexpr ExceptionKind kNVNotSupportedConnTypeException{"NVNotSupportedConnTypeException",
                                                                &kNVDeviceRTException};
inline constexpr ExceptionKind kNVProcessTimeoutException{"NVProcessTimeoutException", &kNVDeviceRTException};
inline constexpr ExceptionKind kNVDeviceOutofLineException{"NVDeviceOutofLineException", &kNVDeviceRTException};
inline constexpr ExceptionKind kNVDeviceInvokeException{"NVDeviceInvokeException", &kNVDeviceRTException};
inline constexpr ExceptionKind kNVDeviceInvokeCanceledException{"NVDeviceInvokeCanceledException",
                                                                &kNVDeviceRTException};

// An exception object as kept in an error's user information.
class NVException {
  public:
    NVException(const ExceptionKind& kind, std::string reason, std::vector<std::string> callStackSymbols);

    const ExceptionKind& kind() const { return kind_; }
    // The kind's name as text, for example "NVProcessTimeoutException".
    const char* name() const { return kind_.name; }
    const std::string& reason() const { return reason_; }
    const std::vector<std::string>& callStackSymbols() const { return callStackSymbols_; }

  private:
    const ExceptionKind& kind_;
    std::string reason_;
    std::vector<std::string> callStackSymbols_;
};

// Root of the family: code -100, kind NVException.
class NVExceptionError : public Error {
  public:
    static constexpr int kDefaultCode = -100;
    static const ExceptionKind& exceptionClass() { return kNVException; }
    static std::shared_ptr<const NVExceptionError> errorWithCode(int code, std::string reason);
    static std::shared_ptr<const NVExceptionError> errorWithReason(std::string reason);

    // Made through errorWithCode/errorWithReason of the member class; public only for them.
    NVExceptionError(const ExceptionKind& kind, int code, std::string reason);

    // The reason given at creation (kept by the exception in the user information).
    const std::string& reason() const;
    const ExceptionKind& exceptionKind() const;
};

// One member of the family: its base, exception kind and default code.
template <class Self, class Base, const ExceptionKind& Kind, int DefaultCode>
class NVExceptionErrorMember : public Base {
  public:
    static constexpr int kDefaultCode = DefaultCode;
    static const ExceptionKind& exceptionClass() { return Kind; }
    static std::shared_ptr<const Self> errorWithCode(int code, std::string reason) {
        return std::make_shared<const Self>(Kind, code, std::move(reason));
    }
    static std::shared_ptr<const Self> errorWithReason(std::string reason) {
        return errorWithCode(DefaultCode, std::move(reason));
    }

    using Base::Base;
};

class NVDeviceError : public NVExceptionErrorMember<NVDeviceError, NVExceptionError, kNVDeviceException, -100> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVNullPointerError
    : public NVExceptionErrorMember<NVNullPointerError, NVExceptionError, kNVNullPointerException, -100> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVDeviceRTError : public NVExceptionErrorMember<NVDeviceRTError, NVExceptionError, kNVDeviceRTException, -100> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVNotSupportedConnTypeError : public NVExceptionErrorMember<NVNotSupportedConnTypeError, NVDeviceRTError,
                                                                  kNVNotSupportedConnTypeException, -100> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVProcessTimeoutError
    : public NVExceptionErrorMember<NVProcessTimeoutError, NVDeviceRTError, kNVProcessTimeoutException, -101> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVDeviceOutofLineError
    : public NVExceptionErrorMember<NVDeviceOutofLineError, NVDeviceRTError, kNVDeviceOutofLineException, -102> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVDeviceInvokeError
    : public NVExceptionErrorMember<NVDeviceInvokeError, NVDeviceRTError, kNVDeviceInvokeException, -103> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};
class NVDeviceInvokeCanceledError : public NVExceptionErrorMember<NVDeviceInvokeCanceledError, NVDeviceRTError,
                                                                  kNVDeviceInvokeCanceledException, -9001> {
    using NVExceptionErrorMember::NVExceptionErrorMember;
};

// The call stack of the caller, one symbol text per frame (the capturing frame left out).
std::vector<std::string> captureCallStackSymbols();

}  // namespace mx
