/*
 * Builds the image-update command and gives the text for each closing code the reader answers
 * with. Every constructor goes through setUp, which turns the caller's state into the requestState
 * that is sent and cuts the chunk out of the image. The forms with a file index and size allow the
 * not-forced close; the others stop at the forced close.
 */
#include "sdk/mx/device/UpdateCommands.h"

#include <string>

#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

namespace {

// Low byte first: 0x01020304 gives 04 03 02 01. A negative value is taken as its unsigned bits, so
// -1 gives FF FF FF FF.
Bytes littleEndian4(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 24)};
}

// A missing image counts as length 0, which setUp refuses, so content stays unset.
std::int64_t wholeLength(const std::optional<Bytes>& content) {
    return content ? static_cast<std::int64_t>(content->size()) : 0;
}

}  // namespace

// Code 03, the accepting code 00 and every unlisted code all fall through to the general failure
// text.
std::string NVCmdUpdateAppOrFirmwareResponse::closingCodeText(const std::string& code) {
    if (code == "01") return "参数错误";
    if (code == "02") return "命令失败";
    if (code == "04") return "非法命令序列";
    if (code == "05") return "签名错误";
    if (code == "06") return "版本一致,无需升级";
    return "升级失败";
}

NVCmdUpdateAppOrFirmware::NVCmdUpdateAppOrFirmware(std::int32_t state, const std::optional<Bytes>& content,
                                                   std::int64_t offset, std::int64_t len, std::int32_t fileIndex,
                                                   std::int32_t fileSize)
    : fileIndex(littleEndian4(fileIndex)), fileSize(littleEndian4(fileSize)) {
    setUp(state, kUpdateCloseNotForced, content, offset, len);
}

std::shared_ptr<NVCmdUpdateAppOrFirmware> NVCmdUpdateAppOrFirmware::withFile(std::int32_t state,
                                                                             const std::optional<Bytes>& content,
                                                                             std::int32_t fileIndex,
                                                                             std::int32_t fileSize) {
    return std::make_shared<NVCmdUpdateAppOrFirmware>(state, content, 0, wholeLength(content), fileIndex, fileSize);
}

// This form caps the state at the forced close, so state 3 is refused here even though the file
// form accepts it.
NVCmdUpdateAppOrFirmware::NVCmdUpdateAppOrFirmware(std::int32_t state, const std::optional<Bytes>& content,
                                                   std::int64_t offset, std::int64_t len) {
    setUp(state, kUpdateCloseForced, content, offset, len);
}

NVCmdUpdateAppOrFirmware::NVCmdUpdateAppOrFirmware(std::int32_t state, const std::optional<Bytes>& content)
    : NVCmdUpdateAppOrFirmware(state, content, 0, wholeLength(content)) {}

void NVCmdUpdateAppOrFirmware::setUp(std::int32_t state, std::int32_t lastState, const std::optional<Bytes>& content,
                                     std::int64_t offset, std::int64_t len) {
    // state + 1 is what goes on the wire: state 1, the next chunk, sends 2.
    if (state >= kUpdateFirstChunk && state <= lastState) {
        requestState = state + 1;
    } else {
        NVExceptionErrorStack::sharedInstance().pushReason("DeviceInvokeException: illegal argument!" +
                                                           std::to_string(requestState));
    }
    // A range outside the bytes is refused rather than read past their end.
    if (content && !content->empty() && offset >= 0 && len > 0 &&
        offset + len <= static_cast<std::int64_t>(content->size())) {
        // Example: a 3000-byte image at offset 2048 with len 1024 reaches 3072 and is refused,
        // while len 952 is taken.
        this->content = Bytes(content->begin() + offset, content->begin() + offset + len);
    }
}

}  // namespace mx
