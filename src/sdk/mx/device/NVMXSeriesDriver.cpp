#include "sdk/mx/device/NVMXSeriesDriver.h"

#include "platform/log/Log.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"

namespace mx {

NVMXSeriesDriver::NVMXSeriesDriver(std::vector<ConnectorPtr> deviceConnectors)
    : deviceConnectors_(std::move(deviceConnectors)) {
    platform::log::info("mx") << description();
    initConnectorsAndSupportTypes();
}

std::shared_ptr<NVDevice> NVMXSeriesDriver::createDevice(std::shared_ptr<NVDeviceExecutor> executor) const {
    return NVMXSeriesDevice::initWithDeviceExecutor(std::move(executor));
}

std::string NVMXSeriesDriver::description() const {
    return "DORIR version " + std::to_string(majorVersion()) + "." + std::to_string(minorVersion()) + ".2[dev] release";
}

}  // namespace mx
