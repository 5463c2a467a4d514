// The one-shot card read (1102): opens the listed readers, waits for a card and answers with the
// reader kind that took it and, for a magnetic card, the account, the encrypted tracks and the
// key serial number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

class NVMX11CmdOpenAndReadSimposResultResponse : public Answer<NVMX11CmdOpenAndReadSimposResultResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(modelMask, NVByteSerializer, "开启的读卡模式", 0, fixLen(1)),
                          MX_FIELD(account, NVAccountSerializer, "主账号", 1, maxLen(10)),
                          MX_FIELD(firstTrackData, NVByteArrSerializer, "1磁道", 2, maxLen(256)),
                          MX_FIELD(secondTrackData, NVByteArrSerializer, "2磁道", 3, maxLen(256)),
                          MX_FIELD(thirdTrackData, NVByteArrSerializer, "3磁道", 4, maxLen(256)),
                          MX_FIELD(validDateServiceCode, NVStringSerializer, "二磁的有效期和服务代码", 5, maxLen(7)),
                          MX_FIELD(ksn, NVByteArrSerializer, "ksn", 6, maxLen(10)),
                          MX_FIELD(extInfo, NVByteArrSerializer, "附加信息", 7, maxLen(256)));
    }
    std::uint8_t modelMask = 0;
    std::optional<std::string> account;
    std::optional<Bytes> firstTrackData;
    std::optional<Bytes> secondTrackData;
    std::optional<Bytes> thirdTrackData;
    std::optional<std::string> validDateServiceCode;
    std::optional<Bytes> ksn;
    std::optional<Bytes> extInfo;

    // 7 (no card data) for the mask 0x11, else 0.
    std::int32_t rsltType() const { return modelMask == 0x11 ? 7 : 0; }
    // Every reader kind of the mask, in bit order: bit 0 → 4, bit 1 → 5, bit 2 → 6.
    std::vector<std::int32_t> moduleTypes() const;
    // The expiry date (first four characters) and service code (the rest) of a 7-character
    // validDateServiceCode; none otherwise.
    std::optional<std::string> validDate() const;
    std::optional<std::string> serviceCode() const;
};

class NVMX11CmdOpenAndReadSimposResult : public Command<NVMX11CmdOpenAndReadSimposResult, NVAbortableDeviceCommand> {
  public:
    static constexpr CommandCode kCode{"1102"};
    using Response = NVMX11CmdOpenAndReadSimposResultResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(modelMask, NVByteSerializer, "读卡模式", 0, fixLen(1)),
                          MX_FIELD(timeout, NVIntegerSerializer, "超时时间", 1, fixLen(1)),
                          MX_FIELD(readModel, NVByteSerializer, "模式", 2, fixLen(1)),
                          MX_FIELD(acctMask, NVByteSerializer, "主账号屏蔽掩码", 3, fixLen(1)),
                          MX_FIELD(encryptAlgorithm, NVIntegerSerializer, "加密算法标识", 4, fixLen(1)),
                          MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 5, fixLen(1).inRange()),
                          MX_FIELD(algorithmType, NVIntegerSerializer, "算法模式", 6, fixLen(1)),
                          MX_FIELD(systemTime, NVByteArrSerializer, "系统时间", 7, fixLen(6)),
                          MX_FIELD(keyPayload, NVByteArrSerializer, "密钥", 8, maxLen(24)),
                          MX_FIELD(random, NVByteArrSerializer, "随机数(或金额)", 9, maxLen(8)),
                          MX_FIELD(flowId, NVByteArrSerializer, "平台流水号", 10, maxLen(12)),
                          MX_FIELD(screenInfo, NVByteArrSerializer, "全屏信息", 11, maxLen(44)),
                          MX_FIELD(additionalMsg, NVByteArrSerializer, "附加信息", 12, maxLen(256)));
    }
    // The defaults the command fills in before its fields are set: no reader, full account mask.
    std::uint8_t modelMask = 0;
    std::int32_t timeout = 0;
    std::uint8_t readModel = 0;
    std::uint8_t acctMask = 255;
    std::int32_t encryptAlgorithm = 0;
    std::int32_t keyIndex = 0;
    std::int32_t algorithmType = 0;
    std::optional<Bytes> systemTime;
    std::optional<Bytes> keyPayload;
    std::optional<Bytes> random;
    std::optional<Bytes> flowId;
    std::optional<Bytes> screenInfo;
    std::optional<Bytes> additionalMsg;

    NVMX11CmdOpenAndReadSimposResult() = default;
    // The read of the listed reader kinds (4, 5, 6 set bits 0, 1, 2; others are dropped) and
    // tracks (NVSwipeReadModelUtil), with the account mask `panType`, the numbers of `preset`
    // (0 and 0 for a preset without a mapping), the working key's index and outside key, and
    // the time, random and flow-id bytes as given. The one-byte time-out holds 0 to 255
    // seconds; a longer one is sent as 255, so the reader and the host's wait agree.
    NVMX11CmdOpenAndReadSimposResult(const std::vector<std::int32_t>& moduleTypes, std::int32_t timeout,
                                     const std::vector<std::int32_t>& readModels, std::uint8_t panType,
                                     std::string_view preset, const NVWorkingKey& wk, Bytes systemTime, Bytes random,
                                     Bytes appendData);

    CommandPtr abortCommand() const override { return std::make_shared<NVCmdCancelAndReset>(); }
    // The answer holds the card's data (account, tracks).
    bool answerCarriesSecret() const override { return true; }
};

}  // namespace mx
