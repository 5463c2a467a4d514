// How the reader describes itself: the general device information (F101) and the shorter record
// of the VA11 model (1101), each wrapped in an information object that answers the same
// questions (serial numbers, versions, capabilities) whichever command produced it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// What a caller reads of either record. Operations a record has no field for answer none.
class NVDeviceInfoProtocol {
  public:
    virtual ~NVDeviceInfoProtocol() = default;
    // Each accessor answers from the answer its implementation wraps. The 1101 record answers
    // std::nullopt for SN, firmwareVer, udid, VID and customSN because it has no such fields.
    virtual std::optional<std::string> SN() const = 0;
    virtual bool isFactoryModel() const = 0;
    virtual std::optional<std::string> firmwareVer() const = 0;
    virtual std::optional<std::string> udid() const = 0;
    virtual std::optional<std::string> appVer() const = 0;
    virtual std::optional<std::string> CSN() const = 0;
    virtual std::optional<std::string> KSN() const = 0;
    // PID is a plain integer, so a record whose pid was never decoded answers 0.
    virtual std::int32_t PID() const = 0;
    virtual std::optional<std::string> VID() const = 0;
    virtual std::optional<std::string> customSN() const = 0;
    // Capability index 1 (the byte's 0x80) to 8 (0x01) of the device-state byte.
    bool isSupportAtIndex(std::int32_t index) const;
    bool isSupportAudio() const { return isSupportAtIndex(1); }
    bool isSupportBlueTooth() const { return isSupportAtIndex(2); }
    // Only this capability test is virtual, so it is the only one a record can override. The 1101
    // record overrides it to answer true whatever bit 0x20 holds.
    virtual bool isSupportUSB() const { return isSupportAtIndex(3); }
    bool isSupportMagCard() const { return isSupportAtIndex(4); }
    bool isSupportICCard() const { return isSupportAtIndex(5); }
    bool isSupportQuickPass() const { return isSupportAtIndex(6); }
    bool isSupportPrint() const { return isSupportAtIndex(7); }
    bool isSupportLCD() const { return isSupportAtIndex(8); }

  protected:
    // The device-state value of the wrapped answer. isSupportAtIndex only ever tests its low eight
    // bits, so bits above 0xFF never change any capability answer.
    virtual std::int32_t capabilities() const = 0;
};

// Forward declarations let the two answers declare deviceInfo() before the information classes are
// defined. The bodies live in the .cpp file, where both types are complete.
class NVDeviceInfo;
class NVMX11DeviceInfo;

class NVCmdGetDeviceInfoResponse : public Answer<NVCmdGetDeviceInfoResponse> {
  public:
    // Each entry ties a member to a serializer, a label, an index and a length rule. Indexes run 0
    // to 11 in member order. csn and ksn go through the BCD string serializer here, while the 1101
    // record uses the hex one.
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(sn, NVStringSerializer, "设备硬件编号", 0, fixLen(12)),
                          MX_FIELD(personalizationState, NVByteSerializer, "设备个人化状态", 1, fixLen(1)),
                          MX_FIELD(appVersion, NVStringSerializer, "应用版本", 2, fixLen(16)),
                          MX_FIELD(udId, NVStringSerializer, "设备应用编号(UDID)", 3, fixLen(10)),
                          MX_FIELD(deviceState, NVIntegerSerializer, "设备状态", 4, fixLen(1)),
                          MX_FIELD(firmwareVersion, NVStringSerializer, "固件编号", 5, fixLen(16)),
                          MX_FIELD(csn, NVBCDStringSerializer, "客户序列号（CSN）", 6, maxLen(24)),
                          MX_FIELD(ksn, NVBCDStringSerializer, "密钥序列号（KSN）", 7, maxLen(40)),
                          MX_FIELD(pid, NVDeviceTypeSerializer, "产品ID", 8, fixLen(2)),
                          MX_FIELD(vid, NVStringSerializer, "厂商ID", 9, fixLen(2)),
                          MX_FIELD(customSN, NVStringSerializer, "生产SN号", 10, maxLen(40)),
                          MX_FIELD(bootVersion, NVStringSerializer, "Boot版本", 11, maxLen(40)));
    }
    std::optional<std::string> sn;
    // NVDeviceInfo::isFactoryModel treats exactly 0xFF as the factory state.
    std::uint8_t personalizationState = 0;
    std::optional<std::string> appVersion;
    std::optional<std::string> udId;
    std::int32_t deviceState = 0;  // the capability byte
    std::optional<std::string> firmwareVersion;
    std::optional<std::string> csn;
    std::optional<std::string> ksn;
    // Decoded from two bytes by NVDeviceTypeSerializer into a plain integer.
    std::int32_t pid = 0;
    std::optional<std::string> vid;
    std::optional<std::string> customSN;
    std::optional<std::string> bootVersion;

    // An information object over a copy of this answer.
    std::shared_ptr<NVDeviceInfo> deviceInfo() const;
};

