/*
 * Turns BLE UUIDs into text and carries out writes, reads and notification changes on
 * characteristics picked by service and characteristic UUID. Every operation goes through
 * forEachMatch, which walks each service whose UUID equals the service UUID and hands every
 * characteristic with the wanted UUID to an action, so duplicates are each acted on. The text
 * overloads parse both UUIDs first and forward to the Uuid overloads; when either text fails to
 * parse, nothing is sent.
 */
#include "sdk/mx/link/BLEUtility.h"

#include <cstdio>
#include <functional>

#include "platform/ble/Characteristic.h"
#include "platform/ble/Types.h"

namespace mx {

namespace ble = platform::ble;

namespace {

void forEachMatch(const std::shared_ptr<ble::Peripheral>& peripheral, const ble::Uuid& s, const ble::Uuid& c,
                  const std::function<void(const std::shared_ptr<ble::Characteristic>&)>& act) {
    // A null peripheral matches nothing, so every operation on it quietly does nothing.
    if (!peripheral) return;
    for (const auto& service : peripheral->services()) {
        if (service->UUID() != s) continue;
        for (const auto& characteristic : service->characteristics())
            if (characteristic->UUID() == c) act(characteristic);
    }
}

}  // namespace

std::string BLEUtility::CBUUIDToString(const Uuid& uuid) {
    const auto b = uuid.data();
    char text[40];
    // Two-byte UUIDs print as four lower-case digits, e.g. bytes 0x18 0x0a give "180a".
    if (b.size() == 2) {
        std::snprintf(text, sizeof text, "%02x%02x", b[0], b[1]);
    } else if (b.size() == 16) {
        // be packs n bytes from index at, most significant first, e.g. bytes 00 00 00 01 give 1;
        // the largest group of four bytes fits an unsigned long.
        auto be = [&](std::size_t at, std::size_t n) {
            unsigned long v = 0;
            for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
            return v;
        };
        // The last six bytes print as a 4-digit and an 8-digit group with no dash between them,
        // forming the 12-digit final field; the 36 characters and the terminator fit the 40-byte
        // buffer.
        std::snprintf(text, sizeof text, "%08lx-%04lx-%04lx-%04lx-%04lx%08lx", be(0, 4), be(4, 2), be(6, 2), be(8, 2),
                      be(10, 2), be(12, 4));
    } else {
        // Any other length prints as plain lower-case hex of every byte with no dashes, so an
        // empty UUID gives an empty string.
        std::string hex;
        for (auto byte : b) {
            std::snprintf(text, sizeof text, "%02x", byte);
            hex += text;
        }
        return hex;
    }
    return text;
}

std::optional<BLEUtility::Uuid> BLEUtility::expandToTIUUID(const Uuid& uuid) {
    const auto b = uuid.data();
    // Only 16-bit UUIDs are expanded; every other size gives no value.
    if (b.size() != 2) return std::nullopt;
    char text[40];
    // The two bytes land as upper-case digits after F000, e.g. bytes 0xAA 0x01 give
    // F000AA01-0451-4000-B000-000000000000; a text that fails to parse also gives no value.
    std::snprintf(text, sizeof text, "F000%02X%02X-0451-4000-B000-000000000000", b[0], b[1]);
    return Uuid::fromString(text);
}

void BLEUtility::writeCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const std::string& sUUID,
                                     const std::string& cUUID, ByteView data) {
    auto s = Uuid::fromString(sUUID);
    auto c = Uuid::fromString(cUUID);
    if (s && c) writeCharacteristic(peripheral, *s, *c, data);
}

void BLEUtility::writeCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID,
                                     const Uuid& cUUID, ByteView data) {
    forEachMatch(peripheral, sUUID, cUUID, [&](const auto& characteristic) {
        // Each match gets its own copy of the data, written with response.
        peripheral->writeValue(Bytes(data.begin(), data.end()), characteristic, ble::WriteType::withResponse);
    });
}

void BLEUtility::readCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const std::string& sUUID,
                                    const std::string& cUUID) {
    auto s = Uuid::fromString(sUUID);
    auto c = Uuid::fromString(cUUID);
    if (s && c) readCharacteristic(peripheral, *s, *c);
}

void BLEUtility::readCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID,
                                    const Uuid& cUUID) {
    forEachMatch(peripheral, sUUID, cUUID,
                 [&](const auto& characteristic) { peripheral->readValueForCharacteristic(characteristic); });
}

void BLEUtility::setNotificationForCharacteristic(const std::shared_ptr<Peripheral>& peripheral,
                                                  const std::string& sUUID, const std::string& cUUID, bool enable) {
    auto s = Uuid::fromString(sUUID);
    auto c = Uuid::fromString(cUUID);
    if (s && c) setNotificationForCharacteristic(peripheral, *s, *c, enable);
}

void BLEUtility::setNotificationForCharacteristic(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID,
                                                  const Uuid& cUUID, bool enable) {
    forEachMatch(peripheral, sUUID, cUUID,
                 [&](const auto& characteristic) { peripheral->setNotifyValue(enable, characteristic); });
}

bool BLEUtility::isCharacteristicNotifiable(const std::shared_ptr<Peripheral>& peripheral, const Uuid& sUUID,
                                            const Uuid& cUUID) {
    std::optional<bool> first;
    forEachMatch(peripheral, sUUID, cUUID, [&](const auto& characteristic) {
        // Only the first matching characteristic decides; later matches are ignored, and no match
        // leaves the result false.
        if (!first) first = (characteristic->properties() & ble::kPropertyNotify) != 0;
    });
    return first.value_or(false);
}

}  // namespace mx
