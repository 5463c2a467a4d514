// The central over BlueZ. Replies and signals arrive on the bus's thread and are handed to the
// backend's queue, where the view of BlueZ's object tree, the scans and the links live; the
// central's objects change on the central's own callback queue, right before its delegate
// hears of it, as with the simulated radio.
#include "platform/ble/BluezRadio.h"

#include <algorithm>
#include <cstdio>

#include "platform/ble/CentralManager.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/core/Queue.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"

namespace platform::ble {
namespace {

// Every method call and service match in this file is addressed to this bus name; followService
// watches who owns it, which drives ownerChanged.
constexpr const char* kBluez = "org.bluez";
// The four BlueZ interface names below are what interfacesAdded, interfacesRemoved and
// propertiesChanged compare against to sort objects into the adapter, devices, GATT services and
// GATT characteristics; any other interface is ignored.
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
// PropertiesChanged signals come on the first of these two standard interfaces; InterfacesAdded,
// InterfacesRemoved and GetManagedObjects come on the second.
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kObjectManager = "org.freedesktop.DBus.ObjectManager";

// Calls on the adapter and GATT answer quickly; a connection may take a while to come up.
constexpr std::chrono::milliseconds kCallTimeout{10000};
// Used both as the D-Bus timeout of Device1.Connect and as the time lookFor waits for BlueZ to
// hear an unlisted device, so either way an attempt is bounded by one minute.
constexpr std::chrono::milliseconds kConnectTimeout{60000};

// Typed lookup of one entry of a BlueZ property map; reading() keeps an empty result as "not
// reported", so a partial PropertiesChanged leaves the other fields untouched.
template <typename T>
std::optional<T> property(const std::map<std::string, sdbus::Variant>& properties, const std::string& key) {
    return dbus::entry<T>(properties, key);
}

// Folds BlueZ's characteristic flag strings into the central's property bit mask, for example
// {"read", "notify"} gives kPropertyRead | kPropertyNotify; unlisted flags add no bit and a
// repeated flag sets the same bit again.
std::uint8_t propertiesOfFlags(const std::vector<std::string>& flags) {
    std::uint8_t bits = 0;
    for (const auto& f : flags) {
        if (f == "broadcast") bits |= kPropertyBroadcast;
        if (f == "read") bits |= kPropertyRead;
        if (f == "write-without-response") bits |= kPropertyWriteWithoutResponse;
        if (f == "write") bits |= kPropertyWrite;
        if (f == "notify") bits |= kPropertyNotify;
        if (f == "indicate") bits |= kPropertyIndicate;
    }
    return bits;
}

// BlueZ writes every UUID in full; one on the Bluetooth base keeps its short form, as the
// central shows it.
std::optional<Uuid> uuidOf(const std::string& text) {
    constexpr std::string_view kBase = "-0000-1000-8000-00805f9b34fb";
    // Only the 36-character dashed form that starts with "0000" and ends in the base suffix from
    // index 8 is shortened: "0000abcd-0000-1000-8000-00805f9b34fb" becomes "abcd"; a UUID off the
    // base, or with nonzero leading digits, stays full.
    if (text.size() == 36 && text.compare(0, 4, "0000") == 0 && text.compare(8, std::string::npos, kBase) == 0)
        return Uuid::fromString(text.substr(4, 4));
    // When this yields nothing (an empty or malformed string), interfacesAdded skips the service
    // or characteristic and propertiesChanged drops that entry from a device's UUID list.
    return Uuid::fromString(text);
}

// No filter matches every UUID; a filter that is present but empty matches none.
bool matches(const std::optional<std::vector<Uuid>>& filter, const Uuid& uuid) {
    return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

// A GATT error of BlueZ as the central reports it; `notPermitted` is the attribute error
// of the operation refused.
Error gattError(const dbus::CallError& e, int notPermitted) {
    // Any BlueZ error name not singled out below is reported as the generic unlikely-error
    // attribute code.
    int code = kAttributeUnlikelyError;
    if (e.name == "org.bluez.Error.NotPermitted" || e.name == "org.bluez.Error.NotAuthorized")
        code = notPermitted;
    else if (e.name == "org.bluez.Error.NotSupported")
        code = kAttributeRequestNotSupported;
    // The BlueZ error text travels as the failure reason, so the delegate can show BlueZ's own
    // wording while the code stays an attribute error.
    Error error = attributeError(code);
    error.failureReason = e.text();
    return error;
}

Error connectError(const dbus::CallError& e) {
    // Only a call that timed out maps to the connection-timeout code; every other Connect failure
    // becomes connection-failed.
    Error error = disconnectError(e.timedOut() ? kDisconnectConnectionTimeout : kDisconnectConnectionFailed);
    error.failureReason = e.text();
    return error;
}

}  // namespace

// Builds a stable peripheral identifier from a device address, so the same device gets the same
// identifier across BlueZ restarts and reloads of the tree.
Uuid identifierForAddress(const std::string& address) {
    std::string digits;
    // Colons are dropped and letters upper-cased: "aa:bb:cc:dd:ee:ff" gives "AABBCCDDEEFF", which
    // becomes the last group, "B1E2D000-0000-4000-8000-AABBCCDDEEFF".
    for (char c : address)
        if (c != ':') digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Any address that does not leave exactly 12 characters, including an empty one, falls back to
    // twelve zeros, so all such devices share one identifier.
    if (digits.size() != 12) digits = std::string(12, '0');
    if (auto uuid = Uuid::fromString("B1E2D000-0000-4000-8000-" + digits)) return *uuid;
    // Reached only when the built text does not parse, for example when the address held a
    // character that is not a hex digit.
    return Uuid::UUIDWithString("B1E2D000-0000-4000-8000-000000000000");
}

// Chooses the process's radio from the settings; on false, `error` says why for the unknown-name
// case and the installed radio is left as it was.
bool installBackend(const BackendSettings& settings, std::string& error) {
    if (settings.backend == "simulated") {
        // The simulated backend is selected by giving Radio::install no radio object.
        Radio::install(nullptr);
        return true;
    }
    if (settings.backend != "bluez") {
        error = "unknown BLE backend \"" + settings.backend + "\" (simulated or bluez)";
        return false;
    }
    // A BlueZ radio is built even when the bus cannot be opened; it then reads as unsupported
    // rather than failing installation.
    auto radio = BluezRadio::create(settings.adapter, settings.bus, error);
    if (!radio) return false;
    Radio::install(radio);
    return true;
}

// --- Creation

std::shared_ptr<BluezRadio> BluezRadio::create(const std::string& adapter, const dbus::BusSettings& bus,
                                               std::string& error) {
    // Without a bus there is no BlueZ either: the radio then reads as unsupported.
    std::string why;
    // On failure the connection is null and `why` holds the reason; the radio keeps both so name()
    // and start() can report it.
    auto connection = dbus::Bus::open(bus, why);
    std::shared_ptr<BluezRadio> radio(new BluezRadio(adapter, std::move(connection)));
    radio->busError_ = why;
    // start() runs on the backend queue like every other handler; post's weak lock keeps the raw
    // pointer valid for the task's whole run.
    radio->post([radio = radio.get()] { radio->start(); });
    return radio;
}

// The adapter name fixes the path prefix used everywhere: "hci0" gives "/org/bluez/hci0", under
// which its devices and GATT objects live.
BluezRadio::BluezRadio(std::string adapter, std::shared_ptr<dbus::Bus> bus)
    : adapter_(std::move(adapter)),
      adapterPath_("/org/bluez/" + adapter_),
      bus_(std::move(bus)),
      queue_(std::make_shared<SerialQueue>("ble.bluez")) {}

BluezRadio::~BluezRadio() {
    // Nothing more comes in, what came has run, then the rules go before their connection.
    if (bus_) bus_->close();
    // An empty synchronous task waits until every task already queued (signal handlers, replies,
    // requests) has finished.
    queue_->sync([] {});
    // The match handles are released while their bus connection still exists, which is the order
    // the comment above requires.
    matches_.clear();
    bus_.reset();
}

std::string BluezRadio::name() const {
    // For example "BlueZ (hci0) on <bus description>", or "BlueZ (hci0) unreachable: <reason>"
    // when the bus never opened.
    return "BlueZ (" + adapter_ + ") " + (bus_ ? "on " + bus_->description() : "unreachable: " + busError_);
}

// Returns once every task posted to the backend queue before it has run; useful to observe the
// radio's state after a request.
void BluezRadio::sync() {
    queue_->sync([] {});
}

// Tasks hold the radio weakly: one queued after the last owner dropped the radio does nothing, and
// a running task keeps it alive until it returns.
void BluezRadio::post(std::function<void()> task) {
    queue_->async([weak = weak_from_this(), task = std::move(task)] {
        if (auto self = weak.lock()) task();
    });
}

// Central objects and delegates are touched only through this, so they change on the central's
// callback queue in the order the radio queued them.
void BluezRadio::deliver(const std::shared_ptr<CentralManager>& central, std::function<void()> task) {
    postToCentral(central, std::move(task));
}

void BluezRadio::call(sdbus::MethodCall& call, std::chrono::milliseconds timeout,
                      std::function<void(sdbus::MethodReply&, const std::optional<dbus::CallError>&)> handler) {
    // The reply is read on the bus's thread; what it means is worked out on the queue.
    bus_->callAsync(call, timeout, std::move(handler));
}

// Signals and replies: read on the bus's thread, handled on the queue.
void BluezRadio::start() {
    // Without a bus updateState finds BlueZ neither present nor ever seen, so the state settles on
    // unsupported and no signals are followed.
    if (!bus_) {
        log::warning("ble") << "BlueZ is not available (" << busError_ << "): Bluetooth reads as unsupported";
        updateState();
        return;
    }
    std::weak_ptr<BluezRadio> weak = weak_from_this();
    auto queue = queue_;
    // Handlers on the bus's thread turn messages into plain values and hand them here, so all tree
    // state is touched on the backend queue only.
    auto onQueue = [weak, queue](std::function<void(BluezRadio&)> task) {
        queue->async([weak, task = std::move(task)] {
            if (auto self = weak.lock()) task(*self);
        });
    };
    // BlueZ's object manager is at "/"; the adapter's objects are under its path.
    try {
        matches_.push_back(bus_->addServiceMatch(
            kBluez, std::string("interface='") + kObjectManager + "',member='InterfacesAdded',path='/'",
            [onQueue](sdbus::Message& message) {
                sdbus::ObjectPath path;
                std::map<std::string, Properties> interfaces;
                // The message is decoded on the bus's thread because it cannot outlive the
                // handler; only the converted readings cross to the queue.
                message >> path >> interfaces;
                onQueue([path = std::string(path), interfaces = readings(interfaces)](BluezRadio& self) {
                    self.interfacesAdded(path, interfaces);
                });
            }));
        matches_.push_back(bus_->addServiceMatch(
            kBluez, std::string("interface='") + kObjectManager + "',member='InterfacesRemoved',path='/'",
            [onQueue](sdbus::Message& message) {
                sdbus::ObjectPath path;
                std::vector<std::string> interfaces;
                message >> path >> interfaces;
                onQueue([path = std::string(path), interfaces](BluezRadio& self) {
                    self.interfacesRemoved(path, interfaces);
                });
            }));
        // path_namespace limits property changes to the adapter and the objects under it, the same
        // scope interfacesAdded keeps for devices.
        matches_.push_back(bus_->addServiceMatch(
            kBluez,
            std::string("interface='") + kProperties + "',member='PropertiesChanged',path_namespace='" + adapterPath_ +
                "'",
            [onQueue](sdbus::Message& message) {
                std::string changedInterface;
                Properties changed;
                std::vector<std::string> invalidated;
                message >> changedInterface >> changed >> invalidated;
                // The invalidated names go into the reading so a dropped RSSI is seen as rssiGone
                // rather than as an absent field.
                onQueue([path = message.getPath(), changedInterface, changed = reading(changed, invalidated)](
                            BluezRadio& self) { self.propertiesChanged(path, changedInterface, changed); });
            }));
        // BlueZ that leaves or comes back, or a bus that goes away.
        matches_.push_back(bus_->followService(
            kBluez, [onQueue](bool present) { onQueue([present](BluezRadio& self) { self.ownerChanged(present); }); }));
    } catch (const sdbus::Error& e) {
        // If subscribing fails the tree is still loaded once below; it then only changes on a
        // later load.
        log::warning("ble") << "BlueZ's signals cannot be followed on " << bus_->description() << ": " << e.getName()
                            << ": " << e.getMessage();
    }
    load();
}

// One question at a time: BlueZ that comes up for the question (started by the bus) is asked once;
// one that left while it was on its way is asked again when it is back, and its old answer is not
// taken.
void BluezRadio::load() {
    // At most one GetManagedObjects is outstanding; wake() relies on this to let a single question
    // serve several waiting requests.
    if (loading_) return;
    loading_ = true;
    auto message = bus_->methodCall(kBluez, "/", kObjectManager, "GetManagedObjects");
    std::weak_ptr<BluezRadio> weak = weak_from_this();
    auto queue = queue_;
    // Whether BlueZ left since the question was sent: its answer is then not taken.
    auto stale = [departures = departures_](BluezRadio& self) {
        // loading_ is cleared before a possible reload so the nested load() is not refused by its
        // own gate.
        self.loading_ = false;
        if (departures == self.departures_) return false;
        if (self.ownerPresent_)
            self.load();
        else
            self.settleWaiting();
        return true;
    };
    call(message, kCallTimeout,
         [weak, queue, stale](sdbus::MethodReply& reply, const std::optional<dbus::CallError>& error) {
             if (error) {
                 queue->async([weak, error, stale] {
                     auto self = weak.lock();
                     if (!self || stale(*self)) return;
                     // A request that waited for BlueZ says it in its own line; otherwise this one
                     // does, before the central hears the state. BlueZ seen before reads as off.
                     if (self->waitingScans_.empty() && self->waitingConnects_.empty())
                         log::warning("ble")
                             << "BlueZ is not available on " << self->bus_->description() << " (" << error->text()
                             << "): Bluetooth reads as " << (self->bluezSeen_ ? "off" : "unsupported");
                     // With BlueZ absent updateState yields poweredOff when it was seen before and
                     // unsupported otherwise; settleWaiting then drops waiting requests since the
                     // state is not poweredOn.
                     self->bluezPresent_ = false;
                     self->updateState();
                     self->settleWaiting("BlueZ could not be started: " + error->text());
                 });
                 return;
             }
             // The whole object tree is decoded on the bus's thread and moved to the queue in one
             // piece, so loaded() replays it as a single snapshot.
             std::map<sdbus::ObjectPath, std::map<std::string, Properties>> tree;
             reply >> tree;
             std::map<std::string, Interfaces> objects;
             for (const auto& [path, interfaces] : tree) objects[path] = readings(interfaces);
             queue->async([weak, stale, objects = std::move(objects)]() mutable {
                 auto self = weak.lock();
                 if (self && !stale(*self)) self->loaded(std::move(objects));
             });
         });
}

// --- BlueZ's object tree

BluezRadio::Reading BluezRadio::reading(const Properties& properties, const std::vector<std::string>& invalidated) {
    // Every field stays empty unless its property was present, which lets the same reading serve
    // both a full object and a partial change.
    Reading r;
    r.powered = property<bool>(properties, "Powered");
    r.address = property<std::string>(properties, "Address");
    r.name = property<std::string>(properties, "Name");
    if (auto rssi = property<std::int16_t>(properties, "RSSI")) r.rssi = *rssi;
    r.rssiGone = std::find(invalidated.begin(), invalidated.end(), "RSSI") != invalidated.end();
    // Manufacturer or service data in a change counts as the device being heard, even when that
    // change carries no RSSI.
    r.advertised = properties.count("ManufacturerData") || properties.count("ServiceData");
    r.uuids = property<std::vector<std::string>>(properties, "UUIDs");
    r.connected = property<bool>(properties, "Connected");
    r.servicesResolved = property<bool>(properties, "ServicesResolved");
    r.uuid = property<std::string>(properties, "UUID");
    // Services name their device and characteristics their service; if both were present the
    // Service entry, read second, would win.
    if (auto device = property<sdbus::ObjectPath>(properties, "Device")) r.parent = *device;
    if (auto service = property<sdbus::ObjectPath>(properties, "Service")) r.parent = *service;
    r.flags = property<std::vector<std::string>>(properties, "Flags");
    if (auto mtu = property<std::uint16_t>(properties, "MTU")) r.mtu = *mtu;
    if (auto value = property<std::vector<std::uint8_t>>(properties, "Value"))
        r.value = Bytes(value->begin(), value->end());
    return r;
}

// Converts each interface's property map of one object; interfaces absent from the map are simply
// not in the result.
BluezRadio::Interfaces BluezRadio::readings(const std::map<std::string, Properties>& interfaces) {
    Interfaces read;
    for (const auto& [interface, properties] : interfaces) read[interface] = reading(properties);
    return read;
}

// Arrives only for a fresh answer; the tree is rebuilt from scratch so objects that vanished while
// BlueZ was away do not linger.
void BluezRadio::loaded(std::map<std::string, Interfaces> objects) {
    bluezPresent_ = true;
    clearTree();
    // Replaying through interfacesAdded applies the same rules as live signals, including scan
    // reports and starting connections that were looking for a device.
    for (const auto& [path, interfaces] : objects) interfacesAdded(path, interfaces);
    if (!adapterPresent_)
        log::warning("ble") << "BlueZ has no adapter " << adapter_ << ": Bluetooth reads as unsupported";
    else
        bluezSeen_ = true;
    updateState();
    // Waiting requests are settled after the state so the central hears the new state before any
    // replayed scan or connection.
    settleWaiting();
}

// True means a tree load is under way (newly sent or already pending) and the request may wait for
// it; false when the bus is missing or gone, or BlueZ is already present, and the caller then
// refuses the request.
bool BluezRadio::wake(const char* what) {
    if (!bus_ || bus_->gone() || bluezPresent_) return false;
    // GetManagedObjects, which the bus starts BlueZ for where it can; one already on its way
    // serves this request too. Said only in detail: what comes of it (BlueZ coming up, or the
    // request dropped) has a line of its own.
    if (!loading_)
        log::debug("ble") << "BlueZ is not running: " << bus_->description() << " is asked to start it for " << what;
    load();
    return true;
}

void BluezRadio::settleWaiting(const std::string& why) {
    // Both lists are taken out and cleared before anything is delivered; the explicit clear is
    // needed since a moved-from container is valid but unspecified.
    auto scans = std::move(waitingScans_);
    auto connects = std::move(waitingConnects_);
    waitingScans_.clear();
    waitingConnects_.clear();
    if (scans.empty() && connects.empty()) return;
    // If the fresh state is not poweredOn, every waiting scan and connection is dropped with one
    // log line and nothing is reported to the centrals.
    if (state_ != ManagerState::poweredOn) {
        log::warning("ble") << "Bluetooth is still " << managerStateName(state_)
                            << (why.empty() ? "" : " (" + why + ")")
                            << ": the scan or connection asked while BlueZ was away is dropped";
        return;
    }
    // Through the central, after the state it hears first.
    for (const auto& [key, scan] : scans)
        if (auto central = scan.central.lock())
            deliver(central, [central, filter = scan.filter, options = scan.options] {
                central->scanForPeripheralsWithServices(filter, options);
            });
    // Centrals that have since gone are skipped; each remaining connection is asked again through
    // the central's public call.
    for (const auto& [weak, peripheral] : connects)
        if (auto central = weak.lock())
            deliver(central, [central, peripheral = peripheral] { central->connectPeripheral(peripheral); });
}

// Only the view of BlueZ's objects is forgotten; links and scans are ended by setState when the
// resulting state leaves poweredOn.
void BluezRadio::clearTree() {
    devices_.clear();
    services_.clear();
    characteristics_.clear();
    adapterPresent_ = false;
    powered_ = false;
}

void BluezRadio::interfacesAdded(const std::string& path, const Interfaces& interfaces) {
    for (const auto& [interface, properties] : interfaces) {
        // Only the configured adapter is followed; objects of other adapters neither set nor clear
        // adapterPresent_.
        if (interface == kAdapter && path == adapterPath_) {
            adapterPresent_ = true;
            powered_ = properties.powered.value_or(false);
            updateState();
        } else if (interface == kDevice && path.rfind(adapterPath_ + "/", 0) == 0) {
            // operator[] creates the entry or refreshes an existing one; the full reading is then
            // applied through propertiesChanged so name, RSSI, connection and scan reporting
            // follow the same rules as live changes.
            DeviceInfo& device = devices_[path];
            device.path = path;
            device.address = properties.address.value_or("");
            device.identifier = identifierForAddress(device.address);
            propertiesChanged(path, interface, properties);
        } else if (interface == kService) {
            auto uuid = uuidOf(properties.uuid.value_or(""));
            // A service with no parent device or unparsable UUID is not recorded, so its
            // characteristics can never be found by characteristicPath.
            if (properties.parent && uuid) services_[path] = GattService{*properties.parent, *uuid};
        } else if (interface == kCharacteristic) {
            auto uuid = uuidOf(properties.uuid.value_or(""));
            if (!properties.parent || !uuid) continue;
            // Missing flags give no property bits and a missing MTU gives 0, which
            // discoverCharacteristics then ignores.
            characteristics_[path] = GattCharacteristic{
                *properties.parent, *uuid, propertiesOfFlags(properties.flags.value_or(std::vector<std::string>{})),
                properties.mtu.value_or(0)};
        }
    }
}

void BluezRadio::interfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces) {
    for (const auto& interface : interfaces) {
        if (interface == kAdapter && path == adapterPath_) {
            log::warning("ble") << "the adapter " << adapter_ << " went away: Bluetooth reads as unsupported";
            adapterPresent_ = false;
            updateState();
        } else if (interface == kDevice) {
            auto it = devices_.find(path);
            if (it == devices_.end()) continue;
            // A device BlueZ forgot while linked has lost its link; one it forgot while being
            // connected will not be: that attempt fails now, whatever becomes of its Connect.
            Uuid id = it->second.identifier;
            // The device is erased before its link is looked at; a link that is only looking for
            // its device is left to its search timer.
            devices_.erase(it);
            auto link = links_.find(id);
            if (link == links_.end()) continue;
            // An up link ends with a timeout error and a delegate report; a connecting one fails
            // at once, and its later Connect reply is ignored because the link is gone.
            if (link->second.up) {
                endLink(id, disconnectError(kDisconnectConnectionTimeout), true);
            } else if (link->second.connecting) {
                log::warning("ble") << "connecting " << link->second.peripheral->description()
                                    << " failed: BlueZ removed the device";
                failConnecting(link, disconnectError(kDisconnectConnectionFailed));
            }
        } else if (interface == kService) {
            services_.erase(path);
        } else if (interface == kCharacteristic) {
            characteristics_.erase(path);
        }
    }
}

// Handles both live PropertiesChanged signals and, through interfacesAdded, the full readings of
// newly listed devices.
void BluezRadio::propertiesChanged(const std::string& path, const std::string& interface, const Reading& changed) {
    if (interface == kAdapter && path == adapterPath_) {
        // A change without Powered leaves powered_ as it was but still recomputes the state.
        if (changed.powered) powered_ = *changed.powered;
        updateState();
        return;
    }
    if (interface == kDevice) {
        auto it = devices_.find(path);
        if (it == devices_.end()) return;
        DeviceInfo& device = it->second;
        // Set when this change shows the device was heard (a new RSSI or advertising data); only
        // then are scans told.
        bool seen = false;
        if (changed.name) device.name = *changed.name;
        if (changed.rssi) {
            device.rssi = *changed.rssi;
            seen = true;
        } else if (changed.rssiGone) {
            // BlueZ hears it no more (its discovery ended): no scan finds it until it is heard again.
            device.rssi.reset();
        }
        // A reported UUID list replaces the old one entirely; entries that do not parse are
        // dropped.
        if (changed.uuids) {
            device.uuids.clear();
            for (const auto& text : *changed.uuids)
                if (auto uuid = uuidOf(text)) device.uuids.push_back(*uuid);
        }
        if (changed.advertised) seen = true;
        // Kept so services are resolved only on the false-to-true transition, not on every change
        // that repeats ServicesResolved true.
        const bool wasResolved = device.resolved;
        if (changed.servicesResolved) device.resolved = *changed.servicesResolved;
        if (changed.connected) {
            device.connected = *changed.connected;
            if (!*changed.connected) {
                // A disconnected device's services count as unresolved, so GATT discovery after a
                // reconnect waits for BlueZ again.
                device.resolved = false;
                auto link = links_.find(device.identifier);
                // Only an established link ends here with a peripheral-disconnected report; a link
                // still connecting is settled by its Connect reply.
                if (link != links_.end() && link->second.up)
                    endLink(device.identifier, disconnectError(kDisconnectPeripheralDisconnected), true);
            }
        }
        if (device.resolved && !wasResolved) resolved(path);
        // A device with no RSSI (after rssiGone) is not reported even if advertising data arrives,
        // since scans expect a signal strength.
        if (seen && device.rssi) reportToScans(device);
        // A connection asked for before the device was known (looked for) goes ahead now.
        auto link = links_.find(device.identifier);
        // Any link for this device that is neither up nor connecting starts its Connect now,
        // whether it was looking for the device or the device was just listed.
        if (link != links_.end() && !link->second.up && !link->second.connecting) startConnecting(device.identifier);
        return;
    }
    if (interface == kCharacteristic) {
        const auto& value = changed.value;
        auto it = characteristics_.find(path);
        // Only value changes of known characteristics matter; the chain characteristic, service,
        // device, link must all resolve or the change is ignored.
        if (!value || it == characteristics_.end()) return;
        auto service = services_.find(it->second.service);
        if (service == services_.end()) return;
        auto device = devices_.find(service->second.device);
        if (device == devices_.end()) return;
        auto link = links_.find(device->second.identifier);
        // Values reach the central only for links that are up and characteristics switched on by
        // setNotify.
        if (link == links_.end() || !link->second.up || !link->second.notifying.count(path)) return;
        auto central = link->second.central.lock();
        if (!central) return;
        deliver(central, [peripheral = link->second.peripheral, uuid = it->second.uuid, value = *value] {
            // The characteristic is found by UUID among the central's objects on its own queue; if
            // it is gone or the peripheral is no longer connected, the value is dropped.
            auto c = findCharacteristic(*peripheral, uuid);
            if (!c || peripheral->state() != PeripheralState::connected) return;
            setValue(*c, value);
            if (auto d = peripheral->delegate())
                d->peripheralDidUpdateValueForCharacteristic(peripheral, c, std::nullopt);
        });
    }
}

void BluezRadio::ownerChanged(bool present) {
    ownerPresent_ = present;
    // Every departure bumps the counter that load's stale check compares against, so an answer
    // sent before this point is discarded.
    if (!present) ++departures_;
    if (present) {
        log::info("ble") << "BlueZ came up on " << bus_->description();
        load();
        return;
    }
    // As a phone whose Bluetooth goes off: the central powers off and its links drop.
    if (bus_->gone())
        log::warning("ble") << "BlueZ is out of reach, " << bus_->description() << " is gone: Bluetooth reads as off";
    else
        log::warning("ble") << "BlueZ left " << bus_->description() << ": Bluetooth reads as off";
    // Clearing the tree drops adapterPresent_ and powered_, so updateState gives poweredOff when
    // BlueZ was seen and unsupported otherwise.
    bluezPresent_ = false;
    clearTree();
    updateState();
}

// --- State

void BluezRadio::updateState() {
    // BlueZ and adapter present gives poweredOn or poweredOff by the Powered property; BlueZ gone
    // after being seen gives poweredOff; every other case, such as no adapter, is unsupported.
    ManagerState state = ManagerState::unsupported;
    if (bluezPresent_ && adapterPresent_)
        state = powered_ ? ManagerState::poweredOn : ManagerState::poweredOff;
    else if (!bluezPresent_ && bluezSeen_)
        state = ManagerState::poweredOff;  // BlueZ, or the bus, went away
    setState(state);
}

void BluezRadio::setState(ManagerState state) {
    // Repeated states are not reported, so centrals hear each transition once.
    if (state == state_) return;
    const bool wasOn = state_ == ManagerState::poweredOn;
    state_ = state;
    if (wasOn) {
        // As on a phone: leaving "powered on" drops every link and scan without a report.
        while (!links_.empty()) endLink(links_.begin()->first, std::nullopt, false);
        scans_.clear();
        // No StopDiscovery is sent; with discovering_ false the next updateDiscovery on poweredOn
        // sees a change and starts discovery again.
        discovering_ = false;
    }
    // Each attached central still alive hears the new state on its own queue; expired entries are
    // skipped here and pruned by detach.
    for (const auto& weak : centrals_) {
        auto central = weak.lock();
        if (!central) continue;
        deliver(central, [central, state] {
            setCentralState(*central, state);
            if (auto d = central->delegate()) d->centralManagerDidUpdateState(*central);
        });
    }
}

void BluezRadio::attach(const std::shared_ptr<CentralManager>& central) {
    post([this, weak = std::weak_ptr<CentralManager>(central)] {
        auto central = weak.lock();
        if (!central) return;
        centrals_.push_back(weak);
        // A central attached before BlueZ answered hears the state from the later setState, since
        // it is already in centrals_.
        if (state_ == ManagerState::unknown) return;  // reported once BlueZ has answered
        deliver(central, [central, state = state_] {
            setCentralState(*central, state);
            if (auto d = central->delegate()) d->centralManagerDidUpdateState(*central);
        });
    });
}

void BluezRadio::detach(const CentralManager* central) {
    post([this, central] {
        // The pointer is only a key here and is never dereferenced, since the central may already
        // be destroyed.
        scans_.erase(central);
        waitingScans_.erase(central);
        std::vector<Uuid> orphaned;
        // Every link whose central has expired is ended, not only ones of this central.
        for (const auto& [id, link] : links_)
            if (link.central.expired()) orphaned.push_back(id);
        for (const auto& id : orphaned) {
            if (auto device = deviceWith(id)) {
                auto message = bus_->methodCall(kBluez, device->path, kDevice, "Disconnect");
                // The Disconnect reply is ignored; the link is ended locally right away without a
                // report.
                call(message, kCallTimeout, [](sdbus::MethodReply&, const std::optional<dbus::CallError>&) {});
            }
            endLink(id, std::nullopt, false);
        }
        centrals_.erase(std::remove_if(centrals_.begin(), centrals_.end(), [](const auto& w) { return w.expired(); }),
                        centrals_.end());
        // Removing the central's scans or searching links may let discovery stop or narrow its
        // filter.
        updateDiscovery();
    });
}

// --- Scanning

void BluezRadio::scan(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
                      ScanOptions options) {
    post([this, weak = std::weak_ptr<CentralManager>(central), key = central.get(), filter, options] {
        // Scans asked while not powered on are dropped here; the central uses scanWhileOff for
        // that case.
        if (state_ != ManagerState::poweredOn || weak.expired()) return;
        Scan& scan = scans_[key];
        // A new scan by the same central replaces its old one, options and filter included, and
        // its reported set starts empty so devices are reported afresh.
        scan = Scan{weak, filter, options, {}};
        // Devices BlueZ already hears are reported at once, without waiting for their next
        // advertisement.
        for (const auto& [path, device] : devices_)
            if (device.rssi) report(scan, device);
        updateDiscovery();
    });
}

void BluezRadio::scanWhileOff(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
                              ScanOptions options) {
    post([this, weak = std::weak_ptr<CentralManager>(central), key = central.get(), filter, options] {
        auto central = weak.lock();
        if (!central) return;
        // When no load can start, the refusal is logged against the central's current state and
        // the scan is not kept.
        if (!wake("a scan")) return logRefused("scan", central->state());
        // One waiting scan per central: a later request replaces the earlier one.
        waitingScans_[key] = Scan{weak, filter, options, {}};
    });
}

void BluezRadio::connectWhileOff(const std::shared_ptr<CentralManager>& central,
                                 const std::shared_ptr<Peripheral>& peripheral) {
    post([this, weak = std::weak_ptr<CentralManager>(central), peripheral] {
        auto central = weak.lock();
        if (!central) return;
        if (!wake("a connection")) return logRefused("connection", central->state());
        // A peripheral already waiting is not queued twice, whichever central asked.
        for (const auto& [other, waiting] : waitingConnects_)
            if (waiting == peripheral) return;
        waitingConnects_.emplace_back(weak, peripheral);
    });
}

void BluezRadio::stopScan(const CentralManager* central) {
    post([this, central] {
        waitingScans_.erase(central);
        scans_.erase(central);
        updateDiscovery();
    });
}

void BluezRadio::updateDiscovery() {
    if (state_ != ManagerState::poweredOn) return;
    // A link still looking for its device needs discovery even when no scan runs.
    const bool searching = std::any_of(links_.begin(), links_.end(), [](const auto& l) { return l.second.search; });
    const bool wanted = !scans_.empty() || searching;
    // Low energy only; BlueZ filters on the services when every scan names some and no connection
    // looks for its device (whose services are not known).
    Discovery discovery;
    // A searching link forces unfiltered discovery because its device's services are unknown; one
    // unfiltered scan does the same.
    bool everyScanFilters = !searching;
    for (const auto& [key, scan] : scans_) {
        // Duplicates are wanted if any scan wants them.
        discovery.duplicates = discovery.duplicates || scan.options.allowDuplicates;
        if (!scan.filter)
            everyScanFilters = false;
        else
            for (const auto& u : *scan.filter) discovery.uuids.push_back(u.canonicalString());
    }
    if (!everyScanFilters) discovery.uuids.clear();
    // Nothing is sent when discovery is already in the wanted state with the same filter, or both
    // before and after are off.
    if (wanted == discovering_ && (!wanted || discovery == discovery_)) return;
    const bool start = wanted && !discovering_;
    discovering_ = wanted;
    discovery_ = discovery;
    // The use handle keeps the bus from closing while the calls below are built and sent; without
    // one the recorded state is still updated.
    auto use = bus_->use();
    if (!use) return;  // the bus is closing
    auto logError = [](const char* what) {
        return [what](sdbus::MethodReply&, const std::optional<dbus::CallError>& error) {
            if (error) log::warning("ble") << what << " refused by BlueZ: " << error->text();
        };
    };
    if (!wanted) {
        auto stop = bus_->methodCall(kBluez, adapterPath_, kAdapter, "StopDiscovery");
        call(stop, kCallTimeout, logError("StopDiscovery"));
        return;
    }
    // A filter set while discovering applies to the discovery under way.
    Properties filter;
    filter["Transport"] = sdbus::Variant(std::string("le"));
    filter["DuplicateData"] = sdbus::Variant(discovery.duplicates);
    // Without UUIDs BlueZ reports every low-energy device; the scans then filter for themselves in
    // report().
    if (!discovery.uuids.empty()) filter["UUIDs"] = sdbus::Variant(discovery.uuids);
    auto setFilter = bus_->methodCall(kBluez, adapterPath_, kAdapter, "SetDiscoveryFilter");
    setFilter << filter;
    call(setFilter, kCallTimeout, logError("SetDiscoveryFilter"));
    if (!start) return;
    auto startDiscovery = bus_->methodCall(kBluez, adapterPath_, kAdapter, "StartDiscovery");
    call(startDiscovery, kCallTimeout, logError("StartDiscovery"));
}

void BluezRadio::reportToScans(const DeviceInfo& device) {
    for (auto& [key, scan] : scans_) report(scan, device);
}

void BluezRadio::report(Scan& scan, const DeviceInfo& device) {
    auto central = scan.central.lock();
    if (!central) return;
    // With a filter, a device is reported only if at least one of its advertised UUIDs is in it; a
    // device with no UUIDs never matches a filtered scan.
    if (scan.filter &&
        std::none_of(device.uuids.begin(), device.uuids.end(), [&](const Uuid& u) { return matches(scan.filter, u); }))
        return;
    // Without duplicates each identifier is reported once per scan; insert returns false for one
    // already reported.
    if (!scan.options.allowDuplicates && !scan.reported.insert(device.identifier).second) return;
    // The central's existing peripheral for this identifier is reused, so repeated reports refer
    // to one object.
    auto peripheral = peripheralFor(*central, device.identifier, device.identifier.canonicalString());
    AdvertisementData adv;
    adv.localName = device.name;
    adv.serviceUUIDs = device.uuids;
    deliver(central, [central, peripheral, adv, rssi = device.rssi.value_or(0)] {
        // Checked on the central's queue because the scan may have been stopped after this report
        // was queued.
        if (!central->isScanning()) return;
        if (adv.localName) peripheral->setName(adv.localName);
        if (auto d = central->delegate()) d->centralManagerDidDiscoverPeripheral(*central, peripheral, adv, rssi);
    });
}

// --- Links

const BluezRadio::DeviceInfo* BluezRadio::deviceWith(const Uuid& identifier) const {
    for (const auto& [path, device] : devices_)
        if (device.identifier == identifier) return &device;
    return nullptr;
}

BluezRadio::Link* BluezRadio::linkOf(const std::shared_ptr<Peripheral>& peripheral) {
    auto it = links_.find(peripheral->identifier());
    // A link belongs to one peripheral object; another object with the same identifier gets null,
    // so its GATT calls and cancels are ignored.
    if (it == links_.end() || it->second.peripheral != peripheral) return nullptr;
    return &it->second;
}

void BluezRadio::connect(const std::shared_ptr<CentralManager>& central,
                         const std::shared_ptr<Peripheral>& peripheral) {
    post([this, central, peripheral] {
        auto fail = [&](int code) {
            deliver(central, [central, peripheral, code] {
                setPeripheralState(*peripheral, PeripheralState::disconnected);
                if (auto d = central->delegate())
                    d->centralManagerDidFailToConnectPeripheral(*central, peripheral, disconnectError(code));
            });
        };
        // A connect while not powered on fails at once with a delegate report, unlike scans, which
        // are silently dropped.
        if (state_ != ManagerState::poweredOn) return fail(kDisconnectConnectionFailed);
        auto existing = links_.find(peripheral->identifier());
        if (existing != links_.end()) {
            // Asking again for the same peripheral while its link exists does nothing; another
            // peripheral object with the same identifier fails.
            if (existing->second.peripheral == peripheral) return;
            return fail(kDisconnectConnectionFailed);
        }
        Link& link = links_[peripheral->identifier()];
        link.central = central;
        link.peripheral = peripheral;
        // A listed device is connected right away; otherwise discovery is started to find it and
        // propertiesChanged connects it once heard.
        if (deviceWith(peripheral->identifier()))
            startConnecting(peripheral->identifier());
        else
            lookFor(peripheral->identifier());
    });
}

// A device BlueZ does not list (a bluetoothd started afresh lists only the devices it has heard
// since) is looked for by a discovery, and connected once BlueZ hears it; the connection fails
// if it is not heard within the time a connection may take.
void BluezRadio::lookFor(const Uuid& identifier) {
    auto it = links_.find(identifier);
    if (it == links_.end()) return;
    log::info("ble") << "BlueZ does not list " << it->second.peripheral->description() << ": looking for it";
    // Each attempt gets a new number so a timer or reply from an earlier attempt can recognise it
    // is outdated and do nothing.
    const std::uint64_t attempt = it->second.attempt = ++attempts_;
    std::weak_ptr<BluezRadio> weak = weak_from_this();
    it->second.search = Timer::scheduled(queue_->loop(), kConnectTimeout, false, [weak, identifier, attempt](Timer&) {
        auto self = weak.lock();
        if (!self) return;
        auto link = self->links_.find(identifier);
        // The timer acts only if the link still exists and no later attempt (such as
        // startConnecting) replaced this one.
        if (link == self->links_.end() || link->second.attempt != attempt) return;
        log::warning("ble") << "connecting " << link->second.peripheral->description()
                            << " failed: BlueZ did not hear it within "
                            << std::chrono::duration_cast<std::chrono::seconds>(kConnectTimeout).count() << " s";
        self->failConnecting(link, disconnectError(kDisconnectConnectionTimeout));
    });
    // The link's search now counts, so discovery starts or drops its UUID filter.
    updateDiscovery();
}

void BluezRadio::stopLooking(Link& link) {
    if (!link.search) return;
    // Invalidated as well as dropped so its callback does not fire after the search ends.
    link.search->invalidate();
    link.search.reset();
    updateDiscovery();
}

void BluezRadio::startConnecting(const Uuid& identifier) {
    auto it = links_.find(identifier);
    const DeviceInfo* device = deviceWith(identifier);
    if (it == links_.end() || !device) return;
    // Marking the link as connecting keeps propertiesChanged from starting a second Connect for
    // it.
    it->second.connecting = true;
    // Found: the discovery that looked for it ends before the link is asked for.
    stopLooking(it->second);
    // The new attempt number also outdates the lookFor timer of the same link.
    const std::uint64_t attempt = it->second.attempt = ++attempts_;
    auto message = bus_->methodCall(kBluez, device->path, kDevice, "Connect");
    std::weak_ptr<BluezRadio> weak = weak_from_this();
    auto queue = queue_;
    auto peripheral = it->second.peripheral;
    call(message, kConnectTimeout,
         [weak, queue, identifier, peripheral, attempt](sdbus::MethodReply&,
                                                        const std::optional<dbus::CallError>& error) {
             queue->async([weak, identifier, peripheral, attempt, error] {
                 auto self = weak.lock();
                 if (!self) return;
                 auto link = self->links_.find(identifier);
                 // Cancelled or failed already (its device removed), or another attempt since: the
                 // reply of an attempt ends that attempt only.
                 if (link == self->links_.end() || link->second.attempt != attempt || link->second.up) return;
                 auto central = link->second.central.lock();
                 if (error) {
                     log::warning("ble") << "connecting " << peripheral->description() << " failed: " << error->text();
                     return self->failConnecting(link, connectError(*error));
                 }
                 link->second.up = true;
                 link->second.connecting = false;
                 // If the central is gone the link stays up but nobody is told; detach later ends
                 // such links.
                 if (!central) return;
                 self->deliver(central, [central, peripheral] {
                     setPeripheralState(*peripheral, PeripheralState::connected);
                     if (auto d = central->delegate()) d->centralManagerDidConnectPeripheral(*central, peripheral);
                 });
             });
         });
}

void BluezRadio::failConnecting(std::map<Uuid, Link>::iterator link, Error error) {
    auto central = link->second.central.lock();
    auto peripheral = link->second.peripheral;
    // The link is moved out and erased before stopLooking so updateDiscovery no longer counts its
    // search.
    Link ended = std::move(link->second);
    links_.erase(link);
    stopLooking(ended);
    if (!central) return;
    deliver(central, [central, peripheral, error] {
        setPeripheralState(*peripheral, PeripheralState::disconnected);
        if (auto d = central->delegate()) d->centralManagerDidFailToConnectPeripheral(*central, peripheral, error);
    });
}

void BluezRadio::endLink(const Uuid& identifier, std::optional<Error> error, bool callback) {
    auto it = links_.find(identifier);
    if (it == links_.end()) return;
    Link link = std::move(it->second);
    links_.erase(it);
    stopLooking(link);
    auto central = link.central.lock();
    if (!central) return;
    // Only a link that was up may be reported as disconnected; an ending attempt is silent toward
    // the delegate.
    callback = callback && link.up;
    deliver(central, [central, peripheral = link.peripheral, error, callback] {
        setPeripheralState(*peripheral, PeripheralState::disconnected);
        // Discovered services are cleared so a reconnect has to discover them again.
        clearServices(*peripheral);
        if (!callback) return;
        if (auto d = central->delegate()) d->centralManagerDidDisconnectPeripheral(*central, peripheral, error);
    });
}

void BluezRadio::cancel(const std::shared_ptr<CentralManager>& central, const std::shared_ptr<Peripheral>& peripheral) {
    post([this, peripheral] {
        // A connection still waiting for BlueZ is dropped too, whichever central queued it.
        std::erase_if(waitingConnects_, [&](const auto& waiting) { return waiting.second == peripheral; });
        Link* link = linkOf(peripheral);
        if (!link) return;
        const Uuid id = peripheral->identifier();
        // Read before endLink, which erases the link the pointer refers to.
        const bool up = link->up;
        if (const DeviceInfo* device = deviceWith(id)) {
            auto message = bus_->methodCall(kBluez, device->path, kDevice, "Disconnect");
            call(message, kCallTimeout, [](sdbus::MethodReply&, const std::optional<dbus::CallError>& error) {
                if (error) log::warning("ble") << "Disconnect refused by BlueZ: " << error->text();
            });
        }
        // The central cancelled: its link ends now, without an error (an attempt, without a report).
        endLink(id, std::nullopt, up);
    });
}

// Runs synchronously on the backend queue so the tree is read consistently; the caller blocks
// until it is done.
std::vector<std::shared_ptr<Peripheral>> BluezRadio::retrieve(const std::shared_ptr<CentralManager>& central,
                                                              const std::vector<Uuid>& identifiers) {
    std::vector<std::shared_ptr<Peripheral>> found;
    queue_->sync([&] {
        for (const auto& id : identifiers) {
            // The central's known peripheral is preferred; a new one is made only for a device
            // BlueZ lists, and unknown identifiers are left out of the result.
            auto known = knownPeripheral(*central, id);
            if (!known) {
                if (const DeviceInfo* device = deviceWith(id)) {
                    known = peripheralFor(*central, id, id.canonicalString());
                    known->setName(device->name);
                }
            }
            if (known) found.push_back(known);
        }
    });
    return found;
}

// Only up links count; connecting or searching ones are not connected yet.
std::vector<std::shared_ptr<Peripheral>> BluezRadio::connectedPeripherals(const CentralManager* central) {
    std::vector<std::shared_ptr<Peripheral>> found;
    queue_->sync([&] {
        for (const auto& [id, link] : links_)
            if (link.up && link.central.lock().get() == central) found.push_back(link.peripheral);
    });
    return found;
}

// --- GATT

void BluezRadio::resolved(const std::string& devicePath) {
    auto device = devices_.find(devicePath);
    if (device == devices_.end()) return;
    auto link = links_.find(device->second.identifier);
    if (link == links_.end()) return;
    // The waiting tasks are moved out before they run, so nothing they append to whenResolved is
    // run or lost in this pass.
    auto waiting = std::move(link->second.whenResolved);
    link->second.whenResolved.clear();
    for (auto& task : waiting) task();
}

// An empty path means the device has no such service; characteristic lookups then find nothing.
std::string BluezRadio::servicePath(const std::string& devicePath, const Uuid& uuid) const {
    for (const auto& [path, service] : services_)
        if (service.device == devicePath && service.uuid == uuid) return path;
    return {};
}

// Maps a central's characteristic back to its BlueZ object through the device, then the service
// UUID, then the characteristic UUID; any missing step gives an empty path.
std::string BluezRadio::characteristicPath(const std::shared_ptr<Peripheral>& peripheral,
                                           const std::shared_ptr<Characteristic>& characteristic) const {
    const DeviceInfo* device = deviceWith(peripheral->identifier());
    auto service = characteristic->service();
    if (!device || !service) return {};
    const std::string servicePath = this->servicePath(device->path, service->UUID());
    for (const auto& [path, c] : characteristics_)
        if (c.service == servicePath && c.uuid == characteristic->UUID()) return path;
    return {};
}

void BluezRadio::discoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                  std::optional<std::vector<Uuid>> filter) {
    post([this, peripheral, filter = std::move(filter)] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        // The answer may run later from resolved(), so it checks the link and device again at that
        // time.
        auto answer = [this, peripheral, filter] {
            Link* link = linkOf(peripheral);
            const DeviceInfo* device = deviceWith(peripheral->identifier());
            if (!link || !link->up || !device) return;
            auto central = link->central.lock();
            if (!central) return;
            std::vector<Uuid> found;
            for (const auto& [path, service] : services_)
                if (service.device == device->path && matches(filter, service.uuid)) found.push_back(service.uuid);
            deliver(central, [peripheral, found] {
                // The peripheral may have disconnected while the answer was on its way; its
                // services are then not added.
                if (peripheral->state() != PeripheralState::connected) return;
                for (const auto& uuid : found) addService(*peripheral, uuid);
                if (auto d = peripheral->delegate()) d->peripheralDidDiscoverServices(peripheral, std::nullopt);
            });
        };
        const DeviceInfo* device = deviceWith(peripheral->identifier());
        // BlueZ lists a device's GATT objects once ServicesResolved is true; until then the answer
        // waits on the link.
        if (device && device->resolved)
            answer();
        else
            link->whenResolved.push_back(answer);
    });
}

