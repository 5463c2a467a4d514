// The touch controller the MX-series driver hands its connections: readers of this series never
// report a touch.
#pragma once

#include "sdk/mx/model/NVDeviceTouchController.h"

namespace mx {

class NVMXSeriesDeviceTouchController : public NVDeviceTouchController {
  public:
    bool isTouch(const NVDeviceConnection*) const override { return false; }
};

}  // namespace mx
