// The GATT-client side of the controller: what happens between the connection and a usable
// link. Discovery attaches the reader's characteristics to its wrapper, switches
// notifications on and enables the flow control; a short module set-up sequence follows
// (hardware revision, firmware revision, one 16-bit word of the radio module's memory,
// rewritten when it is not 00 17, transparent-data notifications on). Every value, write
// confirmation and notification-state change is routed to the wrapper's delegates.
#include "sdk/itavo/ITBluetoothController.h"

#include <cctype>

#include "platform/log/Log.h"

namespace itavo {

using platform::ble::Characteristic;
using platform::ble::Error;
using platform::ble::Peripheral;
using platform::ble::Service;
using platform::ble::Uuid;

namespace {

// Tag for every log line in this file; each of those lines is written only while logging() is on.
constexpr const char* kLog = "itavo.ble";

// The reader's radio module: a transparent-UART service (identifiers 49535343-…) beside the
// standard Device Information service.
const Uuid kTransparentService = Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
// The write and notify identifiers are matched only when no custom transparent service is
// configured; connection-parameter and air-patch are matched inside the standard transparent
// service whatever the configuration.
const Uuid kTransparentWrite = Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
const Uuid kTransparentNotify = Uuid::UUIDWithString("49535343-1E4D-4BD9-BA61-23C647249616");
const Uuid kConnectionParameter = Uuid::UUIDWithString("49535343-6DAA-4D02-ABF6-19569ACA69FE");
const Uuid kAirPatch = Uuid::UUIDWithString("49535343-ACA3-481C-91EC-D85E28A60318");
// The Device Information service and its eight standard characteristics; each value read from one
// of them is forwarded to the matching deviceInfoDelegate call.
const Uuid kDeviceInformation = Uuid::UUIDWithString("180A");
const Uuid kManufacturerName = Uuid::UUIDWithString("2A29");
const Uuid kModelNumber = Uuid::UUIDWithString("2A24");
const Uuid kSerialNumber = Uuid::UUIDWithString("2A25");
const Uuid kHardwareRevision = Uuid::UUIDWithString("2A27");
const Uuid kFirmwareRevision = Uuid::UUIDWithString("2A26");
const Uuid kSoftwareRevision = Uuid::UUIDWithString("2A28");
const Uuid kSystemId = Uuid::UUIDWithString("2A23");
const Uuid kCertificationData = Uuid::UUIDWithString("2A2A");

// Module set-up. Revisions are compared, by prefix, with the decimal rendering of these hex
// texts (stringFromHexString), so "5050_SPP" itself never matches the first one.
constexpr const char* kHardwareKind1 = "353035305f535050";      // logged "BM77SPP_HW"
constexpr const char* kHardwareKind2 = "353035305f424c455452";  // logged "BLETR_HW"
constexpr const char* kFirmwareLine1 = "32303233303230";        // module word at D97E
constexpr const char* kFirmwareLine2 = "32303032303130";        // module word at 4833
constexpr std::uint16_t kLine1WordAddress = 0xD97E;
constexpr std::uint16_t kLine2WordAddress = 0x4833;
// The value the module word must hold; any other value read back is overwritten with this one,
// high byte first.
constexpr std::uint16_t kRequiredWord = 0x0017;

// A revision shorter than the prefix never matches, because compare then sets the shorter text
// against the longer prefix.
bool startsWithDecimalOf(const std::string& text, const char* hex) {
    const std::string prefix = stringFromHexString(hex).value_or("");
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Tested in this order. A result of 1 or 2 leads the set-up on to the firmware revision; 0 skips
// straight to notifications.
int hardwareKind(const std::string& revision) {
    if (startsWithDecimalOf(revision, kHardwareKind1)) return 1;
    if (startsWithDecimalOf(revision, kHardwareKind2)) return 2;
    return 0;
}

// Same scheme for firmware; the line chosen decides which module word address is read.
int firmwareLine(const std::string& revision) {
    if (startsWithDecimalOf(revision, kFirmwareLine1)) return 1;
    if (startsWithDecimalOf(revision, kFirmwareLine2)) return 2;
    return 0;
}

// Each byte becomes one character, with no decoding and no terminator handling.
std::string text(ByteView value) { return std::string(value.begin(), value.end()); }

}  // namespace

// Each pair of hex digits becomes its value in decimal, and the values are joined with no
// separator: "0aff" gives "10" then "255", so "10255". Odd length gives nullopt. A pair whose
// first character is not a hex digit yields "0". If only the second is bad, the first digit stands
// alone: "4g" gives "4".
std::optional<std::string> stringFromHexString(const std::string& hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        long value = 0;
        for (char c : hex.substr(i, 2)) {
            // After isdigit, isxdigit leaves only a-f and A-F, and tolower folds both cases onto
            // 10-15.
            int digit = std::isdigit(static_cast<unsigned char>(c))    ? c - '0'
                        : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                       : -1;
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        out += std::to_string(value);
    }
    return out;
}

// A missing service clears all three custom identifiers, whatever tx and rx hold. With a service,
// tx and rx are set or cleared each on its own. Discovery treats transTx as the notifying read
// side and transRx as the write side.
void ITBluetoothController::configureTransparentServiceUUID(const std::optional<std::string>& service,
                                                            const std::optional<std::string>& tx,
                                                            const std::optional<std::string>& rx) {
    std::lock_guard lock(mutex_);
    if (!service) {
        custom_.transService.reset();
        custom_.transTx.reset();
        custom_.transRx.reset();
        return;
    }
    custom_.transService = Uuid::fromString(*service);
    custom_.transTx = tx ? Uuid::fromString(*tx) : std::nullopt;
    custom_.transRx = rx ? Uuid::fromString(*rx) : std::nullopt;
}

// Two extra identifiers looked for inside the Device Information service; a missing argument
// clears its slot.
void ITBluetoothController::configureDeviceInformationServiceUUID(const std::optional<std::string>& uuid1,
                                                                  const std::optional<std::string>& uuid2) {
    std::lock_guard lock(mutex_);
    custom_.dis1 = uuid1 ? Uuid::fromString(*uuid1) : std::nullopt;
    custom_.dis2 = uuid2 ? Uuid::fromString(*uuid2) : std::nullopt;
}

// Returns a copy taken under mutex_, so callers use a consistent set without holding the lock.
ITBluetoothController::CustomUuids ITBluetoothController::customUuids() const {
    std::lock_guard lock(mutex_);
    return custom_;
}

// --- Connection and discovery

void ITBluetoothController::centralManagerDidConnectPeripheral(platform::ble::CentralManager&,
                                                               const std::shared_ptr<Peripheral>& peripheral) {
    // The controller becomes the peripheral's delegate before discovery starts, so the discovery
    // callbacks below reach it.
    peripheral->setDelegate(weak_from_this());
    {
        std::lock_guard lock(mutex_);
        // A wrapper already known from scanning is reused; otherwise one is built with the
        // peripheral's name, or an empty one, and only connectedList_ receives it. Either way it
        // is marked with connection state 2.
        std::shared_ptr<ItavoMyPeripheral> wrapper;
        for (const auto& w : devicesList_)
            if (w->peripheral.get() == peripheral) wrapper = w;
        if (!wrapper) wrapper = std::make_shared<ItavoMyPeripheral>(peripheral, peripheral->name().value_or(""));
        wrapper->connectStaus.set(2);
        connectedList_.push_back(wrapper);
    }
    // Discovery asks for the Device Information and standard transparent services, plus the custom
    // transparent service when one is configured.
    std::vector<Uuid> services{kDeviceInformation, kTransparentService};
    if (auto custom = customUuids().transService) services.push_back(*custom);
    peripheral->discoverServices(services);
}

void ITBluetoothController::peripheralDidDiscoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                                          const std::optional<Error>&) {
    // All characteristics are discovered for every service found. The error argument is ignored,
    // and with no services nothing follows.
    for (const auto& service : peripheral->services()) peripheral->discoverCharacteristics(std::nullopt, service);
}

void ITBluetoothController::peripheralDidDiscoverCharacteristicsForService(
    const std::shared_ptr<Peripheral>& peripheral, const std::shared_ptr<Service>& service,
    const std::optional<Error>&) {
    auto w = indexedWrapper();
    if (!w) return;  // nothing to attach to: the open ends by its time-out
    const CustomUuids custom = customUuids();
    const Uuid& uuid = service->UUID();
    bool writeFound = false;  // the transparent write characteristic: the link is up
    // A configured custom service is checked first; inside it, characteristics are matched only
    // against transTx and transRx.
    if (custom.transService && uuid == *custom.transService) {
        // Finding either transparent service marks the peripheral as the reader's and allows
        // sending. The flag is what lets the attach steps after the branches run.
        isISSCPeripheral_.store(true);
        w->canSendData.set(true);
        for (const auto& c : service->characteristics()) {
            if (custom.transRx && c->UUID() == *custom.transRx) w->transparentDataWriteChar.set(c);
            if (custom.transTx && c->UUID() == *custom.transTx) {
                w->transparentDataReadChar.set(c);
                peripheral->setNotifyValue(true, c);
            }
        }
    } else if (uuid == kTransparentService) {
        isISSCPeripheral_.store(true);
        w->canSendData.set(true);
        for (const auto& c : service->characteristics()) {
            const Uuid& id = c->UUID();
            if (!custom.transService && id == kTransparentWrite) {
                w->transparentDataWriteChar.set(c);
                writeFound = true;
            } else if (!custom.transService && id == kTransparentNotify) {
                w->transparentDataReadChar.set(c);
                peripheral->setNotifyValue(true, c);
            } else if (id == kConnectionParameter) {
                w->connectionParameterChar.set(c);
            } else if (id == kAirPatch) {
                w->airPatchChar.set(c);
                peripheral->setNotifyValue(true, c);
                // The peripheral whose characteristic this is: W is pointed at it only below.
                w->transmit().enableReliableBurstTransmit(peripheral, c);
            }
        }
    } else if (uuid == kDeviceInformation) {
        // The custom dis1 and dis2 identifiers are tried last, so one equal to a standard
        // identifier never reaches specificChar1 or specificChar2.
        for (const auto& c : service->characteristics()) {
            const Uuid& id = c->UUID();
            if (id == kManufacturerName)
                w->manufactureNameChar.set(c);
            else if (id == kModelNumber)
                w->modelNumberChar.set(c);
            else if (id == kSerialNumber)
                w->serialNumberChar.set(c);
            else if (id == kHardwareRevision)
                w->hardwareRevisionChar.set(c);
            else if (id == kFirmwareRevision)
                w->firmwareRevisionChar.set(c);
            else if (id == kSoftwareRevision)
                w->softwareRevisionChar.set(c);
            else if (id == kSystemId)
                w->systemIDChar.set(c);
            else if (id == kCertificationData)
                w->certDataListChar.set(c);
            else if (custom.dis1 && id == *custom.dis1)
                w->specificChar1.set(c);
            else if (custom.dis2 && id == *custom.dis2)
                w->specificChar2.set(c);
        }
    }
    // Until isISSCPeripheral_ is set, a callback only stores characteristics on the wrapper and
    // stops here.
    if (!isISSCPeripheral_.load()) return;
    // The wrapper is pointed at this peripheral and the controller becomes its three delegates, so
    // value routing and the set-up chain come back here. connectedPeripheral_ is what the write
    // and notification callbacks look up.
    w->peripheral.set(peripheral);
    auto self = weak_from_this();
    w->deviceInfoDelegate.set(self);
    w->proprietaryDelegate.set(self);
    w->transDataDelegate.set(self);
    {
        std::lock_guard lock(mutex_);
        connectedPeripheral_ = w;
    }
    // The open's wait ends once the connected reader can take a command, not before.
    if (writeFound) setLinkUp();
    // Starts the set-up chain: hardware revision, then firmware revision for a known kind, then
    // the module word, ending with transparent-data notifications switched on.
    w->readHardwareRevision();
}

// --- Values, confirmations and notification states

void ITBluetoothController::peripheralDidUpdateValueForCharacteristic(
    const std::shared_ptr<Peripheral>&, const std::shared_ptr<Characteristic>& characteristic,
    const std::optional<Error>& error) {
    // Values are routed by the service that owns the characteristic. A characteristic with no
    // service, or no indexed wrapper, is dropped.
    auto w = indexedWrapper();
    auto service = characteristic->service();
    if (!w || !service) return;
    const Bytes value = characteristic->value();
    const Uuid& id = characteristic->UUID();
    const CustomUuids custom = customUuids();
    if (service->UUID() == kDeviceInformation) {
        auto d = w->deviceInfoDelegate.get().lock();
        if (!d) return;
        // On error the text delegates get an empty string. The binary ones (system ID,
        // certification data, the two custom ones) still get the raw value alongside the error.
        const std::string t = error ? std::string() : text(value);
        if (id == kManufacturerName)
            d->MyPeripheralDidUpdateManufactureName(*w, t, error);
        else if (id == kModelNumber)
            d->MyPeripheralDidUpdateModelNumber(*w, t, error);
        else if (id == kSerialNumber)
            d->MyPeripheralDidUpdateSerialNumber(*w, t, error);
        else if (id == kHardwareRevision)
            d->MyPeripheralDidUpdateHardwareRevision(*w, t, error);
        else if (id == kFirmwareRevision)
            d->MyPeripheralDidUpdateFirmwareRevision(*w, t, error);
        else if (id == kSoftwareRevision)
            d->MyPeripheralDidUpdateSoftwareRevision(*w, t, error);
        else if (id == kSystemId)
            d->MyPeripheralDidUpdateSystemId(*w, value, error);
        else if (id == kCertificationData)
            d->MyPeripheralDidUpdateIEEE_11073_20601(*w, value, error);
        else if (custom.dis1 && id == *custom.dis1)
            d->MyPeripheralDidUpdateSpecificUUID1(*w, value, error);
        else if (custom.dis2 && id == *custom.dis2)
            d->MyPeripheralDidUpdateSpecificUUID2(*w, value, error);
        return;
    }
    if (service->UUID() == kTransparentService) {
        // Inside the standard transparent service, connection-parameter and air-patch values go to
        // the wrapper itself. Notify data reaches the delegate only when no custom service is
        // configured.
        if (id == kConnectionParameter) {
            w->connectionParameterReport(value);
        } else if (id == kAirPatch) {
            w->updateAirPatchEvent(value);
        } else if (!custom.transService && id == kTransparentNotify) {
            if (auto d = w->transDataDelegate.get().lock()) d->MyPeripheralDidReceiveTransparentData(*w, value);
        }
        return;
    }
    // Data from a custom service is delivered only from its transTx characteristic.
    if (custom.transService && service->UUID() == *custom.transService && custom.transTx && id == *custom.transTx) {
        if (auto d = w->transDataDelegate.get().lock()) d->MyPeripheralDidReceiveTransparentData(*w, value);
    }
}

void ITBluetoothController::peripheralDidWriteValueForCharacteristic(
    const std::shared_ptr<Peripheral>&, const std::shared_ptr<Characteristic>& characteristic,
    const std::optional<Error>& error) {
    auto connected = connectedPeripheral();
    if (!connected) return;
    const CustomUuids custom = customUuids();
    const Uuid& id = characteristic->UUID();
    // A write counts as transparent data when it went to transRx under a custom service, or to the
    // standard write characteristic otherwise. With a custom service but no transRx, no write is
    // ever reported.
    const bool transparentWrite =
        custom.transService ? (custom.transRx && id == *custom.transRx) : id == kTransparentWrite;
    if (!transparentWrite) return;
    if (auto d = connected->transDataDelegate.get().lock())
        d->MyPeripheralDidSendTransparentDataStatus(*connected, error);
}

void ITBluetoothController::peripheralDidUpdateNotificationStateForCharacteristic(
    const std::shared_ptr<Peripheral>&, const std::shared_ptr<Characteristic>& characteristic,
    const std::optional<Error>&) {
    // Every notification-state change, on any characteristic, is reported along with that
    // characteristic's current notifying state.
    auto connected = connectedPeripheral();
    if (!connected) return;
    if (auto d = connected->transDataDelegate.get().lock())
        d->MyPeripheralDidUpdateTransDataNotifyStatus(*connected, characteristic->isNotifying());
}

// --- The module set-up sequence

void ITBluetoothController::MyPeripheralDidUpdateTransDataNotifyStatus(ItavoMyPeripheral&, bool) {
    // Any notification-state change counts as a usable link.
    setLinkUp();
}

void ITBluetoothController::MyPeripheralDidUpdateHardwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                                                  const LinkError& error) {
    // An error ends the chain at this step: no firmware read, and this step does not switch
    // notifications on. A good revision is stored for the module-word check later.
    if (error) return;
    {
        std::lock_guard lock(mutex_);
        hardwareRevision_ = revision;
    }
    switch (hardwareKind(revision)) {
        case 1:
            if (logging()) platform::log::info(kLog) << "BM77SPP_HW";
            p.readFirmwareRevision();
            return;
        case 2:
            if (logging()) platform::log::info(kLog) << "BLETR_HW";
            p.readFirmwareRevision();
            return;
        default:
            if (logging()) platform::log::info(kLog) << "Other";
            // An unknown hardware kind skips the firmware and memory steps.
            p.setTransDataNotification(true);
            return;
    }
}