void BluezRadio::discoverCharacteristics(const std::shared_ptr<Peripheral>& peripheral,
                                         const std::shared_ptr<Service>& service,
                                         std::optional<std::vector<Uuid>> filter) {
    post([this, peripheral, service, filter = std::move(filter)] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto answer = [this, peripheral, service, filter] {
            Link* link = linkOf(peripheral);
            const DeviceInfo* device = deviceWith(peripheral->identifier());
            if (!link || !link->up || !device) return;
            auto central = link->central.lock();
            if (!central) return;
            const std::string servicePath = this->servicePath(device->path, service->UUID());
            std::vector<std::pair<Uuid, std::uint8_t>> found;
            // The largest MTU among the matching characteristics is used; with no MTU reported it
            // stays 0.
            int mtu = 0;
            for (const auto& [path, c] : characteristics_) {
                if (c.service != servicePath || !matches(filter, c.uuid)) continue;
                found.emplace_back(c.uuid, c.properties);
                mtu = std::max(mtu, c.mtu);
            }
            deliver(central, [peripheral, service, found, mtu] {
                if (peripheral->state() != PeripheralState::connected) return;
                // Three bytes of every ATT packet are the header, so an MTU of 185 allows writes
                // of 182 bytes; an MTU of 3 or less changes nothing.
                if (mtu > 3) setMaximumWriteLength(*peripheral, static_cast<std::size_t>(mtu - 3));
                for (const auto& [uuid, properties] : found) addCharacteristic(service, uuid, properties);
                if (auto d = peripheral->delegate())
                    d->peripheralDidDiscoverCharacteristicsForService(peripheral, service, std::nullopt);
            });
        };
        const DeviceInfo* device = deviceWith(peripheral->identifier());
        if (device && device->resolved)
            answer();
        else
            link->whenResolved.push_back(answer);
    });
}

