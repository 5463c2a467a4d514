// Every module class the MX-series device registers.
#pragma once

#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXEmvModule.h"
#include "sdk/mx/device/NVMXKeyBoard.h"
#include "sdk/mx/device/NVMXLCD.h"
#include "sdk/mx/device/NVMXPinInput.h"
#include "sdk/mx/device/NVMXPrinter.h"
#include "sdk/mx/device/NVMXSecurity.h"
#include "sdk/mx/device/NVMXStore.h"
#include "sdk/mx/device/NVMXSwiper.h"
#include "sdk/mx/device/RuvorMX31ExternalImpl.h"
