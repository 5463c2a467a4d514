/*
 * Builds one request's link frame and settles its response from answer bodies, time-outs, cancels
 * and disconnects. Every settling path goes through finish, which under the mutex lets only the
 * first response stand and then ends an abortable command's exchange. An answer body is split into
 * a two-byte answer code and a payload, and the connection turns the payload into a typed response
 * or a progress notification. The time stamp, refreshed by processing answers, plus the time-out
 * gives expectedTimeoutInterval.
 */
#include "sdk/mx/link/NVDataFramePackage.h"

#include <cctype>
#include <chrono>

#include "platform/core/Clock.h"
#include "platform/text/Encoding.h"
#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

// duration_cast truncates toward zero, so 12.9 s after the epoch reads as 12.
std::int64_t wholeSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(platform::wallNow().time_since_epoch()).count();
}

// serialId_ reads duplexConn_ in its initializer, which works only because duplexConn_ is declared
// before serialId_; reordering the fields would make it read an empty pointer.
NVDataFramePackage::NVDataFramePackage(CommandPtr cmd, std::shared_ptr<NVAbstractDuplexDeviceConnection> duplexConn)
    : cmd_(std::move(cmd)),
      duplexConn_(std::move(duplexConn)),
      serialId_(duplexConn_->simIdGenerator().serialId(*NVAbstractDuplexDeviceConnection::idGenSync(), 2)),
      timestamp_(wholeSecondsNow()) {}

Result<Bytes> NVDataFramePackage::pack() const {
    const NVCommandDescription* desc = duplexConn_->descriptionForDeviceCmd(*cmd_);
    Bytes code = desc ? desc->cmdCode() : Bytes{};
    auto packError = [&code] {
        return makeError("request cmd[" + NVISOUtils::hexStringWithData(code) + "] pack error!", kPackErrorCode);
    };
    // No description, or a code shorter than LEN_CMD bytes, fails before the body is built.
    if (code.size() < static_cast<std::size_t>(LEN_CMD)) return packError();
    auto body = duplexConn_->requestToPayload(*cmd_);
    if (!body) return body.error();
    // Only the serial's low byte goes in the frame: serial 258 is sent as 02.
    const std::uint8_t serial[] = {static_cast<std::uint8_t>(serialId_ & 0xFF)};
    auto payload = makeupLinkPayload(serial, code, body.value());
    // The copies made on the way go as soon as the frame holds the bytes (a secret in clear).
    if (cmd_->carriesSecret()) wipeBytes(body.value());
    if (!payload) return packError();
    Bytes frame;
    frame.reserve(payload->size() + LEN_STX + LEN_LRC);
    frame.push_back(STX);
    frame.insert(frame.end(), payload->begin(), payload->end());
    // The LRC covers the payload only, not the STX in front of it.
    frame.push_back(caculateLRC(*payload));
    if (cmd_->carriesSecret()) wipeBytes(*payload);
    return frame;
}

ResponsePtr NVDataFramePackage::waitResult() const {
    std::lock_guard lock(mutex_);
    return response_;
}

bool NVDataFramePackage::finish(const ResponsePtr& response) {
    {
        std::lock_guard lock(mutex_);
        // Later callers stop here, so a time-out after a success, or a second answer, changes
        // nothing.
        if (requestFinished_.load()) return false;
        response_ = response;
        requestFinished_.store(true);
    }
    // From its answer on, a cancel of the command has nothing left to stop.
    if (auto abortable = std::dynamic_pointer_cast<NVAbortableDeviceCommand>(cmd_)) abortable->endExchange();
    return true;
}

bool NVDataFramePackage::notifyResult(ByteView body) {
    if (requestFinished()) return true;
    // An empty body settles the request: with a time-out error if the process time-out flag is
    // set, otherwise with no response at all, which still marks it finished.
    if (body.empty()) {
        finish(isProcessTimeout()
                   ? NVErrorResponse::initWithError(NVProcessTimeoutError::errorWithReason("device invoke timeout!"))
                   : nullptr);
        return true;
    }
    const int code = answerCode(body);
    // A body no longer than the answer code has an empty payload.
    const ByteView payload =
        body.size() > static_cast<std::size_t>(LEN_RESPCODE) ? body.subspan(LEN_RESPCODE) : ByteView();
    switch (code) {
        case kAnswerSuccess: {
            ResponsePtr response = duplexConn_->loadDeviceResponseWithCmd(*cmd_, payload);
            if (!response) {
                // An answer that carries a secret is named by its size, not its bytes.
                const std::string shown = cmd_->answerCarriesSecret() ? std::to_string(body.size()) + " bytes"
                                                                      : NVISOUtils::hexStringWithData(body);
                response = NVErrorResponse::initWithError(
                    NVDeviceRTError::errorWithCode(-106, "serialize response failed![" + shown + "]"));
            }
            finish(response);
            return true;
        }
        case kAnswerReaderTimeout:
            finish(NVErrorResponse::initWithError(
                NVProcessTimeoutError::errorWithCode(kAnswerReaderTimeout, "device invoke timeout!")));
            return true;
        case kAnswerProcessing:
            // Moving the time stamp pushes expectedTimeoutInterval later, so a reader that is
            // still working is not timed out.
            refreshedTime();
            if (eventListener_) eventListener_->notify(duplexConn_->loadNotifiedDeviceResponseWithCmd(*cmd_, payload));
            return false;
        default: {
            // The message shows the code bytes as Latin-1 text; a pair that cannot be decoded adds
            // nothing.
            auto text = platform::text::decode(body.first(std::min<std::size_t>(body.size(), LEN_RESPCODE)),
                                               platform::text::Encoding::isoLatin1);
            finish(NVErrorResponse::initWithError(
                NVDeviceInvokeError::errorWithCode(code, "device invoke failed! " + text.value_or(""))));
            return true;
        }
    }
}

bool NVDataFramePackage::notifyResultForDoCancel() { return finish(std::make_shared<NVCancelResponse>()); }

void NVDataFramePackage::notifyResultForTimeout() {
    finish(NVErrorResponse::initWithError(NVProcessTimeoutError::errorWithReason("device invoke timeout!")));
}

void NVDataFramePackage::notifyResultForDeviceDisconnet() {
    finish(NVErrorResponse::initWithError(NVDeviceOutofLineError::errorWithReason("device disconnet")));
}

void NVDataFramePackage::refreshedTime() { timestamp_.store(wholeSecondsNow()); }

std::uint8_t NVDataFramePackage::caculateLRC(ByteView bytes) { return linkLRC(bytes); }

// For "08" the loop gives 0 then 8; "-1" gives -1; " 7" skips the space and gives 7 within the two
// bytes.
int NVDataFramePackage::answerCode(ByteView body) {
    const std::size_t n = std::min<std::size_t>(body.size(), LEN_RESPCODE);
    std::size_t i = 0;
    while (i < n && std::isspace(body[i]) != 0) ++i;
    bool negative = false;
    if (i < n && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    int value = 0;
    while (i < n && body[i] >= '0' && body[i] <= '9') value = value * 10 + (body[i++] - '0');
    return negative ? -value : value;
}

}  // namespace mx