void BluezRadio::read(const std::shared_ptr<Peripheral>& peripheral,
                      const std::shared_ptr<Characteristic>& characteristic) {
    post([this, peripheral, characteristic] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        // Pending calls hold the central weakly: a call that is never answered keeps nothing alive.
        auto answer = [this, weakCentral = std::weak_ptr<CentralManager>(central), peripheral, characteristic](
                          Bytes value, std::optional<Error> error) {
            auto central = weakCentral.lock();
            if (!central) return;
            deliver(central, [peripheral, characteristic, value, error] {
                if (!error) setValue(*characteristic, value);
                if (auto d = peripheral->delegate())
                    d->peripheralDidUpdateValueForCharacteristic(peripheral, characteristic, error);
            });
        };
        const std::string path = characteristicPath(peripheral, characteristic);
        // A characteristic without the read property, or one BlueZ does not list, is answered with
        // read-not-permitted without asking BlueZ.
        if (!(characteristic->properties() & kPropertyRead) || path.empty())
            return answer({}, attributeError(kAttributeReadNotPermitted));
        auto message = bus_->methodCall(kBluez, path, kCharacteristic, "ReadValue");
        // ReadValue takes an options dictionary; an empty one asks for the whole value.
        message << Properties{};
        std::weak_ptr<BluezRadio> weak = weak_from_this();
        auto queue = queue_;
        call(message, kCallTimeout,
             [weak, queue, answer](sdbus::MethodReply& reply, const std::optional<dbus::CallError>& error) {
                 std::vector<std::uint8_t> value;
                 // The value is decoded only on success; an error answers with empty bytes.
                 if (!error) reply >> value;
                 queue->async([weak, answer, value, error] {
                     auto self = weak.lock();
                     if (!self) return;
                     if (error)
                         answer({}, gattError(*error, kAttributeReadNotPermitted));
                     else
                         answer(Bytes(value.begin(), value.end()), std::nullopt);
                 });
             });
    });
}

