// A reader function of the device: the module protocol, the module type numbers and their names.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mx {

class NVAbstractDevice;

// Module type numbers.
inline constexpr std::int32_t kModuleLCD = 0;
inline constexpr std::int32_t kModuleKeyBoard = 1;
inline constexpr std::int32_t kModulePinInput = 2;
inline constexpr std::int32_t kModuleFileIO = 3;
inline constexpr std::int32_t kModuleSwiper = 4;
inline constexpr std::int32_t kModuleICCard = 5;
inline constexpr std::int32_t kModuleQPCard = 6;
inline constexpr std::int32_t kModuleSecurity = 7;
inline constexpr std::int32_t kModulePrinter = 8;
inline constexpr std::int32_t kModuleEmv = 9;
inline constexpr std::int32_t kModuleQpboc = 10;
inline constexpr std::int32_t kModuleScanner = 11;
inline constexpr std::int32_t kModuleBuzzer = 12;
inline constexpr std::int32_t kModuleLight = 13;
inline constexpr std::int32_t kModuleCardReader = 14;
inline constexpr std::int32_t kModuleStore = 15;

// The name of module types 0 to 14 ("通用读卡设备" for 14); the empty text for any other number.
std::string GetModuleTypeDescription(std::int32_t type);

class NVModule {
  public:
    virtual ~NVModule() = default;
    virtual bool isStandardModule() const = 0;
    virtual std::int32_t standardModuleType() const = 0;
    virtual std::optional<std::string> exModuleType() const = 0;
    virtual std::shared_ptr<NVAbstractDevice> owner() const = 0;
    virtual std::string description() const = 0;
};

}  // namespace mx
