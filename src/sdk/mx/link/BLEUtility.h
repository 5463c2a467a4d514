// UUID texts and characteristic operations named by service and characteristic UUID, for the
// MX-series BLE transport.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ble/Peripheral.h"
#include "platform/ble/Uuid.h"
#include "sdk/mx/model/Bytes.h"

namespace mx {

class BLEUtility {
  public:
    using Uuid = platform::ble::Uuid;
    using Peripheral = platform::ble::Peripheral;

    // A UUID's text from its bytes: 2 bytes as four lower-case digits ("180a"); 16 bytes as the
    // lower-case canonical text; 4 bytes as eight digits (only the bytes there are).
    static std::string CBUUIDToString(const Uuid& uuid);
    // F0000000-0451-4000-B000-000000000000 with bytes 2 and 3 replaced by those of a 16-bit
    // UUID; none for a longer UUID.
    static std::optional<Uuid> expandToTIUUID(const Uuid& uuid);

    // Every matching characteristic of every matching service: write with response, read,
    // notifications on or off. Texts that are no UUID match nothing.
    static void writeCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const std::string& sUUID,
                                    const std::string& cUUID, ByteView data);
    static void writeCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID, const Uuid& cUUID,
                                    ByteView data);
    static void readCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const std::string& sUUID,
                                   const std::string& cUUID);
    static void readCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID, const Uuid& cUUID);
    static void setNotificationForCharacteristic(const std::shared_ptr<Peripheral>& peripheral,
                                                 const std::string& sUUID, const std::string& cUUID, bool enable);
    static void setNotificationForCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID,
                                                 const Uuid& cUUID, bool enable);
    // Whether the first matching characteristic can notify (property bit 0x10); no when none matches.
    static bool isCharacteristicNotifiable(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID,
                                           const Uuid& cUUID);
};

}  // namespace mx