void BluezRadio::write(const std::shared_ptr<Peripheral>& peripheral,
                       const std::shared_ptr<Characteristic>& characteristic, Bytes data, WriteType type) {
    post([this, peripheral, characteristic, data = std::move(data), type] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        const bool withResponse = type == WriteType::withResponse;
        auto confirm = [this, weakCentral = std::weak_ptr<CentralManager>(central), peripheral,
                        characteristic](std::optional<Error> error) {
            auto central = weakCentral.lock();
            if (!central) return;
            deliver(central, [peripheral, characteristic, error] {
                if (auto d = peripheral->delegate())
                    d->peripheralDidWriteValueForCharacteristic(peripheral, characteristic, error);
            });
        };
        const std::string path = characteristicPath(peripheral, characteristic);
        if (!(characteristic->properties() & (withResponse ? kPropertyWrite : kPropertyWriteWithoutResponse)) ||
            path.empty()) {
            // A refused write without response reports nothing, since the delegate hears only of
            // writes with response.
            if (withResponse) confirm(attributeError(kAttributeWriteNotPermitted));
            return;
        }
        auto use = bus_->use();
        if (!use) return;  // the bus is closing
        auto message = bus_->methodCall(kBluez, path, kCharacteristic, "WriteValue");
        Properties options;
        // "request" asks BlueZ for an acknowledged write, "command" for one without response.
        options["type"] = sdbus::Variant(std::string(withResponse ? "request" : "command"));
        message << std::vector<std::uint8_t>(data.begin(), data.end()) << options;
        std::weak_ptr<BluezRadio> weak = weak_from_this();
        auto queue = queue_;
        call(message, kCallTimeout,
             [weak, queue, confirm, withResponse](sdbus::MethodReply&, const std::optional<dbus::CallError>& error) {
                 // For writes without response BlueZ's reply is never passed to the delegate; a
                 // refusal is only logged.
                 if (!withResponse) {
                     if (error) log::warning("ble") << "a write without response was refused: " << error->text();
                     return;
                 }
                 queue->async([weak, confirm, error] {
                     if (!weak.lock()) return;
                     confirm(error ? std::optional<Error>(gattError(*error, kAttributeWriteNotPermitted))
                                   : std::nullopt);
                 });
             });
    });
}

