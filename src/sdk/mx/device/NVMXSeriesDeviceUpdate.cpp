// The application update of the MX-series device: the image in chunks of at most 1,024 bytes
// (1D09), each confirmed by the reader with the SHA-1 digest of the bytes it received, then the
// closing command that tells the reader to install.
#include <openssl/sha.h>

#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/UpdateCommands.h"
#include "sdk/mx/model/NVDump.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

namespace {

// Pushes the reason onto the shared error stack as a general exception error; callers also return
// an error of their own.
void pushInvokeError(const std::string& reason) {
    NVExceptionErrorStack::sharedInstance().push(NVExceptionError::errorWithReason(reason));
}

// The reason is both pushed on the stack and returned as an invoke error, so the stack and the
// caller carry the same text.
ErrorPtr refusal(const std::string& reason) {
    pushInvokeError(reason);
    return NVDeviceInvokeError::errorWithReason(reason);
}

// A stream that failed to read (a file that cannot be opened or read).
ErrorPtr unreadableImage() {
    const std::string reason = "IOException:failed to read the update image!";
    pushInvokeError(reason);
    // Pushed like a refusal, but returned as a device error rather than an invoke error.
    return NVDeviceError::errorWithReason(reason);
}

std::string refusedText(const std::string& code) {
    // Text for a reader code other than "00"; callers pass "(null)" when the answer had no code.
    return "DeviceInvokeException: " + code + ", failed to invode update!";
}

}  // namespace

Bytes NVMXSeriesDevice::caculateSHA1(const Bytes& data, std::size_t offset, std::size_t len) {
    // A SHA-1 digest is SHA_DIGEST_LENGTH (20) bytes.
    Bytes digest(SHA_DIGEST_LENGTH);
    // Clipping with 10 bytes of data: offset 12 becomes 10 and len becomes 0, giving the digest of
    // no bytes; offset 4 with len 100 keeps len 6.
    if (offset > data.size()) offset = data.size();
    len = std::min(len, data.size() - offset);
    SHA1(data.data() + offset, len, digest.data());
    return digest;
}

void NVMXSeriesDevice::invokeUpdateWithCmd(const std::shared_ptr<NVCmdUpdateAppOrFirmware>& command,
                                           const Bytes& payload, std::size_t offset, std::size_t len, ErrorPtr* error) {
    // The digest is taken before sending, from the same bytes the command carries, so the reader's
    // hash can be compared directly.
    const Bytes digest = caculateSHA1(payload, offset, len);
    ResponsePtr response = deviceExecutor()->invoke(command);
    ErrorPtr outcome;
    // An error response supplies its own error. For an update answer the code is checked before
    // the hash, so a refusal is reported even when the hash matches.
    if (auto failed = std::dynamic_pointer_cast<NVErrorResponse>(response)) {
        outcome = failed->err();
    } else if (auto answer = std::dynamic_pointer_cast<NVCmdUpdateAppOrFirmwareResponse>(response)) {
        const std::string code = answer->code.value_or("");
        if (code != "00") {
            outcome = refusal(refusedText(answer->code.value_or("(null)")));
        } else if (answer->hash != digest) {
            outcome = refusal("DeviceInvokeException: expected sha-1 :" + NVDump::hexDumpWithData(digest) +
                              ", but actually is: " + NVDump::hexDumpWithData(answer->hash.value_or(Bytes{})));
        }
    } else {
        // Any other answer type, or none, becomes a generic invoke error that is not pushed on the
        // stack.
        outcome = NVDeviceInvokeError::errorWithReason("error");
    }
    // Only a failure writes the slot, so success leaves the caller's value alone; with a null slot
    // the failure is lost.
    if (outcome && error) *error = std::move(outcome);
}

