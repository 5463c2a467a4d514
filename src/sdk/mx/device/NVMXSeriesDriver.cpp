/*
 * Builds the MX-series reader driver over a list of connectors and logs its version text when it
 * is made. Each connector serves one connection type. The default list is a new BLE connector
 * followed by a new audio-jack connector, each built with objects of its own. `createDevice` wraps
 * each executor it is given in an MX-series device.
 */
#include "sdk/mx/device/NVMXSeriesDriver.h"

#include "platform/log/Log.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/NVMXSeriesDeviceTouchController.h"
#include "sdk/mx/link/NVAudioPortConnector.h"
#include "sdk/mx/link/NVBlueToothV100Connection.h"
#include "sdk/mx/model/NVCommandSerializer.h"

namespace mx {

NVMXSeriesDriver::NVMXSeriesDriver()
    : NVMXSeriesDriver(std::vector<ConnectorPtr>{blueToothConnector(), audioPortConnector()}) {}

ConnectorPtr NVMXSeriesDriver::blueToothConnector() {
    // Each call builds a fresh touch controller and serializer, so two connectors made by this
    // method share no state.
    return std::make_shared<NVBlueToothConnector>(std::make_shared<NVMXSeriesDeviceTouchController>(),
                                                  std::make_shared<NVMXPayloadSerializer>());
}

ConnectorPtr NVMXSeriesDriver::audioPortConnector() {
    return std::make_shared<NVAudioPortConnector>(std::make_shared<NVMXPayloadSerializer>());
}

NVMXSeriesDriver::NVMXSeriesDriver(std::vector<ConnectorPtr> deviceConnectors)
    : deviceConnectors_(std::move(deviceConnectors)) {
    platform::log::info("mx") << description();
    // This runs after `deviceConnectors_` is filled, so any call it makes to
    // `connectorsInitialized()` already sees the connectors passed in.
    initConnectorsAndSupportTypes();
}

std::shared_ptr<NVDevice> NVMXSeriesDriver::createDevice(std::shared_ptr<NVDeviceExecutor> executor) const {
    return NVMXSeriesDevice::initWithDeviceExecutor(std::move(executor));
}

std::string NVMXSeriesDriver::description() const {
    // Only the first two numbers come from the version methods; the trailing ".2[dev] release" is
    // fixed text.
    return "DORIR version " + std::to_string(majorVersion()) + "." + std::to_string(minorVersion()) + ".2[dev] release";
}

}  // namespace mx