void BluezRadio::setNotify(const std::shared_ptr<Peripheral>& peripheral,
                           const std::shared_ptr<Characteristic>& characteristic, bool enabled) {
    post([this, peripheral, characteristic, enabled] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        auto answer = [this, weakCentral = std::weak_ptr<CentralManager>(central), peripheral, characteristic,
                       enabled](std::optional<Error> error) {
            auto central = weakCentral.lock();
            if (!central) return;
            deliver(central, [peripheral, characteristic, enabled, error] {
                if (!error) setNotifying(*characteristic, enabled);
                if (auto d = peripheral->delegate())
                    d->peripheralDidUpdateNotificationStateForCharacteristic(peripheral, characteristic, error);
            });
        };
        const std::string path = characteristicPath(peripheral, characteristic);
        // Characteristics that can neither notify nor indicate, or that BlueZ does not list, are
        // refused with request-not-supported.
        if (!(characteristic->properties() & (kPropertyNotify | kPropertyIndicate)) || path.empty())
            return answer(attributeError(kAttributeRequestNotSupported));
        // Values that arrive while the switch is on its way are the device's answers already.
        if (enabled) link->notifying.insert(path);
        auto message = bus_->methodCall(kBluez, path, kCharacteristic, enabled ? "StartNotify" : "StopNotify");
        std::weak_ptr<BluezRadio> weak = weak_from_this();
        auto queue = queue_;
        call(message, kCallTimeout,
             [weak, queue, answer, peripheral, path, enabled](sdbus::MethodReply&,
                                                              const std::optional<dbus::CallError>& error) {
                 queue->async([weak, answer, peripheral, path, enabled, error] {
                     auto self = weak.lock();
                     if (!self) return;
                     Link* link = self->linkOf(peripheral);
                     if (!link) return;
                     // Switching off keeps notifications flowing until BlueZ confirms; a failed
                     // switch-on removes the path added before the call, so values stop again.
                     if (!enabled && !error) link->notifying.erase(path);
                     if (enabled && error) link->notifying.erase(path);
                     answer(error ? std::optional<Error>(gattError(*error, kAttributeRequestNotSupported))
                                  : std::nullopt);
                 });
             });
    });
}

}  // namespace platform::ble
