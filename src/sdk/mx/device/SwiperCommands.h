// The stand-alone swiper's commands: open (D101) and close (D102) the swiper, the authenticated
// read (D104) and the plain read (D104, the same code and body), with the swipe-result codecs and
// the answer shape every track read shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/device/NVAccount.h"
#include "sdk/mx/model/NVAbstractEnumSerializer.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Result type of a swipe (0 read, 1 to 7 no track data).
class NVSwipeResultTypeSerializer : public NVEnumSerializer<NVSwipeResultTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "61"}, {2, "62"}, {3, "63"},
                                           {4, "64"}, {5, "65"}, {6, "92"}, {7, "93"}};
};

// No table uses it.
class NVSwipeRespCodeSerializer : public NVEnumSerializer<NVSwipeRespCodeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "FF"}};
};

// The tracks of a track mask (bits 0 to 2), in the order 1, 2, 4; none for 0 or above 7.
std::optional<std::vector<std::int32_t>> parseTrackMask(std::uint8_t mask);

// The answer of the track reads: result type, account, its hash, the mask of the tracks read
// and the three tracks (plain or as the reader encrypted them).
template <class SelfT>
class TrackReadAnswer : public Answer<SelfT> {
  public:
    static constexpr auto trackFields() {
        return fieldTable(MX_FIELD(rsltType, NVSwipeResultTypeSerializer, "返回状态", 0, fixLen(1)),
                          MX_FIELD(account, NVAccountSerializer, "主账号", 1, fixLen(10)),
                          MX_FIELD(accountHash, NVByteArrSerializer, "主账号哈希值", 2, fixLen(20)),
                          MX_FIELD(trackIndicatingbit, NVByteSerializer, "磁道信息指示位", 3, fixLen(1)),
                          MX_FIELD(firstTrackData, NVByteArrSerializer, "1磁道", 4, maxLen(256)),
                          MX_FIELD(secondTrackData, NVByteArrSerializer, "2磁道", 5, maxLen(256)),
                          MX_FIELD(thirdTrackData, NVByteArrSerializer, "3磁道", 6, maxLen(256)));
    }
    std::int32_t rsltType = 0;
    std::optional<std::string> account;  // masked digits shown as "*"
    std::optional<Bytes> accountHash;
    std::uint8_t trackIndicatingbit = 0;
    std::optional<Bytes> firstTrackData;
    std::optional<Bytes> secondTrackData;
    std::optional<Bytes> thirdTrackData;

    // The tracks the mask says were read.
    std::optional<std::vector<std::int32_t>> readModels() const { return parseTrackMask(trackIndicatingbit); }
    // The account and its hash as upper-case hexadecimal text. Nothing is logged.
    NVAccount accountInfo() const;

  protected:
    using Self = TrackReadAnswer;
};

class NVCmdOpenSwiperResponse : public NVAbstractSuccessResponse {};
class NVCmdCloseSwiperResponse : public NVAbstractSuccessResponse {};
// The body is not read: `rsltType` stays 0.
class NVCmdAuthSwiperResponse : public NVAbstractSuccessResponse {
  public:
    std::int32_t rsltType = 0;
};

class NVCmdReadPlainResultResponse : public TrackReadAnswer<NVCmdReadPlainResultResponse> {
  public:
    static constexpr auto instructionFields() { return trackFields(); }
    static std::optional<std::vector<std::int32_t>> parse(std::uint8_t mask) { return parseTrackMask(mask); }
};

// D101 for the swiper alone: a read mode (0 to 3, sent as 1 to 4) and a time-out of 1 to 255 s.
class NVCmdOpenSwiper : public Command<NVCmdOpenSwiper> {
  public:
    static constexpr CommandCode kCode{"D101"};
    using Response = NVCmdOpenSwiperResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(readModel, NVByteSerializer, "读卡模式", 0, fixLen(1)),
                          MX_FIELD(timeout, NVIntegerSerializer, "超时时间", 1, fixLen(1)));
    }
    std::uint8_t readModel = 0;
    std::int32_t timeout = 0;

    NVCmdOpenSwiper() = default;
    // initWithReadModel:timeout:. None, with "not supporte timeout" pushed onto the error stack,
    // for a time-out outside 1 to 255; another read mode leaves readModel 0.
    static std::shared_ptr<NVCmdOpenSwiper> initWithReadModel(std::int32_t readMode, std::int32_t timeout);
};

class NVCmdCloseSwiper : public Command<NVCmdCloseSwiper> {
  public:
    static constexpr CommandCode kCode{"D102"};
    using Response = NVCmdCloseSwiperResponse;
};

// D104 with the track mask of a read-model list.
template <class SelfT, class ResponseT>
class TrackMaskCommand : public Command<SelfT> {
  public:
    static constexpr CommandCode kCode{"D104"};
    using Response = ResponseT;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(readModel, NVByteSerializer, "模式", 0, fixLen(1)));
    }
    std::uint8_t readModel = 0;

    TrackMaskCommand() = default;
    // initWithReadModels:
    explicit TrackMaskCommand(const std::vector<std::int32_t>& readModels);

  protected:
    using Self = TrackMaskCommand;
};

class NVCmdAuthSwiper : public TrackMaskCommand<NVCmdAuthSwiper, NVCmdAuthSwiperResponse> {
  public:
    using TrackMaskCommand::TrackMaskCommand;
};

class NVCmdReadPlainResult : public TrackMaskCommand<NVCmdReadPlainResult, NVCmdReadPlainResultResponse> {
  public:
    using TrackMaskCommand::TrackMaskCommand;
    // The answer holds the card's tracks in clear.
    bool answerCarriesSecret() const override { return true; }
};

// A swipe result as a plain value; nothing in the SDK makes or reads one.
class NVReadSwiperResult {
  public:
    NVReadSwiperResult() = default;
    explicit NVReadSwiperResult(std::int32_t resultCode) : resultCode(resultCode) {}

    std::int32_t resultCode = 0;
    std::int32_t trackInfoIndex = 0;
    std::optional<Bytes> ksn;
    std::optional<Bytes> random;
    std::optional<std::string> pan;
    std::optional<std::string> validateDate;
    std::int32_t firstTrackLen = 0;
    std::int32_t secondTrackLen = 0;
    std::int32_t thirdTrackLen = 0;
    std::optional<Bytes> secondThirdTrackData;
    std::optional<Bytes> firstTrackData;
};

}  // namespace mx
