// What every reader command ends in: a response. Success responses are one class per command
// (subclasses of NVAbstractSuccessResponse carrying the decoded answer fields); the link makes
// the error, cancel and notification ones. Responses do not change once handed over.
#pragma once

#include <memory>

#include "sdk/mx/model/Error.h"
#include "sdk/mx/model/NVInstructionField.h"

namespace mx {

class NVDeviceResponse : public FieldHolder {
  public:
    // 0 success, 1 error, 2 cancelled, 3 notification.
    virtual int processRslt() const = 0;
    virtual bool isUserCanceled() const = 0;
    virtual bool isSuccess() const = 0;
    virtual ErrorPtr exceptionError() const = 0;
};

using ResponsePtr = std::shared_ptr<NVDeviceResponse>;

class NVAbstractSuccessResponse : public NVDeviceResponse {
  public:
    int processRslt() const override { return 0; }
    bool isUserCanceled() const override { return false; }
    bool isSuccess() const override { return true; }
    ErrorPtr exceptionError() const override { return nullptr; }
};

// A response that stands for a failure and carries its error.
template <class Self>
class FailureResponse : public NVDeviceResponse {
  public:
    explicit FailureResponse(ErrorPtr err) : err_(std::move(err)) {}
    static std::shared_ptr<Self> initWithError(ErrorPtr err) { return std::make_shared<Self>(std::move(err)); }
    const ErrorPtr& err() const { return err_; }
    void setErr(ErrorPtr err) { err_ = std::move(err); }

    int processRslt() const override { return 1; }
    bool isUserCanceled() const override { return false; }
    bool isSuccess() const override { return false; }
    ErrorPtr exceptionError() const override { return err_; }

  private:
    ErrorPtr err_;
};

// The link's response to every failed request.
class NVErrorResponse : public FailureResponse<NVErrorResponse> {
  public:
    using FailureResponse::FailureResponse;
};

// Same shape as NVErrorResponse, but a class of its own (made by the request holder).
class NVInterruptResponse : public FailureResponse<NVInterruptResponse> {
  public:
    using FailureResponse::FailureResponse;
};

class NVCancelResponse : public NVDeviceResponse {
  public:
    int processRslt() const override { return 2; }
    bool isUserCanceled() const override { return true; }
    bool isSuccess() const override { return false; }
    ErrorPtr exceptionError() const override { return nullptr; }
};

// Made for a processing answer (answer code 08) when the command names no class of its own.
class NVAbstractNotificationResponse : public NVDeviceResponse {
  public:
    int processRslt() const override { return 3; }
    bool isUserCanceled() const override { return false; }
    bool isSuccess() const override { return false; }
    ErrorPtr exceptionError() const override { return nullptr; }
};

// Base of a command's answer class, giving its table declarations the name `Self`.
template <class SelfT, class Base = NVAbstractSuccessResponse>
class Answer : public Base {
  protected:
    using Self = SelfT;
};

}  // namespace mx
