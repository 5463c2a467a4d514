// The small device-wide commands: the reader's clock, its parameters (BER-TLV), echo, the
// printer's status, a random number and the customer serial number. The cancel-and-reset
// command (1D08) belongs to the link, which sends it itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/emv/NVSimpleTLVPackage.h"
#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDateSerializer.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

class NVCmdDeviceSetTimeResponse : public NVAbstractSuccessResponse {};

// 1D04: the reader's clock, as "yyyyMMddHHmmss" in the device's time zone.
class NVCmdDeviceSetTime : public Command<NVCmdDeviceSetTime> {
  public:
    static constexpr CommandCode kCode{"1D04"};
    using Response = NVCmdDeviceSetTimeResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(deviceDate, NVDateSerializer, "时间", 0, fixLen(14)));
    }
    std::optional<Date> deviceDate;

    NVCmdDeviceSetTime() = default;
    explicit NVCmdDeviceSetTime(Date date) : deviceDate(date) {}
};

class NVCmdDeviceGetTimeResponse : public Answer<NVCmdDeviceGetTimeResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(deviceDate, NVDateSerializer, "时间", 0, fixLen(14)));
    }
    std::optional<Date> deviceDate;
};

// 1D05: read the reader's clock.
class NVCmdDeviceGetTime : public Command<NVCmdDeviceGetTime> {
  public:
    static constexpr CommandCode kCode{"1D05"};
    using Response = NVCmdDeviceGetTimeResponse;
};

class NVCmdSetDeviceParamsResponse : public NVAbstractSuccessResponse {};

// 1D06: write parameters, a BER-TLV list.
class NVCmdSetDeviceParams : public Command<NVCmdSetDeviceParams> {
  public:
    static constexpr CommandCode kCode{"1D06"};
    using Response = NVCmdSetDeviceParamsResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(params, NVByteArrSerializer, "参数类型", 0, maxLen(1024)));
    }
    std::optional<Bytes> params;

    NVCmdSetDeviceParams() = default;
    explicit NVCmdSetDeviceParams(Bytes params) : params(std::move(params)) {}
};

class NVCmdGetDeviceParamsResponse : public Answer<NVCmdGetDeviceParamsResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(paramsContent, NVByteArrSerializer, "参数数据内容", 0, maxLen(1024)));
    }
    std::optional<Bytes> paramsContent;

    // The parameters as a TLV list; empty when the answer holds none. A malformed list keeps the
    // entries before the fault (reported on the error stack).
    NVSimpleTLVPackage paramsPackage() const;
};

// 1D07: read the parameters of the listed tags.
class NVCmdGetDeviceParams : public Command<NVCmdGetDeviceParams> {
  public:
    static constexpr CommandCode kCode{"1D07"};
    using Response = NVCmdGetDeviceParamsResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(params, NVByteArrSerializer, "参数类型", 0, maxLen(1024)));
    }
    std::optional<Bytes> params;

    NVCmdGetDeviceParams() = default;
    // Each tag as its low three bytes, most significant first (0xDF01 → 00 DF 01).
    explicit NVCmdGetDeviceParams(const std::vector<std::int32_t>& tags);
};

class NVCmdDeviceEchoResponse : public Answer<NVCmdDeviceEchoResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(data, NVByteArrSerializer, "回显数据", 0, maxLen(1024)));
    }
    std::optional<Bytes> data;
};

// 1D0A: the reader answers with the bytes it was sent.
class NVCmdDeviceEcho : public Command<NVCmdDeviceEcho> {
  public:
    static constexpr CommandCode kCode{"1D0A"};
    using Response = NVCmdDeviceEchoResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(data, NVByteArrSerializer, "数据", 0, maxLen(1024)));
    }
    std::optional<Bytes> data;

    NVCmdDeviceEcho() = default;
    explicit NVCmdDeviceEcho(Bytes data) : data(std::move(data)) {}
};

class NVCmdGetStatusResponse : public Answer<NVCmdGetStatusResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(printerStatus, NVPrinterStatusSerializer, "获取打印机状态", 0, fixLen(1)));
    }
    // -1 when the reader's byte is none of the five (unknown, or several bits at once).
    std::int32_t printerStatus = kUnknownPrinterStatus;
    static constexpr std::int32_t kUnknownPrinterStatus = -1;
};

// 1B47: the printer's status; the body is always the letter S.
class NVCmdGetStatus : public Command<NVCmdGetStatus> {
  public:
    static constexpr CommandCode kCode{"1B47"};
    using Response = NVCmdGetStatusResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(getStatus_, NVByteSerializer, "打印机状态", 0, fixLen(1)));
    }
    std::uint8_t getStatus() const { return getStatus_; }

  private:
    std::uint8_t getStatus_ = 0x53;
};

class NVCmdGetRandomNumberResponse : public Answer<NVCmdGetRandomNumberResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(randomNumber, NVByteArrSerializer, "随机数", 0, fixLen(8)));
    }
    std::optional<Bytes> randomNumber;
};

// F102: eight random bytes from the reader.
class NVCmdGetRandomNumber : public Command<NVCmdGetRandomNumber> {
  public:
    static constexpr CommandCode kCode{"F102"};
    using Response = NVCmdGetRandomNumberResponse;
};

class NVCmdSetCSNResponse : public NVAbstractSuccessResponse {};

// F104: write the customer serial number (GB18030 text).
class NVCmdSetCSN : public Command<NVCmdSetCSN> {
  public:
    static constexpr CommandCode kCode{"F104"};
    using Response = NVCmdSetCSNResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(csn, NVStringSerializer, "客户序列号CSN", 0, maxLen(1024)));
    }
    std::optional<std::string> csn;

    NVCmdSetCSN() = default;
    explicit NVCmdSetCSN(std::string csn) : csn(std::move(csn)) {}
};

}  // namespace mx
