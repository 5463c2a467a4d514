// The MX-series driver: the entry into the reader layer. It serves each connection type with
// one of its connectors and wraps every connected executor in an NVMXSeriesDevice. Made
// without connectors it has its own two: BLE (type 1) on the shared central and the audio
// jack (type 0) on the shared audio link, each with a payload serializer of its own.
#pragma once

#include <string>
#include <vector>

#include "sdk/mx/device/NVAbstractDeviceDriver.h"

namespace mx {

class NVMXSeriesDriver : public NVAbstractDeviceDriver {
  public:
    // A driver over [blueToothConnector(), audioPortConnector()]; its description goes to the log.
    NVMXSeriesDriver();
    // A driver over the given connectors; its description goes to the log.
    explicit NVMXSeriesDriver(std::vector<ConnectorPtr> deviceConnectors);

    // A new BLE connector (type 1) whose readers never report a touch.
    static ConnectorPtr blueToothConnector();
    // A new audio-jack connector (type 0).
    static ConnectorPtr audioPortConnector();

    int majorVersion() const override { return 1; }
    int minorVersion() const override { return 2; }
    std::vector<ConnectorPtr> connectorsInitialized() const override { return deviceConnectors_; }
    std::shared_ptr<NVDevice> createDevice(std::shared_ptr<NVDeviceExecutor> executor) const override;

    const std::vector<ConnectorPtr>& deviceConnectors() const { return deviceConnectors_; }
    void setDeviceConnectors(std::vector<ConnectorPtr> connectors) { deviceConnectors_ = std::move(connectors); }

    // "DORIR version 1.2.2[dev] release"
    std::string description() const;

  private:
    std::vector<ConnectorPtr> deviceConnectors_;
};

}  // namespace mx
