// The MX-series driver: the entry into the reader layer. It serves each connection type with
// one of its connectors and wraps every connected executor in an NVMXSeriesDevice.
#pragma once

#include <string>
#include <vector>

#include "sdk/mx/device/NVAbstractDeviceDriver.h"

namespace mx {

class NVMXSeriesDriver : public NVAbstractDeviceDriver {
  public:
    // A driver over the given connectors; its description goes to the log.
    explicit NVMXSeriesDriver(std::vector<ConnectorPtr> deviceConnectors);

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
