// The swiper reads whose tracks the reader encrypts: the encrypted read (D105), the encrypted read
// that also keeps the results in the reader under tags (D106), and the symmetric-encryption read
// (D103). Their constructors turn a read-model list, working key, preset, seed and flow id into
// the fields; an unsupported padding type or preset is pushed onto the error stack and the
// command is still made with that field at its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/device/SwiperCommands.h"
#include "sdk/mx/model/NVStringSerializer.h"

namespace mx {

class NVCmdReadSimposResultResponse : public TrackReadAnswer<NVCmdReadSimposResultResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(trackFields(),
                          fieldTable(MX_FIELD(validDate, NVStringSerializer, "二磁的有效期和服务代码", 7, fixLen(4)),
                                     MX_FIELD(serviceCode, NVStringSerializer, "服务代码", 8, fixLen(3)),
                                     MX_FIELD(ksn, NVByteArrSerializer, "ksn", 9, fixLen(10)),
                                     MX_FIELD(extInfo, NVByteArrSerializer, "附加信息", 10, maxLen(256))));
    }
    std::optional<std::string> validDate;    // the track-2 expiry, YYMM
    std::optional<std::string> serviceCode;  // 3 digits
    std::optional<Bytes> ksn;                // key serial number of the track encryption
    std::optional<Bytes> extInfo;

    static std::optional<std::vector<std::int32_t>> parse(std::uint8_t mask) { return parseTrackMask(mask); }

  protected:
    using Self = NVCmdReadSimposResultResponse;
};

class NVCmdReadSimposResultAndSaveResponse : public TrackReadAnswer<NVCmdReadSimposResultAndSaveResponse> {
  public:
    static constexpr auto instructionFields() { return trackFields(); }
    // As the plain parse, and a mask of 0 or above 7 also pushes "illegal input! <mask>".
    static std::optional<std::vector<std::int32_t>> parse(std::uint8_t mask);
    std::optional<std::vector<std::int32_t>> readModels() const { return parse(trackIndicatingbit); }
};

// The body is not read: `rsltType` stays 0.
class NVCmdSymmetricEncryptSwiperResponse : public NVAbstractSuccessResponse {
  public:
    std::int32_t rsltType = 0;
};

class NVCmdReadSimposResult : public Command<NVCmdReadSimposResult> {
  public:
    static constexpr CommandCode kCode{"D105"};
    using Response = NVCmdReadSimposResultResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(publicKeyIndex, NVIntegerSerializer, "公钥索引", 0, fixLen(1)),
                          MX_FIELD(readModel, NVByteSerializer, "模式", 1, fixLen(1)),
                          MX_FIELD(acctMask, NVByteArrSerializer, "主账号屏蔽掩码", 2, fixLen(10)),
                          MX_FIELD(encryptAlgorithm, NVIntegerSerializer, "加密算法标识", 3, fixLen(1)),
                          MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 4, fixLen(1).inRange()),
                          MX_FIELD(keyPayload, NVByteArrSerializer, "密钥", 5, maxLen(24)),
                          MX_FIELD(random, NVByteArrSerializer, "随机数(或金额)", 6, fixLen(8).padRight(0x00)),
                          MX_FIELD(flowId, NVStringSerializer, "平台流水号", 7, fixLen(12).padRight(0x00)),
                          MX_FIELD(encryptModel, NVIntegerSerializer, "算法模式", 8, fixLen(1)),
                          MX_FIELD(additionalMsg, NVStringSerializer, "附加信息", 9, maxLen(256)));
    }
    std::int32_t publicKeyIndex = 0;
    std::uint8_t readModel = 0;
    std::optional<Bytes> acctMask;
    std::int32_t encryptAlgorithm = 0;
    std::int32_t keyIndex = 0;
    std::optional<Bytes> keyPayload;
    std::optional<Bytes> random;
    std::optional<std::string> flowId;
    std::int32_t encryptModel = 0;
    std::optional<std::string> additionalMsg;

    NVCmdReadSimposResult() = default;
    // initWithReadModels:wk:seed:flowId:encryptAlgorithm: (padding type 0).
    NVCmdReadSimposResult(const std::vector<std::int32_t>& readModels, const NVWorkingKey& wk,
                          const std::optional<Bytes>& seed, const std::optional<std::string>& flowId,
                          std::string_view encryptAlgorithm);
    // initWithReadModels:trackSecurityPaddingType:wk:seed:flowId:encryptAlgorithm:. Padding type 1
    // sends the seed, 0 sends eight zero bytes; the preset gives the algorithm, mode and public
    // key ("IllegalArgumentException:NOT SUPPORT THIS ALGORITHM!0" when it has none).
    NVCmdReadSimposResult(const std::vector<std::int32_t>& readModels, std::int32_t trackSecurityPaddingType,
                          const NVWorkingKey& wk, const std::optional<Bytes>& seed,
                          const std::optional<std::string>& flowId, std::string_view encryptAlgorithm);
    // ...:additionalMsg:
    NVCmdReadSimposResult(const std::vector<std::int32_t>& readModels, std::int32_t trackSecurityPaddingType,
                          const NVWorkingKey& wk, const std::optional<Bytes>& seed,
                          const std::optional<std::string>& flowId, std::string_view encryptAlgorithm,
                          std::optional<std::string> additionalMsg);
};

