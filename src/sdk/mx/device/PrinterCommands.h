// The printer's commands (class byte 1B): initialise (1B49), feed paper (1B46), print (1B50) and
// the set-up family 1B53 whose first body byte names the setting (B density, E line spacing;
// D word stock and C/A font are DisplayCommands.h). The printer's status (1B47) is
// DeviceControlCommands.h. Every print command carries an algorithm, a key index, an encrypted
// working key and an 8-byte MAC from a print context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/device/PrintImage.h"
#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Where a print command's authentication fields come from: no authentication (macType 0) or an
// authenticated print (1) under a working key with its MAC.
class NVPrintContext {
  public:
    NVPrintContext(std::int32_t macType, std::optional<NVWorkingKey> workingKey, std::optional<Bytes> macData)
        : macType_(macType), workingKey_(std::move(workingKey)), macData_(std::move(macData)) {}
    // macType 0, no key, no MAC.
    static NVPrintContext defaultContext() { return {0, std::nullopt, std::nullopt}; }

    std::int32_t macType() const { return macType_; }
    const std::optional<NVWorkingKey>& workingKey() const { return workingKey_; }
    const std::optional<Bytes>& macData() const { return macData_; }

  private:
    std::int32_t macType_;
    std::optional<NVWorkingKey> workingKey_;
    std::optional<Bytes> macData_;
};

class NVCmdPrinterInitResponse : public Answer<NVCmdPrinterInitResponse> {};
class NVCmdPrinterInit : public Command<NVCmdPrinterInit> {
  public:
    static constexpr CommandCode kCode{"1B49"};
    using Response = NVCmdPrinterInitResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(initValue, NVIntegerSerializer, "初始化指令", 0, fixLen(1)));
    }
    std::int32_t initValue = 0x30;  // "0"
};

class NVCmdSetLineSpaceResponse : public Answer<NVCmdSetLineSpaceResponse> {};
class NVCmdSetLineSpace : public Command<NVCmdSetLineSpace> {
  public:
    static constexpr CommandCode kCode{"1B53"};
    using Response = NVCmdSetLineSpaceResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(type, NVIntegerSerializer, "打印机指令类型", 0, fixLen(1)),
                          MX_FIELD(lineSpace, NVIntegerSerializer, "行间距", 1, fixLen(1)));
    }
    static constexpr std::uint8_t kType = 0x45;  // "E"
    NVCmdSetLineSpace() = default;
    explicit NVCmdSetLineSpace(std::int32_t lineSpace) : lineSpace(lineSpace) {}
    std::uint8_t type = kType;
    std::int32_t lineSpace = 0;
};

class NVCmdSetDensityResponse : public Answer<NVCmdSetDensityResponse> {};
class NVCmdSetDensity : public Command<NVCmdSetDensity> {
  public:
    static constexpr CommandCode kCode{"1B53"};
    using Response = NVCmdSetDensityResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(type, NVIntegerSerializer, "打印机指令类型", 0, fixLen(1)),
                          MX_FIELD(density, NVIntegerSerializer, "打印浓度", 1, fixLen(1)));
    }
    static constexpr std::uint8_t kType = 0x42;  // "B"
    static constexpr std::int32_t kMaxDensity = 0x0F;
    NVCmdSetDensity() = default;
    // initWithDensity: none for a density above 15 ("density should below to 0x0F!" pushed).
    static std::shared_ptr<NVCmdSetDensity> initWithDensity(std::int32_t density);
    std::uint8_t type = kType;
    std::int32_t density = 0;
};

class NVCmdPaperThrowResponse : public Answer<NVCmdPaperThrowResponse> {};
class NVCmdPaperThrow : public Command<NVCmdPaperThrow> {
  public:
    static constexpr CommandCode kCode{"1B46"};
    using Response = NVCmdPaperThrowResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(throwType, NVThrowTypeSerializer, "走纸类型", 0, fixLen(1)),
                          MX_FIELD(distance, NVIntegerSerializer, "走纸距离", 1, fixLen(1)));
    }
    NVCmdPaperThrow() = default;
    NVCmdPaperThrow(std::int32_t throwType, std::int32_t distance) : throwType(throwType), distance(distance) {}
    std::int32_t throwType = 0;  // 0 "L", 1 "S"
    std::int32_t distance = 0;
};

class NVCmdPrintDataResponse : public Answer<NVCmdPrintDataResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(printResult, NVPrintResultSerializer, "打印类型", 0, fixLen(2)));
    }
    std::int32_t printResult = 0;
};

class NVCmdPrintData : public Command<NVCmdPrintData> {
  public:
    static constexpr CommandCode kCode{"1B50"};
    using Response = NVCmdPrintDataResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(printType, NVByteSerializer, "打印类型", 0, fixLen(1)),
                          MX_FIELD(algorithm, NVByteSerializer, "算法标识", 1, fixLen(1)),
                          MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 2, fixLen(1).inRange()),
                          MX_FIELD(workingKey, NVByteArrSerializer, "工作密钥(密文)", 3, maxLen(24)),
                          MX_FIELD(macData, NVByteArrSerializer, "MAC DATA", 4, fixLen(8)),
                          MX_FIELD(data, NVByteArrSerializer, "Data", 5, maxLen(1024)));
    }
    static constexpr std::uint8_t kTextType = 0x5A;   // "Z": text, and data with a context
    static constexpr std::uint8_t kImageType = 0x4D;  // "M": an image block

    NVCmdPrintData() = default;
    // Text in GB18030 with the default context; none for text GB18030 cannot hold ("-106 : cann't
    // convert string to data by GBK" pushed).
    static std::shared_ptr<NVCmdPrintData> initWithInput(const std::string& text);
    // An image block (PrintImage.h) with the default context.
    static std::shared_ptr<NVCmdPrintData> initWithBitmap(Bytes block);
    // Data printed under a context.
    static std::shared_ptr<NVCmdPrintData> initWithContext(const NVPrintContext& context, Bytes data);
    // The four authentication fields: context 0 gives algorithm FF, key index 0, no key and eight
    // FF bytes of MAC; context 1 algorithm 00 with the context's key and MAC. Any other type is
    // pushed ("not support mac algorithm:%d") and leaves the fields as they were (a command whose
    // MAC is then missing cannot be sent).
    void setAlgorithmWithContext(const NVPrintContext& context);

    // The print command's image converters (PrintImage.h): the four-byte rule, the byte map and
    // the packed rows; none where the data holds fewer than four bytes a pixel.
    static ImagePtr gray2BinaryWithImage(const RawImage& image);
    static Bytes grayBinaryBytesWithImage(const RawImage& image);
    static std::optional<Bytes> bytesWithImage(const RawImage& image);

    std::uint8_t printType = kTextType;
    std::uint8_t algorithm = 0;
    std::int32_t keyIndex = 0;
    std::optional<Bytes> workingKey;
    std::optional<Bytes> macData;
    std::optional<Bytes> data;
};

}  // namespace mx