// F101: the general device information.
class NVCmdGetDeviceInfo : public Command<NVCmdGetDeviceInfo> {
  public:
    // Declares no instructionFields of its own, unlike the 1101 command, which carries a reserved
    // byte.
    static constexpr CommandCode kCode{"F101"};
    using Response = NVCmdGetDeviceInfoResponse;
};

class NVMX11CmdGetDeviceInfoResponse : public Answer<NVMX11CmdGetDeviceInfoResponse> {
  public:
    // Shorter than the F101 table. Here appVersion is a single byte, not a sixteen-character
    // string, and there are no sn, udId, firmware, vid, customSN or boot fields.
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(personalizationState, NVByteSerializer, "设备个人化状态", 0, fixLen(1)),
                          MX_FIELD(appVersion, NVByteSerializer, "应用版本", 1, fixLen(1)),
                          MX_FIELD(deviceState, NVIntegerSerializer, "设备状态", 2, fixLen(1)),
                          MX_FIELD(csn, NVHexStringSerializer, "客户序列号（CSN）", 3, maxLen(24)),
                          MX_FIELD(ksn, NVHexStringSerializer, "密钥序列号（KSN）", 4, maxLen(40)),
                          MX_FIELD(pid, NVDeviceTypeSerializer, "产品ID", 5, fixLen(2)),
                          MX_FIELD(extInfo, NVByteArrSerializer, "附加信息域", 6, maxLen(40)));
    }
    std::uint8_t personalizationState = 0;
    // A raw byte; NVMX11DeviceInfo::appVer turns it into two hexadecimal digits.
    std::uint8_t appVersion = 0;
    std::int32_t deviceState = 0;  // the capability byte
    std::optional<std::string> csn;
    std::optional<std::string> ksn;
    std::int32_t pid = 0;
    // Raw bytes that no method of NVMX11DeviceInfo exposes; they are reachable only through
    // resp().
    std::optional<Bytes> extInfo;

    // An information object over a copy of this answer.
    std::shared_ptr<NVMX11DeviceInfo> deviceInfo() const;
};

// 1101: the VA11 record; the reserved byte is 0.
class NVMX11CmdGetDeviceInfo : public Command<NVMX11CmdGetDeviceInfo> {
  public:
    static constexpr CommandCode kCode{"1101"};
    using Response = NVMX11CmdGetDeviceInfoResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(reserve, NVByteSerializer, "预留", 0, fixLen(1)));
    }
    std::uint8_t reserve = 0;

    NVMX11CmdGetDeviceInfo() = default;
    // Explicit, so a bare byte never converts into a command by accident.
    explicit NVMX11CmdGetDeviceInfo(std::uint8_t reserve) : reserve(reserve) {}
};

