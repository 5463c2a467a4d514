// Values the driver's layers pass between them: dictionaries of text, the peripheral type
// and the error reports (codes 1 to 5, without text).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ble/Peripheral.h"

namespace dacoria {

// Text keys to text values: answer fields, the device information and the card dictionary.
using Dictionary = std::map<std::string, std::string>;

using Peripheral = platform::ble::Peripheral;
using PeripheralRef = std::shared_ptr<platform::ble::Peripheral>;

// The error codes of onResponse:: and onDCEMVError:errorMessage:. The client holds the texts.
enum DCErrorCode : int {
    kErrorICCard = 1,        // "IC卡操作错误": status 6, or a chip answer of four bytes
    kErrorTimeout = 2,       // "蓝牙连接超时": status 7, or a response or connect time-out
    kErrorDataField = 3,     // "数据域错误": any other status, or an answer or request the driver cannot use
    kErrorInsertIC = 4,      // "请插入ic卡": status 9
    kErrorMagneticRead = 5,  // "读磁条卡失败": the magnetic-stripe answer fails the track check
};

}  // namespace dacoria