class NVCmdReadSimposResultAndSave : public Command<NVCmdReadSimposResultAndSave> {
  public:
    static constexpr CommandCode kCode{"D106"};
    using Response = NVCmdReadSimposResultAndSaveResponse;
    static constexpr auto instructionFields() {
        return fieldTable(
            MX_FIELD(publicKeyIndex, NVIntegerSerializer, "公钥索引", 0, fixLen(1)),
            MX_FIELD(readModel, NVByteSerializer, "模式", 1, fixLen(1)),
            MX_FIELD(acctMask, NVByteArrSerializer, "主账号屏蔽掩码", 2, fixLen(10)),
            MX_FIELD(encryptAlgorithm, NVIntegerSerializer, "加密算法标识", 3, fixLen(1)),
            MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 4, fixLen(1).inRange()),
            MX_FIELD(keyPayload, NVByteArrSerializer, "密钥", 5, maxLen(24)),
            MX_FIELD(random, NVByteArrSerializer, "随机数(或金额)", 6, fixLen(8).padRight(0x00)),
            MX_FIELD(flowId, NVByteArrSerializer, "平台流水号", 7, fixLen(12).padRight(0x00)),
            MX_FIELD(paddingType, NVIntegerSerializer, "算法模式(填充模式)", 8, fixLen(1)),
            MX_FIELD(accountTag, NVByteArrSerializer, "设备内部保存的主账户信息标签值", 9, maxLen(3)),
            MX_FIELD(firstTrackDataTag, NVByteArrSerializer, "设备内部保存的加密1磁道信息标签值", 10, maxLen(3)),
            MX_FIELD(secondTrackDataTag, NVByteArrSerializer, "设备内部保存的二磁道加密信息标签值", 11, maxLen(3)),
            MX_FIELD(thirdTrackDataTag, NVByteArrSerializer, "设备内部保存的三磁道加密信息标签值", 12, maxLen(3)));
    }
    std::int32_t publicKeyIndex = 0;
    std::uint8_t readModel = 0;
    std::optional<Bytes> acctMask;
    std::int32_t encryptAlgorithm = 0;
    std::int32_t keyIndex = 0;
    std::optional<Bytes> keyPayload;
    std::optional<Bytes> random;
    std::optional<Bytes> flowId;
    std::int32_t paddingType = 0;
    std::optional<Bytes> accountTag;
    std::optional<Bytes> firstTrackDataTag;
    std::optional<Bytes> secondTrackDataTag;
    std::optional<Bytes> thirdTrackDataTag;

    NVCmdReadSimposResultAndSave() = default;
    // initWithReadModels:acctMask:trackSecurityPaddingType:wk:seed:flowId:encryptAlgorithm:
    // accountTag:firstTrackTag:secondTrackTag:thirdTrackTag:. The flow id is hexadecimal text; an
    // empty account mask sends 00 00 00 00 FF FF FF 00 00 00; only the RUVOR (0) and UNIONPAY (1)
    // presets are taken.
    NVCmdReadSimposResultAndSave(const std::vector<std::int32_t>& readModels, const std::optional<Bytes>& acctMask,
                                 std::int32_t trackSecurityPaddingType, const NVWorkingKey& wk,
                                 const std::optional<Bytes>& seed, const std::optional<std::string>& flowId,
                                 std::string_view encryptAlgorithm, std::optional<Bytes> accountTag,
                                 std::optional<Bytes> firstTrackTag, std::optional<Bytes> secondTrackTag,
                                 std::optional<Bytes> thirdTrackTag);
};

class NVCmdSymmetricEncryptSwiper : public Command<NVCmdSymmetricEncryptSwiper> {
  public:
    static constexpr CommandCode kCode{"D103"};
    using Response = NVCmdSymmetricEncryptSwiperResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(publicKeyIndex, NVIntegerSerializer, "公钥索引", 0, fixLen(1)),
                          MX_FIELD(readModel, NVByteSerializer, "模式", 1, fixLen(1)),
                          MX_FIELD(random, NVByteArrSerializer, "随机数(或金额)", 2, fixLen(8).padRight(0x00)),
                          MX_FIELD(flowId, NVStringSerializer, "平台流水号", 3, fixLen(12).padRight(0x00)),
                          MX_FIELD(acctMask, NVByteArrSerializer, "主账号屏蔽掩码", 4, fixLen(10)),
                          MX_FIELD(encryptModel, NVIntegerSerializer, "算法模式", 5, fixLen(1)));
    }
    std::int32_t publicKeyIndex = 0;
    std::uint8_t readModel = 0;
    std::optional<Bytes> random;
    std::optional<std::string> flowId;
    std::optional<Bytes> acctMask;
    std::int32_t encryptModel = 0;

    NVCmdSymmetricEncryptSwiper() = default;
    // initWithReadModels:seed:flowId:encryptAlgorithm:, the algorithm being one of the padding
    // names. Any other text sets neither the public-key index, the mode nor the random.
    NVCmdSymmetricEncryptSwiper(const std::vector<std::int32_t>& readModels, const std::optional<Bytes>& seed,
                                const std::optional<std::string>& flowId, std::string_view encryptAlgorithm);
};

}  // namespace mx
