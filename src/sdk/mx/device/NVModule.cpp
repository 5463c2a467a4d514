/*
 * Maps a module type number to its name through a table indexed by that number.
 */
#include "sdk/mx/device/NVModule.h"

#include <iterator>

namespace mx {

namespace {

// Index = module type.
constexpr const char* kModuleTypeNames[] = {
    "通用液晶设备", "通用键盘输入设备", "通用PIN输入设备", "通用文件IO",
    "通用刷卡器",   "通用IC卡读卡器",   "通用非接卡模块",  "通用设备外部安全认证模块",
    "通用打印机",   "通用EMV流程处理",  "通用QPBOC",       "通用扫描头",
    "通用蜂鸣器",   "通用指示灯",       "通用读卡设备",
};

}  // namespace

std::string GetModuleTypeDescription(std::int32_t type) {
    // Negatives and 15 or more, kModuleStore included, return empty rather than read past the
    // table.
    if (type < 0 || type >= static_cast<std::int32_t>(std::size(kModuleTypeNames))) return "";
    return kModuleTypeNames[type];
}

}  // namespace mx
