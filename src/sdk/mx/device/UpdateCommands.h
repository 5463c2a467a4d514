// Loading a new application image into the reader (1D09): chunks of the image, each answered with
// the SHA-1 digest of the bytes the reader received, then a closing command that tells the
// reader to install it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Constructor states and what they send as `requestState`.
inline constexpr std::int32_t kUpdateFirstChunk = 0;      // 1
inline constexpr std::int32_t kUpdateNextChunk = 1;       // 2
inline constexpr std::int32_t kUpdateCloseForced = 2;     // 3
inline constexpr std::int32_t kUpdateCloseNotForced = 3;  // 4

// The largest chunk the procedure sends, and the field's maximum.
inline constexpr std::size_t kUpdateChunkSize = 1024;

class NVCmdUpdateAppOrFirmwareResponse : public Answer<NVCmdUpdateAppOrFirmwareResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(state, NVIntegerSerializer, "响应状态", 0, fixLen(1)),
                          MX_FIELD(code, NVStringSerializer, "响应码", 1, fixLen(2)),
                          MX_FIELD(hash, NVByteArrSerializer, "哈希值", 2, fixLen(20)));
    }
    std::int32_t state = 0;
    std::optional<std::string> code;  // "00" accepted
    std::optional<Bytes> hash;        // SHA-1 of the chunk as the reader received it

    // The text of a closing answer code that refuses the image ("06": "版本一致,无需升级"); any
    // code without a text of its own gives "升级失败".
    static std::string closingCodeText(const std::string& code);
};

class NVCmdUpdateAppOrFirmware : public Command<NVCmdUpdateAppOrFirmware> {
  public:
    static constexpr CommandCode kCode{"1D09"};
    using Response = NVCmdUpdateAppOrFirmwareResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(requestState, NVIntegerSerializer, "请求状态", 0, fixLen(1)),
                          MX_FIELD(content, NVByteArrSerializer, "应用/固件内容", 1, maxLen(2000)));
    }
    std::int32_t requestState = 0;
    std::optional<Bytes> content;
    // Where the chunk starts in the image and the image's size, each 4 bytes little-endian; kept
    // with the command, not sent.
    Bytes fileIndex;
    Bytes fileSize;

    NVCmdUpdateAppOrFirmware() = default;
    // initWithState:content:offset:len:fileIndex:fileSize: (state 0 to 3). Another state pushes
    // "DeviceInvokeException: illegal argument!<requestState>" and leaves requestState 0. The
    // content is the `len` bytes from `offset`, taken only when the bytes are not empty, the
    // offset is 0 or more, the length above 0 and the range inside the bytes.
    NVCmdUpdateAppOrFirmware(std::int32_t state, const std::optional<Bytes>& content, std::int64_t offset,
                             std::int64_t len, std::int32_t fileIndex, std::int32_t fileSize);
    // initWithState:content:fileIndex:fileSize:, the whole content.
    static std::shared_ptr<NVCmdUpdateAppOrFirmware> withFile(std::int32_t state, const std::optional<Bytes>& content,
                                                              std::int32_t fileIndex, std::int32_t fileSize);
    // initWithState:content:offset:len: (state 0 to 2).
    NVCmdUpdateAppOrFirmware(std::int32_t state, const std::optional<Bytes>& content, std::int64_t offset,
                             std::int64_t len);
    // initWithState:content:, the whole content (state 0 to 2).
    NVCmdUpdateAppOrFirmware(std::int32_t state, const std::optional<Bytes>& content);

  private:
    void setUp(std::int32_t state, std::int32_t lastState, const std::optional<Bytes>& content, std::int64_t offset,
               std::int64_t len);
};

}  // namespace mx