bool NVMXSeriesDevice::updateAppWithInputStream(platform::store::InputStream& stream, std::int32_t fileSize,
                                                bool isForce, const UpdateProgress& block) {
    // Every progress call goes through here, so a missing callback is skipped.
    auto report = [&](std::int64_t count, bool finished, ErrorPtr error) {
        if (block) block(count, finished, std::move(error));
    };
    // Only a stream this method opened is closed again; one the caller opened stays open.
    const bool opened = !stream.isOpen();
    if (opened) stream.open();
    std::int64_t sent = 0;
    ErrorPtr failed;
    Bytes chunk;
    for (bool first = true;; first = false) {
        // Reads up to kUpdateChunkSize bytes into chunk: a negative count is a read failure and
        // zero is the end of the image.
        const long read = stream.read(chunk, kUpdateChunkSize);
        if (read < 0) {
            // An image that cannot be read to its end is not installed.
            failed = unreadableImage();
            break;
        }
        if (read == 0) break;
        // The first chunk uses its own kind. The offset is the byte count sent before this chunk,
        // so the third 1,024-byte chunk has offset 2048.
        auto command = NVCmdUpdateAppOrFirmware::withFile(first ? kUpdateFirstChunk : kUpdateNextChunk, chunk,
                                                          static_cast<std::int32_t>(sent), fileSize);
        invokeUpdateWithCmd(command, chunk, 0, chunk.size(), &failed);
        // The chunk is counted even when it failed, so the failure report includes it.
        sent += static_cast<std::int64_t>(chunk.size());
        if (failed) break;
        // Progress is reported only after a confirmed chunk.
        report(sent, false, nullptr);
    }
    if (opened) stream.close();
    if (failed) {
        // A lost link and any other failure get different texts; both use code -1 and carry the
        // sent count.
        const bool lost = isKindOf<NVDeviceOutofLineError>(failed);
        report(sent, false, makeError(lost ? "设备关闭" : "文件传送失败", -1));
        return false;
    }
    // Reached only when every chunk was confirmed; isForce picks the closing kind.
    auto closing = NVCmdUpdateAppOrFirmware::withFile(isForce ? kUpdateCloseForced : kUpdateCloseNotForced,
                                                      std::nullopt, static_cast<std::int32_t>(sent), fileSize);
    // No wait is given, so the executor's default applies to the closing command.
    auto answer = std::dynamic_pointer_cast<NVCmdUpdateAppOrFirmwareResponse>(deviceExecutor()->invoke(closing));
    if (!answer) {
        report(sent, false, makeError("升级失败", -1));
        return false;
    }
    const std::string code = answer->code.value_or("");
    if (code == "00") {
        // Success reports fileSize rather than the sent count, with finished true.
        report(fileSize, true, nullptr);
        return true;
    }
    // The refusal is pushed, and the caller gets the text closingCodeText gives for the code.
    pushInvokeError(refusedText(answer->code.value_or("(null)")));
    report(sent, false, makeError(NVCmdUpdateAppOrFirmwareResponse::closingCodeText(code), -1));
    return false;
}

void NVMXSeriesDevice::updateAppWithInputStream(platform::store::InputStream& stream, ErrorPtr& error) {
    // The slot says how this update went: an error left from before does not stop it.
    error.reset();
    const bool opened = !stream.isOpen();
    if (opened) stream.open();
    Bytes chunk;
    // The loop ends at the first error written by a read failure or by invokeUpdateWithCmd.
    for (bool first = true; !error; first = false) {
        const long read = stream.read(chunk, kUpdateChunkSize);
        if (read < 0) {
            error = unreadableImage();
            break;
        }
        if (read == 0) break;
        // Commands here carry no offset or file size, unlike those in the callback version.
        auto command = std::make_shared<NVCmdUpdateAppOrFirmware>(first ? kUpdateFirstChunk : kUpdateNextChunk, chunk);
        invokeUpdateWithCmd(command, chunk, 0, chunk.size(), &error);
    }
    if (opened) stream.close();
    // A transfer that failed is not installed: the reader would install a part of the image.
    if (!error) {
        // This version always uses the forced closing kind.
        auto closing = std::make_shared<NVCmdUpdateAppOrFirmware>(kUpdateCloseForced, std::nullopt);
        auto answer = std::dynamic_pointer_cast<NVCmdUpdateAppOrFirmwareResponse>(deviceExecutor()->invoke(closing));
        if (!answer) {
            error = NVDeviceInvokeError::errorWithReason("error");
        } else if (answer->code.value_or("") != "00") {
            error = refusal(refusedText(answer->code.value_or("(null)")));
        }
    }
    // Runs on every path, after the closing command or after a failed transfer alike.
    destroy();
}

void NVMXSeriesDevice::updateFirmwareWithInputStream(platform::store::InputStream&, ErrorPtr& error) {
    // The stream is neither opened nor read.
    error = NVDeviceError::errorWithReason("UnsupportedOperationException:firmware update is not supported!");
}

}  // namespace mx
