// The stand-in bluetoothd: BlueZ's objects on the test bus, bridged to a central on the
// stand-in's own simulated radio. Bus handlers only record the caller and hand the call to
// the stand-in's queue, where the objects are made, changed and removed and the replies go out.
#include "sim/readers/bluez/StandInBluez.h"

#include <cstdio>
#include <deque>

#include "platform/core/Activity.h"
#include "platform/core/Queue.h"

namespace sim::bluez {

namespace ble = platform::ble;
using Properties = std::map<std::string, sdbus::Variant>;
using Value = std::vector<std::uint8_t>;

namespace {

// These are the interface names BlueZ clients look for. The adapter interface goes on the adapter
// object, and the other three go on each device, service and characteristic object.
constexpr const char* kAdapter = "org.bluez.Adapter1";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kService = "org.bluez.GattService1";
constexpr const char* kCharacteristic = "org.bluez.GattCharacteristic1";
// A client answers a ping as soon as it has handled what came before it; the bus's own default.
constexpr std::chrono::milliseconds kPingTimeout{25'000};

// UUIDs are exported in lower case. The cast through unsigned char keeps tolower defined for bytes
// above 127.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Turns the central's property bits into BlueZ Flags strings in a fixed order. A characteristic
// with the read and notify bits gets {"read", "notify"}, and bits not tested here add nothing.
std::vector<std::string> flagsOf(std::uint8_t properties) {
    std::vector<std::string> flags;
    if (properties & ble::kPropertyBroadcast) flags.push_back("broadcast");
    if (properties & ble::kPropertyRead) flags.push_back("read");
    if (properties & ble::kPropertyWriteWithoutResponse) flags.push_back("write-without-response");
    if (properties & ble::kPropertyWrite) flags.push_back("write");
    if (properties & ble::kPropertyNotify) flags.push_back("notify");
    if (properties & ble::kPropertyIndicate) flags.push_back("indicate");
    return flags;
}

// A central's attribute error as BlueZ names it.
sdbus::Error bluezError(const ble::Error& error) {
    // Read and write refusals map to NotPermitted and an unsupported request maps to NotSupported.
    // Every other code becomes Failed. The central's description is passed through as the message.
    if (error.code == ble::kAttributeReadNotPermitted || error.code == ble::kAttributeWriteNotPermitted)
        return sdbus::Error("org.bluez.Error.NotPermitted", error.description);
    if (error.code == ble::kAttributeRequestNotSupported)
        return sdbus::Error("org.bluez.Error.NotSupported", error.description);
    return sdbus::Error("org.bluez.Error.Failed", error.description);
}

// Signals and replies of a stand-in whose bus is going are lost.
void quietly(const std::function<void()>& emit) {
    // Only sdbus errors are swallowed; any other exception still propagates to the caller.
    try {
        emit();
    } catch (const sdbus::Error&) {
    }
}

// This is the answer a GATT call or Disconnect gets when its object is gone or the link went down.
sdbus::Error notConnected() { return sdbus::Error("org.bluez.Error.NotConnected", "Not Connected"); }

}  // namespace

// One device heard by discovery, keyed in devices_ by its object path. connect holds the pending
// Connect reply until it is answered and reset. disconnects holds Disconnect replies that wait for
// the link to drop. gattPaths lists the exported service and characteristic paths in creation
// order.
struct StandInBluez::Device {
    std::string path;
    std::string address;
    std::shared_ptr<ble::Peripheral> peripheral;
    std::optional<std::string> name;
    std::int16_t rssi = 0;
    std::vector<std::string> uuids;
    bool connected = false;
    bool resolved = false;
    Reply<> connect;
    std::vector<Reply<>> disconnects;
    int discovering = 0;  // services whose characteristics are still being discovered
    std::vector<std::string> gattPaths;
    std::unique_ptr<sdbus::IObject> object;
};

// One exported service or characteristic. For a characteristic, reads, writes and switches hold
// the pending ReadValue, WriteValue request and StartNotify/StopNotify replies in arrival order,
// and each result from the peripheral answers the front entry of its queue.
struct StandInBluez::Gatt {
    std::string device;
    std::string servicePath;
    // A placeholder until exportGatt sets the real UUID. The default record that property getters
    // fall back to also carries it.
    ble::Uuid uuid = ble::Uuid::UUIDWithString("0000");
    std::shared_ptr<ble::Characteristic> characteristic;  // none for a service
    Value value;
    bool notifying = false;
    std::deque<Reply<Value>> reads;
    std::deque<Reply<>> writes;
    std::deque<Reply<>> switches;
    std::unique_ptr<sdbus::IObject> object;
};

// --- Start and stop

std::shared_ptr<StandInBluez> StandInBluez::start(const std::string& address, std::string& error,
                                                  const std::string& adapter, bool queue) {
    std::shared_ptr<StandInBluez> standIn(new StandInBluez());
    try {
        standIn->open(address, adapter, queue);
    } catch (const sdbus::Error& e) {
        error = e.getName() + ": " + e.getMessage();
        return nullptr;
    }
    return standIn;
}

void StandInBluez::open(const std::string& address, const std::string& adapter, bool queue) {
    // The adapter name gives the adapter's path, e.g. "hci0" becomes /org/bluez/hci0. Device paths
    // hang below it.
    adapterPath_ = "/org/bluez/" + adapter;
    // Queued bus work, teardown and the central's callbacks all run on this serial queue, so the
    // device and GATT maps change there. mutex_ guards the fields that getters on bus threads also
    // read.
    queue_ = std::make_shared<platform::SerialQueue>("bluez.standin");
    radio_ = ble::SimulatedRadio::create();
    std::string error;
    bus_ = platform::dbus::Bus::open({platform::dbus::BusKind::system, address}, error);
    // A bus that cannot be opened is reported through the same sdbus::Error path that start()
    // catches.
    if (!bus_) throw sdbus::Error("org.freedesktop.DBus.Error.NoServer", error);
    root_ = sdbus::createObject(bus_->connection(), "/");
    // The root object carries the ObjectManager, so InterfacesAdded and InterfacesRemoved for the
    // adapter, devices and GATT objects reach clients through it.
    root_->addObjectManager();
    root_->finishRegistration();
    exportAdapter();
    if (queue) {
        // In line behind the bluetoothd that has the name (RequestName without DO_NOT_QUEUE).
        auto driver = sdbus::createProxy(bus_->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        // With flags 0 the request neither replaces the current owner nor refuses to wait: the bus
        // queues this connection, and it gets org.bluez when the owner drops it. The stored answer
        // code is not examined.
        std::uint32_t answer = 0;
        driver->callMethod("RequestName")
            .onInterface("org.freedesktop.DBus")
            .withArguments(std::string("org.bluez"), std::uint32_t(0))
            .storeResultsTo(answer);
    } else {
        // Without queueing, the name is requested directly on the connection.
        bus_->connection().requestName("org.bluez");
    }
    queue_->sync([this] { central_ = ble::CentralManager::initWithRadio(radio_, weak_from_this(), queue_); });
    // The central hears the radio's state before the first client calls.
    radio_->sync();
    // Waits until the state callback that the radio's sync queued has run, so powered_ is set
    // before start() returns.
    queue_->sync([] {});
}

StandInBluez::~StandInBluez() { shutdown(); }

void StandInBluez::shutdown() {
    // The exchange lets teardown run once, whether it is reached from stop's caller or the
    // destructor.
    if (closed_.exchange(true)) return;
    // Nothing more comes in; what came is dropped on the queue while the connection lives.
    bus_->close();
    // Teardown happens on the queue so no queued task or callback sees objects half gone. The maps
    // are swapped out under the lock, which lets bus-thread getters find them empty, and the
    // objects are destroyed outside it.
    queue_->sync([this] {
        central_.reset();
        std::map<std::string, std::unique_ptr<Gatt>> gatt;
        std::map<std::string, std::unique_ptr<Device>> devices;
        {
            std::lock_guard lock(mutex_);
            gatt.swap(gatt_);
            devices.swap(devices_);
        }
        // Held Connect replies are dropped unanswered along with everything else.
        held_.clear();
        gatt.clear();
        devices.clear();
        // The adapter and root objects go last, after every object exported below them.
        adapter_.reset();
        root_.reset();
    });
    // The radio and then the queue are drained, so nothing queued during teardown runs after
    // shutdown returns.
    radio_->sync();
    queue_->sync([] {});
}

void StandInBluez::stop() {
    queue_->sync([this] { bus_->connection().releaseName("org.bluez"); });
}

// Builds an address from the last twelve characters of the canonical UUID string, split into pairs
// joined by colons. A string ending in 0123456789AB gives 01:23:45:67:89:AB.
std::string StandInBluez::addressOf(const ble::Uuid& identifier) {
    const std::string text = identifier.canonicalString();
    const std::string digits = text.substr(text.size() - 12);
    std::string address;
    for (std::size_t i = 0; i < 12; i += 2) {
        if (!address.empty()) address += ':';
        address += digits.substr(i, 2);
    }
    return address;
}

void StandInBluez::sync() {
    // Returns once every task queued before it has run, so a caller can wait for earlier bus calls
    // to be handled.
    queue_->sync([] {});
}

std::vector<std::string> StandInBluez::calls() const {
    std::lock_guard lock(mutex_);
    // Returns a copy of the recorded method names, in the order they reached the bus handlers.
    return calls_;
}

bool StandInBluez::discovering() const {
    std::lock_guard lock(mutex_);
    return discovering_;
}

std::string StandInBluez::discoveryTransport() const {
    std::lock_guard lock(mutex_);
    return transport_;
}

// Bus handlers call this before queueing their work, so the list reflects when calls arrived, not
// when they completed.
void StandInBluez::record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void StandInBluez::onQueue(std::function<void(StandInBluez&)> task) {
    // The task (and the pending reply it may hold) ends when it has run, not later with the
    // queue's batch: a stand-in that is going away drops it while its connection still lives.
    queue_->async([weak = weak_from_this(), task = std::move(task)]() mutable {
        // Moving the task into a local means even the early return below destroys it, along with
        // any reply it holds.
        auto run = std::move(task);
        auto self = weak.lock();
        if (!self || self->closed_.load()) return;
        try {
            run(*self);
        } catch (const sdbus::Error&) {
            // The bus went away: a reply or signal is lost, as bluetoothd's would be.
        }
    });
}

// Every signal is followed by a ping to each client: once it is answered, the client has
// handled what came before it.
void StandInBluez::pingClients() {
    // The set of client names is copied under the lock, so the pings go out without holding it.
    std::set<std::string> clients;
    {
        std::lock_guard lock(mutex_);
        clients = clients_;
    }
    // The bus holds activity until each answer has come, and lets go of the call's handle on its
    // own thread.
    for (const auto& name : clients) {
        try {
            auto ping = bus_->methodCall(name, "/", "org.freedesktop.DBus.Peer", "Ping");
            // The answer and any error are ignored. The ping only marks a point the client has
            // passed.
            bus_->callAsync(ping, kPingTimeout,
                            [](sdbus::MethodReply&, const std::optional<platform::dbus::CallError>&) {});
        } catch (const sdbus::Error&) {
            // A client that left the bus: nothing to wait for.
        }
    }
}

// Emits PropertiesChanged for the named properties, then pings every client. When emitting fails
// because the bus is going, no ping follows.
void StandInBluez::changed(sdbus::IObject& object, const std::string& interface,
                           const std::vector<std::string>& names) {
    try {
        object.emitPropertiesChangedSignal(interface, names);
    } catch (const sdbus::Error&) {
        return;  // the bus is going
    }
    pingClients();
}

// --- The adapter

void StandInBluez::exportAdapter() {
    // Exports the adapter with its discovery methods, its filter, device removal and its
    // properties. The Powered setter on this object drives the radio.
    adapter_ = sdbus::createObject(bus_->connection(), adapterPath_);
    auto* object = adapter_.get();
    // Adds each caller's unique bus name to clients_, the set pingClients() sends to. Every method
    // handler calls it first.
    auto caller = [this, object] {
        std::lock_guard lock(mutex_);
        clients_.insert(object->getCurrentlyProcessedMessage()->getSender());
    };
    object->registerMethod("StartDiscovery").onInterface(kAdapter).implementedAs([this, caller](sdbus::Result<>&& r) {
        caller();
        record("StartDiscovery");
        // The result is moved into a shared_ptr so the queued task can answer the call later,
        // after the handler on the bus thread has returned.
        auto reply = std::make_shared<sdbus::Result<>>(std::move(r));
        onQueue([reply](StandInBluez& self) {
            // A powered-off adapter answers NotReady and nothing else changes. Otherwise the scan
            // is started with no service filter, so every advertising peripheral is heard.
            if (!self.powered_)
                return reply->returnError(sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready"));
            self.central_->scanForPeripheralsWithServices(std::nullopt);
            {
                std::lock_guard lock(self.mutex_);
                self.discovering_ = true;
            }
            // The reply goes out before the Discovering change signal.
            reply->returnResults();
            self.changed(*self.adapter_, kAdapter, {"Discovering"});
        });
    });
    object->registerMethod("StopDiscovery").onInterface(kAdapter).implementedAs([this, caller](sdbus::Result<>&& r) {
        caller();
        record("StopDiscovery");
        auto reply = std::make_shared<sdbus::Result<>>(std::move(r));
        onQueue([reply](StandInBluez& self) {
            // StopDiscovery is answered with success even when no discovery was running.
            self.central_->stopScan();
            {
                std::lock_guard lock(self.mutex_);
                self.discovering_ = false;
            }
            reply->returnResults();
            self.changed(*self.adapter_, kAdapter, {"Discovering"});
            // Discovery over, the devices it heard are heard no more: their RSSI is invalidated.
            for (auto& [path, device] : self.devices_) self.rssiInvalidated(*device);
        });
    });
    object->registerMethod("SetDiscoveryFilter")
        .onInterface(kAdapter)
        .implementedAs([this, caller](const Properties& filter) {
            caller();
            record("SetDiscoveryFilter");
            std::lock_guard lock(mutex_);
            auto it = filter.find("Transport");
            // Runs and answers on the bus thread. Only Transport is kept, and a filter without it
            // resets the stored transport to empty.
            transport_ = it == filter.end() ? "" : it->second.get<std::string>();
        });
    object->registerMethod("RemoveDevice")
        .onInterface(kAdapter)
        .implementedAs([this, caller](const sdbus::ObjectPath&) {
            caller();
            // RemoveDevice is only recorded: no device is removed and the call succeeds.
            record("RemoveDevice");
        });
    object->registerProperty("Address").onInterface(kAdapter).withGetter(
        [] { return std::string("00:1A:7D:DA:71:13"); });
    object->registerProperty("Name").onInterface(kAdapter).withGetter([] { return std::string("mpos-test"); });
    // Setting Powered changes only the radio. powered_ follows when centralManagerDidUpdateState
    // reports the new state, so a read just after the set can still show the old value.
    object->registerProperty("Powered")
        .onInterface(kAdapter)
        .withGetter([this] {
            std::lock_guard lock(mutex_);
            return powered_;
        })
        .withSetter([this](const bool& powered) { setPowered(powered); });
    object->registerProperty("Discovering").onInterface(kAdapter).withGetter([this] {
        std::lock_guard lock(mutex_);
        return discovering_;
    });
    object->finishRegistration();
}

// Emits PropertiesChanged with an empty changed map and RSSI listed as invalidated, which says the
// value is gone rather than giving a new one. A ping follows unless the emit fails.
void StandInBluez::rssiInvalidated(Device& device) {
    try {
        auto signal = device.object->createSignal("org.freedesktop.DBus.Properties", "PropertiesChanged");
        signal << std::string(kDevice) << Properties{} << std::vector<std::string>{"RSSI"};
        device.object->emitSignal(signal);
    } catch (const sdbus::Error&) {
        return;  // the bus is going
    }
    pingClients();
}

// Linear search by peripheral identifier, used from queue tasks. It returns nullptr when no device
// has that identifier.
StandInBluez::Device* StandInBluez::deviceWith(const ble::Uuid& identifier) {
    for (auto& [path, d] : devices_)
        if (d->peripheral->identifier() == identifier) return d.get();
    return nullptr;
}

// Sends InterfacesAdded, InterfacesRemoved and PropertiesChanged signals whose only argument is a
// string, not the signature those signals normally carry. They go from the root, each device and
// the adapter, and a ping then marks when clients have handled them.
void StandInBluez::sendMalformed() {
    queue_->sync([this] {
        if (closed_.load()) return;
        auto send = [](sdbus::IObject& object, const char* interface, const char* member) {
            auto signal = object.createSignal(interface, member);
            signal << std::string("another shape");
            quietly([&] { object.emitSignal(signal); });
        };
        send(*root_, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded");
        send(*root_, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved");
        for (auto& [path, d] : devices_) send(*d->object, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        send(*adapter_, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        pingClients();
    });
}

void StandInBluez::heard(const ble::Uuid& identifier, int rssi) {
    // Sets a known device's RSSI outside discovery and signals it. An identifier with no device is
    // ignored.
    onQueue([identifier, rssi](StandInBluez& self) {
        Device* d = self.deviceWith(identifier);
        if (!d) return;
        {
            std::lock_guard lock(self.mutex_);
            d->rssi = static_cast<std::int16_t>(rssi);
        }
        self.changed(*d->object, kDevice, {"RSSI"});
    });
}

void StandInBluez::holdConnects() {
    // From now on Connect calls wait in held_, in arrival order, until releaseConnect answers
    // them. Nothing here turns holding off again.
    queue_->sync([this] { holdConnects_ = true; });
}

void StandInBluez::releaseConnect(const std::string& errorName) {
    // Answers the oldest held Connect: with errorName if one is given, UnknownObject if the device
    // has gone, or InProgress if another attempt is pending; otherwise the connection goes ahead.
    // With nothing held this does nothing.
    queue_->sync([this, errorName] {
        if (closed_.load() || held_.empty()) return;
        const std::string path = held_.front().first;
        const Reply<> reply = held_.front().second;
        held_.erase(held_.begin());
        auto it = devices_.find(path);
        if (!errorName.empty()) return quietly([&] { reply->returnError(sdbus::Error(errorName, "Device removed")); });
        if (it == devices_.end())
            return quietly([&] { reply->returnError(sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", path)); });
        // Two held Connects for one device: the first release goes ahead, and the second finds
        // that attempt pending and gets InProgress.
        if (it->second->connect)
            return quietly([&] { reply->returnError(sdbus::Error("org.bluez.Error.InProgress", "In Progress")); });
        goAhead(*it->second, reply);
    });
}

std::size_t StandInBluez::heldConnects() {
    std::size_t held = 0;
    queue_->sync([this, &held] { held = held_.size(); });
    return held;
}

// Keeps the reply as the device's pending connect. exportGatt answers it on success, and the
// failure and link-down paths answer it with an error.
void StandInBluez::goAhead(Device& device, const Reply<>& reply) {
    device.connect = reply;
    central_->connectPeripheral(device.peripheral);
}

void StandInBluez::forget(const ble::Uuid& identifier) {
    // Removes a device as if it went out of range. A link or pending attempt is brought down
    // first, so its pending calls fail before the object goes.
    queue_->sync([this, identifier] {
        if (closed_.load()) return;
        Device* d = deviceWith(identifier);
        if (!d) return;
        if (d->connected || d->connect) linkDown(*d);
        std::unique_ptr<Device> removed;
        {
            std::lock_guard lock(mutex_);
            auto it = devices_.find(d->path);
            // The entry is moved out under the lock, so getters stop finding it. removed keeps the
            // object alive for the InterfacesRemoved signal and destroys it when the task ends.
            removed = std::move(it->second);
            devices_.erase(it);
        }
        quietly([&] { removed->object->emitInterfacesRemovedSignal(); });
        pingClients();
    });
}

void StandInBluez::setPowered(bool powered) {
    // Only the radio changes here; the adapter's state follows through
    // centralManagerDidUpdateState.
    radio_->setState(powered ? ble::ManagerState::poweredOn : ble::ManagerState::poweredOff);
}

void StandInBluez::centralManagerDidUpdateState(ble::CentralManager& central) {
    if (closed_.load()) return;
    const bool on = central.state() == ble::ManagerState::poweredOn;
    if (!on) {
        // The radio dropped every link and scan without a word.
        for (auto& [path, device] : devices_)
            if (device->connected || device->connect) linkDown(*device);
    }
    // Powered and Discovering are signalled only when power actually changed, so a repeated state
    // makes no signal. Losing power also clears Discovering, and both are signalled together.
    bool changedPower = false;
    {
        std::lock_guard lock(mutex_);
        changedPower = powered_ != on;
        powered_ = on;
        if (!on) discovering_ = false;
    }
    if (changedPower && adapter_) changed(*adapter_, kAdapter, {"Powered", "Discovering"});
}

// --- Devices

void StandInBluez::centralManagerDidDiscoverPeripheral(ble::CentralManager& central,
                                                       const std::shared_ptr<ble::Peripheral>& peripheral,
                                                       const ble::AdvertisementData& advertisementData, int RSSI) {
    if (closed_.load()) return;
    // With adapter path /org/bluez/hci0 and address 01:23:45:67:89:AB, the device path is
    // /org/bluez/hci0/dev_01_23_45_67_89_AB.
    const std::string address = addressOf(peripheral->identifier());
    std::string path = adapterPath_ + "/dev_" + address;
    for (auto& c : path)
        if (c == ':') c = '_';
    std::vector<std::string> uuids;
    for (const auto& u : advertisementData.serviceUUIDs) uuids.push_back(lower(u.canonicalString()));
    // A device that is already exported takes only the new RSSI, plus the name when one is
    // advertised. Its UUIDs stay as first heard, and only RSSI is signalled.
    Device* known = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(path);
        if (it != devices_.end()) {
            known = it->second.get();
            known->rssi = static_cast<std::int16_t>(RSSI);
            if (advertisementData.localName) known->name = advertisementData.localName;
        }
    }
    if (known) return changed(*known->object, kDevice, {"RSSI"});

    auto device = std::make_unique<Device>();
    device->path = path;
    device->address = address;
    device->peripheral = peripheral;
    device->name = advertisementData.localName;
    device->rssi = static_cast<std::int16_t>(RSSI);
    device->uuids = uuids;
    device->object = sdbus::createObject(bus_->connection(), path);
    auto* object = device->object.get();
    // Builds a getter that looks up the device by path under the lock on each read. A read after
    // the device is removed returns the fields of a default Device: no name, RSSI 0, not
    // connected.
    auto field = [this, path](auto read) {
        return [this, path, read] {
            std::lock_guard lock(mutex_);
            auto it = devices_.find(path);
            static const Device none;
            return read(it == devices_.end() ? none : *it->second);
        };
    };
    auto caller = [this, object] {
        std::lock_guard lock(mutex_);
        clients_.insert(object->getCurrentlyProcessedMessage()->getSender());
    };
    object->registerProperty("Address").onInterface(kDevice).withGetter([address] { return address; });
    object->registerProperty("AddressType").onInterface(kDevice).withGetter([] { return std::string("random"); });
    // Name exists only for a device first heard with a local name. A name learned later changes
    // Alias but does not add Name.
    if (device->name) {
        object->registerProperty("Name").onInterface(kDevice).withGetter(
            field([](const Device& d) { return d.name.value_or(""); }));
    }
    // Alias falls back to the address when no name is known.
    object->registerProperty("Alias").onInterface(kDevice).withGetter(
        field([address](const Device& d) { return d.name.value_or(address); }));
    object->registerProperty("RSSI").onInterface(kDevice).withGetter(field([](const Device& d) { return d.rssi; }));
    object->registerProperty("UUIDs").onInterface(kDevice).withGetter(field([](const Device& d) { return d.uuids; }));
    object->registerProperty("Connected").onInterface(kDevice).withGetter(field([](const Device& d) {
        return d.connected;
    }));
    object->registerProperty("ServicesResolved").onInterface(kDevice).withGetter(field([](const Device& d) {
        return d.resolved;
    }));
    object->registerProperty("Paired").onInterface(kDevice).withGetter([] { return false; });
    object->registerProperty("Adapter").onInterface(kDevice).withGetter(
        [this] { return sdbus::ObjectPath(adapterPath_); });
    object->registerMethod("Connect").onInterface(kDevice).implementedAs([this, caller, path](sdbus::Result<>&& r) {
        caller();
        record("Connect");
        auto reply = std::make_shared<sdbus::Result<>>(std::move(r));
        onQueue([reply, path](StandInBluez& self) {
            // A device removed before the task ran answers UnknownObject.
            auto it = self.devices_.find(path);
            if (it == self.devices_.end())
                return reply->returnError(sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", path));
            Device& d = *it->second;
            // A device already connected with services resolved answers at once. One with a
            // pending attempt gets InProgress. While holding is on, every other Connect joins
            // held_, since push_back's void result can be returned to end the task.
            if (d.connected && d.resolved) return reply->returnResults();
            if (d.connect) return reply->returnError(sdbus::Error("org.bluez.Error.InProgress", "In Progress"));
            if (self.holdConnects_) return self.held_.push_back({path, reply});
            self.goAhead(d, reply);
        });
    });
    object->registerMethod("Disconnect").onInterface(kDevice).implementedAs([this, caller, path](sdbus::Result<>&& r) {
        caller();
        record("Disconnect");
        auto reply = std::make_shared<sdbus::Result<>>(std::move(r));
        onQueue([reply, path](StandInBluez& self) {
            auto it = self.devices_.find(path);
            // Disconnect on a device that is gone answers NotConnected.
            if (it == self.devices_.end()) return reply->returnError(notConnected());
            Device& d = *it->second;
            // When not connected: with no attempt pending it answers NotConnected. With one
            // pending, that attempt is cancelled, its Connect fails with "Operation cancelled",
            // and this Disconnect succeeds at once.
            if (!d.connected) {
                if (!d.connect) return reply->returnError(notConnected());
                // An attempt ends at once.
                self.central_->cancelPeripheralConnection(d.peripheral);
                d.connect->returnError(sdbus::Error("org.bluez.Error.Failed", "Operation cancelled"));
                d.connect.reset();
                return reply->returnResults();
            }
            // When connected, the reply waits in disconnects until the central reports the link
            // down, and then linkDown answers it.
            d.disconnects.push_back(reply);
            self.central_->cancelPeripheralConnection(d.peripheral);
        });
    });
    object->finishRegistration();
    {
        std::lock_guard lock(mutex_);
        // The device enters the map only after registration and is announced only after that, so a
        // client reacting to InterfacesAdded finds its getters working.
        devices_[path] = std::move(device);
    }
    quietly([&] { object->emitInterfacesAddedSignal(); });
    pingClients();
}

// Matches the very same peripheral object, not just an equal identifier.
StandInBluez::Device* StandInBluez::deviceOf(const std::shared_ptr<ble::Peripheral>& peripheral) {
    for (auto& [path, d] : devices_)
        if (d->peripheral == peripheral) return d.get();
    return nullptr;
}

// Finds the record among the peripheral's device paths. A service record holds no characteristic,
// so only characteristic records can match a given characteristic.
StandInBluez::Gatt* StandInBluez::gattOf(const std::shared_ptr<ble::Peripheral>& peripheral,
                                         const std::shared_ptr<ble::Characteristic>& characteristic) {
    Device* d = deviceOf(peripheral);
    if (!d) return nullptr;
    for (const auto& path : d->gattPaths) {
        auto it = gatt_.find(path);
        if (it != gatt_.end() && it->second->characteristic == characteristic) return it->second.get();
    }
    return nullptr;
}

void StandInBluez::centralManagerDidConnectPeripheral(ble::CentralManager& central,
                                                      const std::shared_ptr<ble::Peripheral>& peripheral) {
    // Connected becomes true before discovery starts, while the Connect reply waits for
    // exportGatt.
    if (closed_.load()) return;
    Device* d = deviceOf(peripheral);
    if (!d) return;
    {
        std::lock_guard lock(mutex_);
        d->connected = true;
    }
    changed(*d->object, kDevice, {"Connected"});
    peripheral->setDelegate(weak_from_this());
    peripheral->discoverServices(std::nullopt);
}

void StandInBluez::centralManagerDidFailToConnectPeripheral(ble::CentralManager& central,
                                                            const std::shared_ptr<ble::Peripheral>& peripheral,
                                                            const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    Device* d = deviceOf(peripheral);
    // A failure with no pending attempt, such as one a Disconnect already cancelled, is ignored.
    if (!d || !d->connect) return;
    quietly([&] { d->connect->returnError(sdbus::Error("org.bluez.Error.Failed", "le-connection-abort-by-local")); });
    d->connect.reset();
}

void StandInBluez::centralManagerDidDisconnectPeripheral(ble::CentralManager& central,
                                                         const std::shared_ptr<ble::Peripheral>& peripheral,
                                                         const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    // Every kind of drop goes through linkDown, whoever caused it.
    if (Device* d = deviceOf(peripheral)) linkDown(*d);
}

void StandInBluez::peripheralDidDiscoverServices(const std::shared_ptr<ble::Peripheral>& peripheral,
                                                 const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    Device* d = deviceOf(peripheral);
    if (!d) return;
    auto services = peripheral->services();
    // discovering counts the services still to hear from. A discovery error or an empty service
    // list exports at once, which resolves the device and answers Connect.
    d->discovering = static_cast<int>(services.size());
    if (error || services.empty()) return exportGatt(*d);
    for (const auto& s : services) peripheral->discoverCharacteristics(std::nullopt, s);
}

void StandInBluez::peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<ble::Peripheral>& peripheral,
                                                                  const std::shared_ptr<ble::Service>& service,
                                                                  const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    Device* d = deviceOf(peripheral);
    // Each reply counts down, even a failed one. Three services set the count to 3, and the third
    // reply brings it to 0 and exports.
    if (d && --d->discovering == 0) exportGatt(*d);
}

// The services and characteristics as BlueZ exports them, then ServicesResolved and the
// answer to Connect.
void StandInBluez::exportGatt(Device& device) {
    // Services are numbered in steps of 0x10, and characteristics count from 1 within each: the
    // second characteristic of the first service is <device>/service0010/char0002. Every object is
    // registered first and announced together at the end.
    std::vector<sdbus::IObject*> added;
    int serviceIndex = 0;
    for (const auto& service : device.peripheral->services()) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "/service%04x", 0x0010 * ++serviceIndex);
        const std::string servicePath = device.path + suffix;
        auto s = std::make_unique<Gatt>();
        s->device = device.path;
        s->uuid = service->UUID();
        s->object = sdbus::createObject(bus_->connection(), servicePath);
        const std::string uuidText = lower(service->UUID().canonicalString());
        s->object->registerProperty("UUID").onInterface(kService).withGetter([uuidText] { return uuidText; });
        s->object->registerProperty("Primary").onInterface(kService).withGetter([] { return true; });
        s->object->registerProperty("Device").onInterface(kService).withGetter(
            [path = device.path] { return sdbus::ObjectPath(path); });
        s->object->finishRegistration();
        added.push_back(s->object.get());
        {
            std::lock_guard lock(mutex_);
            device.gattPaths.push_back(servicePath);
            gatt_[servicePath] = std::move(s);
        }
        int characteristicIndex = 0;
        for (const auto& characteristic : service->characteristics()) {
            std::snprintf(suffix, sizeof suffix, "/char%04x", ++characteristicIndex);
            const std::string path = servicePath + suffix;
            auto c = std::make_unique<Gatt>();
            c->device = device.path;
            c->servicePath = servicePath;
            c->uuid = characteristic->UUID();
            c->characteristic = characteristic;
            c->object = sdbus::createObject(bus_->connection(), path);
            auto* object = c->object.get();
            auto caller = [this, object] {
                std::lock_guard lock(mutex_);
                clients_.insert(object->getCurrentlyProcessedMessage()->getSender());
            };
            auto field = [this, path](auto read) {
                return [this, path, read] {
                    std::lock_guard lock(mutex_);
                    auto it = gatt_.find(path);
                    static const Gatt none;
                    return read(it == gatt_.end() ? none : *it->second);
                };
            };
            const std::string text = lower(characteristic->UUID().canonicalString());
            object->registerProperty("UUID").onInterface(kCharacteristic).withGetter([text] { return text; });
            object->registerProperty("Service").onInterface(kCharacteristic).withGetter([servicePath] {
                return sdbus::ObjectPath(servicePath);
            });
            object->registerProperty("Flags")
                .onInterface(kCharacteristic)
                .withGetter([flags = flagsOf(characteristic->properties())] { return flags; });
            // Value and Notifying read live state under the lock. UUID, Service, Flags and MTU are
            // fixed when the object is exported.
            object->registerProperty("Value").onInterface(kCharacteristic).withGetter(field([](const Gatt& g) {
                return g.value;
            }));
            object->registerProperty("Notifying").onInterface(kCharacteristic).withGetter(field([](const Gatt& g) {
                return g.notifying;
            }));
            object->registerProperty("MTU").onInterface(kCharacteristic).withGetter([] { return std::uint16_t(23); });
            object->registerMethod("ReadValue")
                .onInterface(kCharacteristic)
                .implementedAs([this, caller, path](sdbus::Result<Value>&& r, const Properties&) {
                    caller();
                    record("ReadValue");
                    auto reply = std::make_shared<sdbus::Result<Value>>(std::move(r));
                    // The reply waits in reads for the peripheral's value; the call's options are
                    // not used. A record gone with the link answers NotConnected.
                    onQueue([reply, path](StandInBluez& self) {
                        auto it = self.gatt_.find(path);
                        if (it == self.gatt_.end()) return reply->returnError(notConnected());
                        it->second->reads.push_back(reply);
                        auto d = self.devices_.find(it->second->device);
                        if (d != self.devices_.end())
                            d->second->peripheral->readValueForCharacteristic(it->second->characteristic);
                    });
                });
            object->registerMethod("WriteValue")
                .onInterface(kCharacteristic)
                .implementedAs([this, caller, path, properties = characteristic->properties()](
                                   sdbus::Result<>&& r, const Value& value, const Properties& options) {
                    caller();
                    // A write is a request when the characteristic has the write property and a
                    // command otherwise. A "type" option overrides this. Only "request" waits for
                    // the peripheral's answer; any other type is answered as soon as the write is
                    // issued.
                    std::string type = (properties & ble::kPropertyWrite) ? "request" : "command";
                    if (auto it = options.find("type"); it != options.end()) type = it->second.get<std::string>();
                    record("WriteValue " + type);
                    auto reply = std::make_shared<sdbus::Result<>>(std::move(r));
                    onQueue([reply, path, type, value](StandInBluez& self) {
                        auto it = self.gatt_.find(path);
                        if (it == self.gatt_.end()) return reply->returnError(notConnected());
                        auto d = self.devices_.find(it->second->device);
                        if (d == self.devices_.end()) return reply->returnError(notConnected());
                        const bool request = type == "request";
                        d->second->peripheral->writeValue(
                            platform::Bytes(value.begin(), value.end()), it->second->characteristic,
                            request ? ble::WriteType::withResponse : ble::WriteType::withoutResponse);
                        if (request)
                            it->second->writes.push_back(reply);
                        else
                            reply->returnResults();
                    });
                });
            // StartNotify and StopNotify share one handler, told apart by enable.
            for (bool enable : {true, false}) {
                object->registerMethod(enable ? "StartNotify" : "StopNotify")
                    .onInterface(kCharacteristic)
                    .implementedAs([this, caller, path, enable](sdbus::Result<>&& r) {
                        caller();
                        record(enable ? "StartNotify" : "StopNotify");
                        auto reply = std::make_shared<sdbus::Result<>>(std::move(r));
                        onQueue([reply, path, enable](StandInBluez& self) {
                            auto it = self.gatt_.find(path);
                            if (it == self.gatt_.end()) return reply->returnError(notConnected());
                            // A characteristic already in the asked state answers at once, without
                            // asking the peripheral.
                            if (it->second->notifying == enable) return reply->returnResults();
                            auto d = self.devices_.find(it->second->device);
                            if (d == self.devices_.end()) return reply->returnError(notConnected());
                            it->second->switches.push_back(reply);
                            d->second->peripheral->setNotifyValue(enable, it->second->characteristic);
                        });
                    });
            }
            object->finishRegistration();
            added.push_back(object);
            std::lock_guard lock(mutex_);
            device.gattPaths.push_back(path);
            gatt_[path] = std::move(c);
        }
    }
    // The announcements follow registration order, so each service comes before its
    // characteristics.
    for (auto* object : added) quietly([&] { object->emitInterfacesAddedSignal(); });
    {
        std::lock_guard lock(mutex_);
        device.resolved = true;
    }
    // ServicesResolved is signalled before the Connect reply goes out. A discovery with no pending
    // Connect, such as one cancelled meanwhile, resolves the device without answering anything.
    changed(*device.object, kDevice, {"ServicesResolved"});
    if (device.connect) {
        quietly([&] { device.connect->returnResults(); });
        device.connect.reset();
    }
}

// The link is gone: pending calls fail, the GATT objects go, the device reads disconnected.
void StandInBluez::linkDown(Device& device) {
    // The GATT records are taken out under the lock, and their pending calls are failed outside
    // it.
    std::vector<std::unique_ptr<Gatt>> removed;
    {
        std::lock_guard lock(mutex_);
        for (const auto& path : device.gattPaths) {
            auto it = gatt_.find(path);
            if (it == gatt_.end()) continue;
            removed.push_back(std::move(it->second));
            gatt_.erase(it);
        }
        device.gattPaths.clear();
        device.connected = false;
        device.resolved = false;
    }
    for (auto& g : removed) {
        // Each pending read, write request and notify switch fails with NotConnected.
        for (auto& r : g->reads) quietly([&] { r->returnError(notConnected()); });
        for (auto& r : g->writes) quietly([&] { r->returnError(notConnected()); });
        for (auto& r : g->switches) quietly([&] { r->returnError(notConnected()); });
    }
    // Characteristics first, then their services, as BlueZ removes them.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        quietly([&] { (*it)->object->emitInterfacesRemovedSignal(); });
    removed.clear();
    // The device reads as neither resolved nor connected before the pending replies below are
    // answered.
    changed(*device.object, kDevice, {"ServicesResolved", "Connected"});
    // An attempt still pending fails as an abort. Every waiting Disconnect succeeds, whatever
    // brought the link down.
    if (device.connect) {
        quietly([&] {
            device.connect->returnError(sdbus::Error("org.bluez.Error.Failed", "le-connection-abort-by-local"));
        });
        device.connect.reset();
    }
    for (auto& r : device.disconnects) quietly([&] { r->returnResults(); });
    device.disconnects.clear();
}

// --- GATT results

void StandInBluez::peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<ble::Peripheral>& peripheral,
                                                             const std::shared_ptr<ble::Characteristic>& characteristic,
                                                             const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    // The oldest pending read takes the value, or the error, as its answer, and the stored Value
    // is left as it was.
    Gatt* g = gattOf(peripheral, characteristic);
    if (!g) return;
    if (!g->reads.empty()) {
        auto reply = g->reads.front();
        g->reads.pop_front();
        const auto value = characteristic->value();
        return quietly([&] {
            if (error)
                reply->returnError(bluezError(*error));
            else
                reply->returnResults(Value(value.begin(), value.end()));
        });
    }
    // An update with no read waiting counts as a notification. Value is stored either way, but
    // PropertiesChanged goes out only while Notifying is true.
    const auto value = characteristic->value();
    bool notifying = false;
    {
        std::lock_guard lock(mutex_);
        g->value = Value(value.begin(), value.end());
        notifying = g->notifying;
    }
    if (notifying) changed(*g->object, kCharacteristic, {"Value"});
}

void StandInBluez::peripheralDidWriteValueForCharacteristic(const std::shared_ptr<ble::Peripheral>& peripheral,
                                                            const std::shared_ptr<ble::Characteristic>& characteristic,
                                                            const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    // Answers the oldest pending write request. Commands leave no entry, so their results find an
    // empty queue and are ignored.
    Gatt* g = gattOf(peripheral, characteristic);
    if (!g || g->writes.empty()) return;
    auto reply = g->writes.front();
    g->writes.pop_front();
    quietly([&] {
        if (error)
            reply->returnError(bluezError(*error));
        else
            reply->returnResults();
    });
}

void StandInBluez::peripheralDidUpdateNotificationStateForCharacteristic(
    const std::shared_ptr<ble::Peripheral>& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
    if (closed_.load()) return;
    Gatt* g = gattOf(peripheral, characteristic);
    if (!g || g->switches.empty()) return;
    auto reply = g->switches.front();
    g->switches.pop_front();
    // On error the reply fails and Notifying is left unchanged.
    if (error) return quietly([&] { reply->returnError(bluezError(*error)); });
    {
        std::lock_guard lock(mutex_);
        // Notifying takes the state the characteristic reports, not the one asked for, and is then
        // signalled.
        g->notifying = characteristic->isNotifying();
    }
    quietly([&] { reply->returnResults(); });
    changed(*g->object, kCharacteristic, {"Notifying"});
}

}  // namespace sim::bluez