void ITBluetoothController::MyPeripheralDidUpdateFirmwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                                                  const LinkError& error) {
    // Notifications are switched on before anything else, even on error, so a failed firmware read
    // still leaves transparent data notifying.
    p.setTransDataNotification(true);
    if (error) return;
    {
        std::lock_guard lock(mutex_);
        firmwareRevision_ = revision;
    }
    // A known line reads two bytes of module memory at its address; the answer arrives in
    // MyPeripheralDidReceiveMemoryAddress.
    switch (firmwareLine(revision)) {
        case 1:
            p.readMemoryValue(static_cast<std::int16_t>(kLine1WordAddress), 2);
            return;
        case 2:
            p.readMemoryValue(static_cast<std::int16_t>(kLine2WordAddress), 2);
            return;
        default:
            p.setTransDataNotification(true);
            return;
    }
}

void ITBluetoothController::MyPeripheralDidReceiveMemoryAddress(ItavoMyPeripheral& p, ByteView address, std::int16_t,
                                                                ByteView data) {
    // Both values are read high byte first. Address D9 7E gives 0xD97E and data 00 17 gives
    // 0x0017; a single data byte 12 gives 0x1200. Shorter input gives 0.
    const std::uint16_t at = address.size() >= 2 ? static_cast<std::uint16_t>(address[0] << 8 | address[1]) : 0;
    const std::uint16_t word = data.size() >= 2   ? static_cast<std::uint16_t>(data[0] << 8 | data[1])
                               : data.size() == 1 ? static_cast<std::uint16_t>(data[0] << 8)
                                                  : 0;
    p.setTransDataNotification(true);
    const int kind = hardwareKind(hardwareRevision());
    const int line = firmwareLine(firmwareRevision());
    const bool moduleWord =
        (kind == 1 && line == 1 && at == kLine1WordAddress) || (kind == 2 && line == 2 && at == kLine2WordAddress);
    if (!moduleWord) return;
    // Example: a word of 0x0015 is logged and replaced by the bytes 00 17 at the same address. The
    // write's outcome arrives in MyPeripheralDidWriteMemoryAddress.
    if (word != kRequiredWord) {
        if (logging()) platform::log::info(kLog) << "module word " << word << " at " << at << " set to 0x0017";
        const Bytes required{kRequiredWord >> 8, kRequiredWord & 0xFF};
        p.writeMemoryValue(static_cast<std::int16_t>(at), 2, required);
        return;
    }
    p.setTransDataNotification(true);
}

void ITBluetoothController::MyPeripheralDidWriteMemoryAddress(ItavoMyPeripheral& p,
                                                              const std::optional<ItavoISError>& error) {
    // A failed write stops the chain; a successful one switches notifications on again.
    if (error) return;
    p.setTransDataNotification(true);
}

void ITBluetoothController::MyPeripheralDidSendTransparentDataStatus(ItavoMyPeripheral&, const LinkError& error) {
    // Only failed transparent writes are logged; a confirmed write does nothing here.
    if (error && logging()) platform::log::info(kLog) << "write not confirmed: " << error->description;
}

}  // namespace itavo
