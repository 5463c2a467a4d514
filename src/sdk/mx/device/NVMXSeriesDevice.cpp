/*
 * A process-wide registry maps standard module types and external module names to modules; it is
 * created on first use and never freed. initWithDeviceExecutor builds a device's modules and
 * writes them into the registry under its lock, replacing entries with the same key, and lookups
 * copy out under the same lock. The device-level queries send their commands straight through the
 * executor, except deviceInfo, which goes through the registered security module.
 */
#include "sdk/mx/device/NVMXSeriesDevice.h"

#include <map>
#include <mutex>

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/StandardModules.h"

namespace mx {

namespace {

// The registries every MX-series device shares. Kept for the life of the process (never torn
// down, so no module outlives the objects it reaches at exit).
struct Registry {
    // Guards both maps; every read and every write below takes it.
    std::mutex mutex;
    std::map<std::int32_t, std::shared_ptr<NVModule>> standard;
    std::map<std::string, std::shared_ptr<NVModule>> external;
};

Registry& registry() {
    // A function-local static, built once on the first call with thread-safe initialisation by the
    // language and never deleted.
    static Registry* shared = new Registry();
    return *shared;
}

}  // namespace

std::shared_ptr<NVMXSeriesDevice> NVMXSeriesDevice::initWithDeviceExecutor(std::shared_ptr<NVDeviceExecutor> executor) {
    auto device = std::make_shared<NVMXSeriesDevice>(std::move(executor));
    // initModule needs shared_from_this, which only works once a shared_ptr owns the device, so it
    // cannot run inside the constructor.
    device->initModule();
    return device;
}

void NVMXSeriesDevice::initModule() {
    auto self = shared_from_this();
    // Nine standard modules, each holding the device. Their types become the registry keys, so two
    // modules with the same type would leave only the later one.
    std::shared_ptr<NVModule> standard[] = {
        std::make_shared<NVMXLCD>(self),      std::make_shared<NVMXKeyBoard>(self),
        std::make_shared<NVMXPinInput>(self), std::make_shared<NVMXSecurity>(self),
        std::make_shared<NVMXSwiper>(self),   std::make_shared<NVMXCardReader>(self),
        std::make_shared<NVMXPrinter>(self),  std::make_shared<NVMXEmvModule>(self),
        std::make_shared<NVMXStore>(self),
    };
    // The external module also holds the device and is registered under the name constant, not a
    // type.
    auto external = std::make_shared<RuvorMX31ExternalImpl>(self);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Plain assignment, not insert: a later device's modules replace an earlier device's under the
    // same type.
    for (auto& module : standard) r.standard[module->standardModuleType()] = module;
    r.external[RuvorMEExteralModuleName] = external;
}

std::vector<std::int32_t> NVMXSeriesDevice::supportStandardModule() const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::int32_t> types;
    // std::map iterates in key order, so the types come back ascending whatever the registration
    // order.
    for (const auto& [type, module] : r.standard) types.push_back(type);
    return types;
}

std::shared_ptr<NVModule> NVMXSeriesDevice::standardModuleWithModuleType(std::int32_t type) const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.standard.find(type);
    // An unregistered type gives null; the same holds for an unknown name in
    // exModuleWithModuleType.
    return it == r.standard.end() ? nullptr : it->second;
}

std::vector<std::string> NVMXSeriesDevice::supportExModule() const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [name, module] : r.external) names.push_back(name);
    return names;
}

std::shared_ptr<NVModule> NVMXSeriesDevice::exModuleWithModuleType(const std::string& name) const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.external.find(name);
    return it == r.external.end() ? nullptr : it->second;
}

std::shared_ptr<NVDeviceInfoProtocol> NVMXSeriesDevice::deviceInfo() {
    // The cast is null when nothing is registered under kModuleSecurity or the entry is of another
    // class.
    auto security = std::dynamic_pointer_cast<NVMXSecurity>(standardModuleWithModuleType(kModuleSecurity));
    if (!security) return nullptr;
    return security->deviceInfo();
}

std::shared_ptr<NVMX11DeviceInfo> NVMXSeriesDevice::va11DeviceInfo() {
    auto answer = std::dynamic_pointer_cast<NVMX11CmdGetDeviceInfoResponse>(
        deviceExecutor()->invoke(std::make_shared<NVMX11CmdGetDeviceInfo>(0), 5));
    return answer ? answer->deviceInfo() : nullptr;
}

std::optional<Date> NVMXSeriesDevice::deviceDate() {
    auto answer = std::dynamic_pointer_cast<NVCmdDeviceGetTimeResponse>(
        deviceExecutor()->invoke(std::make_shared<NVCmdDeviceGetTime>()));
    if (!answer) return std::nullopt;
    return answer->deviceDate;
}

void NVMXSeriesDevice::setDeviceDate(Date date) {
    (void)deviceExecutor()->invoke(std::make_shared<NVCmdDeviceSetTime>(date));
}

std::optional<NVSimpleTLVPackage> NVMXSeriesDevice::deviceParamsWithTags(const std::vector<std::int32_t>& tags) {
    // Only the get-parameters answer has parameters; an error or cancel answer gives none.
    auto answer = std::dynamic_pointer_cast<NVCmdGetDeviceParamsResponse>(
        deviceExecutor()->invoke(std::make_shared<NVCmdGetDeviceParams>(tags)));
    if (!answer) return std::nullopt;
    return answer->paramsPackage();
}

void NVMXSeriesDevice::setDeviceParams(const NVSimpleTLVPackage& params) {
    (void)deviceExecutor()->invoke(std::make_shared<NVCmdSetDeviceParams>(params.pack()), 9);
}

void NVMXSeriesDevice::cancelCurrentExecute() { deviceExecutor()->cancelCurrentExecCmd(); }

}  // namespace mx