// The F101 record.
class NVDeviceInfo : public NVDeviceInfoProtocol {
  public:
    // Every accessor dereferences resp_ without a check, so the pointer passed in must not be
    // null.
    explicit NVDeviceInfo(std::shared_ptr<const NVCmdGetDeviceInfoResponse> resp) : resp_(std::move(resp)) {}
    const std::shared_ptr<const NVCmdGetDeviceInfoResponse>& resp() const { return resp_; }

    std::optional<std::string> SN() const override { return resp_->sn; }
    // Reads the same sn field as SN(); the two names give the same answer.
    std::optional<std::string> deviceId() const { return resp_->sn; }
    // Only the exact value 0xFF counts, so 0xFE is not a factory model.
    bool isFactoryModel() const override { return resp_->personalizationState == 0xFF; }
    std::optional<std::string> firmwareVer() const override { return resp_->firmwareVersion; }
    std::optional<std::string> udid() const override { return resp_->udId; }
    std::optional<std::string> appVer() const override { return resp_->appVersion; }
    std::optional<std::string> CSN() const override { return resp_->csn; }
    std::optional<std::string> KSN() const override { return resp_->ksn; }
    std::int32_t PID() const override { return resp_->pid; }
    std::optional<std::string> VID() const override { return resp_->vid; }
    std::optional<std::string> customSN() const override { return resp_->customSN; }

  protected:
    std::int32_t capabilities() const override { return resp_->deviceState; }

  private:
    // Shared and const: several information objects may share one answer, and none of them can
    // change it.
    std::shared_ptr<const NVCmdGetDeviceInfoResponse> resp_;
};

// The 1101 record: no serial number, firmware version, application id, vendor id or production
// serial number; USB is always supported and the capability bit 0x20 means offline support.
class NVMX11DeviceInfo : public NVDeviceInfoProtocol {
  public:
    explicit NVMX11DeviceInfo(std::shared_ptr<const NVMX11CmdGetDeviceInfoResponse> resp) : resp_(std::move(resp)) {}
    const std::shared_ptr<const NVMX11CmdGetDeviceInfoResponse>& resp() const { return resp_; }

    std::optional<std::string> SN() const override { return std::nullopt; }
    // In this record personalizationState also carries key bits. At 0xFF the device counts as a
    // factory model, and all three key checks below answer true as well.
    bool isFactoryModel() const override { return resp_->personalizationState == 0xFF; }
    // Bit 0x01 is the main key. For example, a state of 0x05 means the main and DUKPT keys are
    // loaded but the working key is not.
    bool isMainkeyLoaded() const { return (resp_->personalizationState & 0x01) != 0; }
    bool isWorkingkeyLoaded() const { return (resp_->personalizationState & 0x02) != 0; }
    bool isDUKPTkeyLoaded() const { return (resp_->personalizationState & 0x04) != 0; }
    std::optional<std::string> firmwareVer() const override { return std::nullopt; }
    std::optional<std::string> udid() const override { return std::nullopt; }
    // The version byte as two upper-case hexadecimal digits (07, AB).
    std::optional<std::string> appVer() const override;
    std::optional<std::string> CSN() const override { return resp_->csn; }
    std::optional<std::string> KSN() const override { return resp_->ksn; }
    std::int32_t PID() const override { return resp_->pid; }
    std::optional<std::string> VID() const override { return std::nullopt; }
    std::optional<std::string> customSN() const override { return std::nullopt; }
    // Ignores the device-state byte altogether, so bit 0x20 can stand for offline support instead.
    bool isSupportUSB() const override { return true; }
    // Index 3 is bit 0x20, the bit the base class reads for USB. With a state of 0x20 this answers
    // true, while isSupportUSB answers true for any state.
    bool isSupportOffLine() const { return isSupportAtIndex(3); }

  protected:
    std::int32_t capabilities() const override { return resp_->deviceState; }

  private:
    std::shared_ptr<const NVMX11CmdGetDeviceInfoResponse> resp_;
};

}  // namespace mx
