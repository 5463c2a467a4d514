// Asks whether a connection's reader is being touched; the link consults the one its driver
// hands it.
#pragma once

namespace mx {

class NVDeviceConnection;

class NVDeviceTouchController {
  public:
    virtual ~NVDeviceTouchController() = default;
    virtual bool isTouch(const NVDeviceConnection* connection) const = 0;
};

}  // namespace mx
