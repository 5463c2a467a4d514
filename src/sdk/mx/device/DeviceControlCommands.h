// Device-wide control commands (class byte 1D). The cancel-and-reset command belongs to the
// link, which sends it itself.
#pragma once

#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/model/NVDeviceCommand.h"
