// The simulated radio. Everything that happens in the air happens on the radio's thread;
// the centrals' objects change on their own callback queues, right before their delegates
// hear of it, so a delegate always sees the state its callback describes.
#include "platform/ble/SimulatedRadio.h"

#include <algorithm>
#include <mutex>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"

namespace platform::ble {
namespace {

// The installed simulated radio, created lazily by current(). The mutex is shared with install and
// ScopedRadio, so a swap never interleaves with a lookup.
std::mutex gInstalledMutex;
std::shared_ptr<SimulatedRadio> gInstalled;

}  // namespace

// --- Installation

std::shared_ptr<SimulatedRadio> SimulatedRadio::create() {
    return std::shared_ptr<SimulatedRadio>(new SimulatedRadio());
}

// The first call creates a radio, and later calls return that same one until install or a
// ScopedRadio replaces it. install(nullptr) makes the next call create a fresh radio.
std::shared_ptr<SimulatedRadio> SimulatedRadio::current() {
    std::lock_guard lock(gInstalledMutex);
    if (!gInstalled) gInstalled = create();
    return gInstalled;
}

void SimulatedRadio::install(std::shared_ptr<SimulatedRadio> radio) {
    std::lock_guard lock(gInstalledMutex);
    gInstalled = std::move(radio);
}

// Installs a fresh radio for the scope and puts back the previous one on destruction, so nested
// scopes unwind in reverse order. Centrals that already hold a radio keep it.
ScopedRadio::ScopedRadio() : radio_(SimulatedRadio::create()) {
    std::lock_guard lock(gInstalledMutex);
    previous_ = gInstalled;
    gInstalled = radio_;
}

ScopedRadio::~ScopedRadio() {
    std::lock_guard lock(gInstalledMutex);
    gInstalled = previous_;
}

// Every air event runs serially on this queue. devices_, links_, scans_ and the fault counters are
// touched only inside tasks run on it.
SimulatedRadio::SimulatedRadio() : queue_(std::make_unique<SerialQueue>("ble.radio")) {}

SimulatedRadio::~SimulatedRadio() = default;

// Every task holds the radio, so the radio outlives what is queued on it; when a task drops
// the last reference, the radio ends on its own thread after that task (the queue allows it).
void SimulatedRadio::post(std::function<void()> task) {
    queue_->async([self = shared_from_this(), task = std::move(task)] { task(); });
}

// Returns once every task already posted has run. Tasks queued with a delay, such as latency or
// connect delay, may still be pending.
void SimulatedRadio::sync() {
    queue_->sync([] {});
}

// Copies the counters on the radio's thread, so the snapshot reflects every task posted before the
// call.
SimulatedRadio::Traffic SimulatedRadio::traffic() {
    Traffic out;
    queue_->sync([&] { out = traffic_; });
    return out;
}

// With zero or negative latency the task goes straight to the central's queue. Otherwise the
// radio's queue holds it for latency_ before handing it on.
void SimulatedRadio::deliver(const std::shared_ptr<CentralManager>& central, std::function<void()> task) {
    if (latency_ <= Duration::zero()) {
        central->post(std::move(task));
        return;
    }
    queue_->asyncAfter(latency_, [central, task = std::move(task)]() mutable { central->post(std::move(task)); });
}

// No filter matches every uuid, while an empty filter vector matches none.
bool SimulatedRadio::matches(const std::optional<std::vector<Uuid>>& filter, const Uuid& uuid) {
    return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

// A linear search, so if two devices share an identifier, the first one added wins.
std::shared_ptr<PeripheralServer> SimulatedRadio::deviceWith(const Uuid& identifier) const {
    for (const auto& d : devices_)
        if (d->identifier() == identifier) return d;
    return nullptr;
}

// Links are keyed by identifier, so a different Peripheral object with the same identifier, such
// as another central's, gets null rather than this link.
SimulatedRadio::Link* SimulatedRadio::linkOf(const std::shared_ptr<Peripheral>& peripheral) {
    auto it = links_.find(peripheral->identifier());
    if (it == links_.end() || it->second.peripheral != peripheral) return nullptr;
    return &it->second;
}

// Finds the link by pointer identity across all links.
SimulatedRadio::Link* SimulatedRadio::linkOf(const PeripheralServer* device) {
    for (auto& [id, link] : links_)
        if (link.server.get() == device) return &link;
    return nullptr;
}

// --- Fault settings

void SimulatedRadio::setLatency(Duration latency) {
    // Fault settings are posted like everything else, so each one applies only to operations
    // posted after it. Each count replaces any remaining count instead of adding to it.
    post([this, latency] { latency_ = latency; });
}

void SimulatedRadio::setNotificationFragment(std::size_t bytes) {
    post([this, bytes] { fragment_ = bytes; });
}

void SimulatedRadio::dropNotifications(int count) {
    post([this, count] { dropNotifications_ = count; });
}

void SimulatedRadio::dropWrites(int count) {
    post([this, count] { dropWrites_ = count; });
}

void SimulatedRadio::failWrites(int count, Error error) {
    post([this, count, error = std::move(error)] {
        failWrites_ = count;
        failWriteError_ = error;
    });
}

void SimulatedRadio::refuseNotify(int count, Error error) {
    post([this, count, error = std::move(error)] {
        refuseNotify_ = count;
        refuseNotifyError_ = error;
    });
}

void SimulatedRadio::dropCancels(int count) {
    post([this, count] { dropCancels_ = count; });
}

void SimulatedRadio::setAdvertisingInterval(Duration interval) {
    // Clamped to at least 1 ms (for example, 0 becomes 1 ms), so the repeating scan timer never
    // fires with a zero interval.
    post([this, interval] { advertisingInterval_ = std::max<Duration>(interval, std::chrono::milliseconds(1)); });
}

// --- Devices and power

void SimulatedRadio::add(const std::shared_ptr<PeripheralServer>& device) {
    {
        // Set at once, so notify, disconnect and completeWrite reach this radio from this call on,
        // even before the list change below runs.
        std::lock_guard lock(device->mutex_);
        device->radio_ = weak_from_this();
    }
    post([this, device] {
        // Adding the same device twice does nothing. A new device is reported at once to every
        // active scan.
        if (std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return;
        devices_.push_back(device);
        for (auto& [key, scan] : scans_) report(scan, device);
        // A connection requested while the device was away goes ahead now.
        auto it = links_.find(device->identifier());
        // A link entry without a server is a connection request that found no device, either at
        // connect time or after remove() during an attempt.
        if (it != links_.end() && !it->second.server) {
            it->second.server = device;
            startConnecting(it->second);
        }
    });
}

void SimulatedRadio::remove(const std::shared_ptr<PeripheralServer>& device) {
    post([this, device] {
        // Erased first so the device is no longer reported. A link held by another device object
        // with the same identifier is left alone.
        devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
        auto it = links_.find(device->identifier());
        if (it == links_.end() || it->second.server != device) return;
        if (it->second.up) {
            // The central sees a timeout error, as if the device had gone out of range.
            endLink(it, disconnectError(kDisconnectConnectionTimeout), true);
        } else {
            // Cancels the pending linkUp but keeps the central and peripheral, so add() can
            // restart the attempt.
            if (it->second.connecting) it->second.connecting->invalidate();
            it->second.connecting.reset();
            it->second.server.reset();  // the attempt waits for the device to come back
        }
    });
}

void SimulatedRadio::setState(ManagerState state) {
    post([this, state] {
        // exchange makes a repeated state a no-op, so centrals get one report for each real
        // change.
        ManagerState previous = state_.exchange(state);
        if (previous == state) return;
        if (state != ManagerState::poweredOn) {
            while (!links_.empty()) endLink(links_.begin(), std::nullopt, false);
            for (auto& [key, scan] : scans_)
                if (scan.repeat) scan.repeat->invalidate();
            scans_.clear();
        }
        // Centrals that have gone are skipped here and pruned only by detach.
        for (const auto& weak : centrals_) {
            auto central = weak.lock();
            if (!central) continue;
            deliver(central, [central, state] {
                setCentralState(*central, state);
                if (auto d = central->delegate()) d->centralManagerDidUpdateState(*central);
            });
        }
    });
}

// --- Centrals

void SimulatedRadio::attach(const std::shared_ptr<CentralManager>& central) {
    // The weak capture keeps a central released before the task runs from being kept alive or
    // registered. Each attached central gets the current state as its first report.
    post([this, weak = std::weak_ptr<CentralManager>(central)] {
        auto central = weak.lock();
        if (!central) return;
        centrals_.push_back(weak);
        ManagerState state = state_.load();
        deliver(central, [central, state] {
            setCentralState(*central, state);
            if (auto d = central->delegate()) d->centralManagerDidUpdateState(*central);
        });
    });
}

void SimulatedRadio::detach(const CentralManager* central) {
    post([this, central] {
        // The raw pointer serves only as a key and is never dereferenced here.
        auto scan = scans_.find(central);
        if (scan != scans_.end()) {
            if (scan->second.repeat) scan->second.repeat->invalidate();
            scans_.erase(scan);
        }
        // Ends, without delegate callbacks, each link whose central is no longer alive. next is
        // taken first because endLink erases it.
        for (auto it = links_.begin(); it != links_.end();) {
            auto next = std::next(it);
            if (it->second.central.expired()) endLink(it, std::nullopt, false);
            it = next;
        }
        // Prunes every expired weak reference, not only this central's.
        centrals_.erase(std::remove_if(centrals_.begin(), centrals_.end(), [](const auto& w) { return w.expired(); }),
                        centrals_.end());
    });
}

// --- Scanning

void SimulatedRadio::report(Scan& scan, const std::shared_ptr<PeripheralServer>& device) {
    // The advertisement carries the device's current name and every service uuid. A filtered scan
    // needs at least one of those uuids to be listed.
    auto central = scan.central.lock();
    if (!central || !device->advertising()) return;
    AdvertisementData adv;
    adv.localName = device->name();
    for (const auto& s : device->services()) adv.serviceUUIDs.push_back(s.uuid);
    if (scan.filter && std::none_of(adv.serviceUUIDs.begin(), adv.serviceUUIDs.end(),
                                    [&](const Uuid& u) { return matches(scan.filter, u); }))
        return;
    // Without duplicates, each identifier is reported at most once per scan. The reported set
    // starts empty whenever scan() replaces the entry.
    if (!scan.options.allowDuplicates && !scan.reported.insert(device->identifier()).second) return;
    // The central's Peripheral object is created here, on the radio's thread, before the report is
    // delivered.
    auto peripheral = central->peripheralFor(device->identifier(), device->legacyUuid());
    int rssi = device->rssi();
    deliver(central, [central, peripheral, adv, rssi] {
        if (!central->isScanning()) return;  // stopped while the report was on its way
        // Only a present name overwrites, so a device advertising without a name leaves the
        // peripheral's name as it was.
        if (adv.localName) peripheral->setName(adv.localName);
        if (auto d = central->delegate()) d->centralManagerDidDiscoverPeripheral(*central, peripheral, adv, rssi);
    });
}

void SimulatedRadio::reportAll(Scan& scan) {
    // Iterates a copy of the list.
    auto devices = devices_;  // a report may not change the list, but stay safe
    for (const auto& d : devices) report(scan, d);
}

void SimulatedRadio::scan(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
                          ScanOptions options) {
    post([this, weak = std::weak_ptr<CentralManager>(central), key = central.get(), filter = std::move(filter),
          options] {
        // A scan requested while the radio is not powered on, or after the central has gone, is
        // dropped without a report.
        if (state_.load() != ManagerState::poweredOn || weak.expired()) return;
        auto old = scans_.find(key);
        if (old != scans_.end() && old->second.repeat) old->second.repeat->invalidate();
        Scan& scan = scans_[key];
        // Replacing the entry resets the filter, options, reported set and timer. The old timer
        // was invalidated above, so only one repeats.
        scan = Scan{weak, filter, options, {}, nullptr};
        reportAll(scan);
        if (options.allowDuplicates) {
            // With duplicates, every advertising device is reported again each interval. The timer
            // holds the radio weakly and looks the scan up by key, so it finds nothing once
            // stopScan erases the entry.
            scan.repeat =
                Timer::scheduled(queue_->loop(), advertisingInterval_, true, [weak = weak_from_this(), key](Timer&) {
                    auto self = weak.lock();
                    if (!self) return;
                    auto it = self->scans_.find(key);
                    if (it != self->scans_.end()) self->reportAll(it->second);
                });
        }
    });
}

// Stopping a central that is not scanning does nothing.
void SimulatedRadio::stopScan(const CentralManager* central) {
    post([this, central] {
        auto it = scans_.find(central);
        if (it == scans_.end()) return;
        if (it->second.repeat) it->second.repeat->invalidate();
        scans_.erase(it);
    });
}

// --- Links

void SimulatedRadio::connect(const std::shared_ptr<CentralManager>& central,
                             const std::shared_ptr<Peripheral>& peripheral) {
    post([this, central, peripheral] {
        // Delivers the disconnected state and a connection-failed error to the central's delegate.
        auto fail = [&](int code) {
            deliver(central, [central, peripheral, code] {
                peripheral->setState(PeripheralState::disconnected);
                if (auto d = central->delegate())
                    d->centralManagerDidFailToConnectPeripheral(*central, peripheral, disconnectError(code));
            });
        };
        // For example, a second central connecting to a device already linked to the first gets
        // connection-failed, while the same Peripheral connecting twice is ignored.
        if (state_.load() != ManagerState::poweredOn) return fail(kDisconnectConnectionFailed);
        auto existing = links_.find(peripheral->identifier());
        if (existing != links_.end()) {
            if (existing->second.peripheral == peripheral) return;  // already connecting or connected
            return fail(kDisconnectConnectionFailed);               // the device serves one central at a time
        }
        // With no device present, the entry waits with an empty server until add() brings the
        // device.
        Link& link = links_[peripheral->identifier()];
        link.central = central;
        link.peripheral = peripheral;
        link.server = deviceWith(peripheral->identifier());
        if (link.server) startConnecting(link);
    });
}

void SimulatedRadio::startConnecting(Link& link) {
    Uuid id = link.peripheral->identifier();
    Duration delay = link.server->connectDelay();
    // With no delay, the link comes up within the same task as the request.
    if (delay <= Duration::zero()) {
        linkUp(id);
        return;
    }
    // Kept in link.connecting so remove and endLink can invalidate it. It captures the identifier
    // rather than the Link, because the map entry may be gone or replaced when it fires.
    link.connecting = queue_->asyncAfter(delay, [weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->linkUp(id);
    });
}

void SimulatedRadio::linkUp(const Uuid& identifier) {
    auto it = links_.find(identifier);
    // Ignores a late timer for a link that is gone, already up, or whose device left.
    if (it == links_.end() || it->second.up || !it->second.server) return;
    Link& link = it->second;
    link.connecting.reset();
    auto central = link.central.lock();
    auto peripheral = link.peripheral;
    if (!central) {
        links_.erase(it);
        return;
    }
    // onConnect runs on the radio's thread. A refusal erases the link, so the central may ask
    // again.
    if (!link.server->onConnect()) {
        links_.erase(it);
        deliver(central, [central, peripheral] {
            peripheral->setState(PeripheralState::disconnected);
            if (auto d = central->delegate())
                d->centralManagerDidFailToConnectPeripheral(*central, peripheral,
                                                            disconnectError(kDisconnectConnectionFailed));
        });
        return;
    }
    link.up = true;
    ++traffic_.links;
    // Set before the central hears of it, so the device's connected() is already true by then.
    link.server->connected_.store(true);
    // A device without an older identifier is known by one from its first link on.
    std::string legacy = link.server->legacyUuid();
    // For example, an empty legacy text becomes the identifier's canonical text and is stored back
    // on the device, so later scans and retrieves pass it on.
    if (legacy.empty()) {
        legacy = identifier.canonicalString();
        link.server->setLegacyUuid(legacy);
    }
    deliver(central, [central, peripheral, legacy] {
        // Only a Peripheral with no UUID text takes the legacy one; one that has text keeps it.
        if (peripheral->UUID().empty()) peripheral->setUUID(legacy);
        peripheral->setState(PeripheralState::connected);
        if (auto d = central->delegate()) d->centralManagerDidConnectPeripheral(*central, peripheral);
    });
}

void SimulatedRadio::endLink(std::map<Uuid, Link>::iterator it, std::optional<Error> error, bool callback) {
    // Moved out and erased before onDisconnect runs, so the device's hooks and later tasks find no
    // link.
    Link link = std::move(it->second);
    links_.erase(it);
    if (link.connecting) link.connecting->invalidate();
    if (link.up && link.server) {
        link.server->connected_.store(false);
        link.server->onDisconnect();
    }
    auto central = link.central.lock();
    if (!central) return;
    auto peripheral = link.peripheral;
    // For example, a cancel during the connect delay sets the peripheral to disconnected without a
    // disconnect callback.
    callback = callback && link.up;  // an attempt that never linked ends without a report
    deliver(central, [central, peripheral, error, callback] {
        peripheral->setState(PeripheralState::disconnected);
        // Services are cleared on every end, so a reconnected peripheral must discover them again.
        peripheral->clearServices();
        if (!callback) return;
        if (auto d = central->delegate()) d->centralManagerDidDisconnectPeripheral(*central, peripheral, error);
    });
}

void SimulatedRadio::cancel(const std::shared_ptr<CentralManager>& central,
                            const std::shared_ptr<Peripheral>& peripheral) {
    post([this, peripheral] {
        auto it = links_.find(peripheral->identifier());
        if (it == links_.end() || it->second.peripheral != peripheral) return;
        // A dropped cancel leaves the link or attempt untouched and uses up one count.
        if (dropCancels_ > 0) {
            --dropCancels_;
            return;
        }
        endLink(it, std::nullopt, true);
    });
}

void SimulatedRadio::disconnectFrom(const std::shared_ptr<PeripheralServer>& device, int code) {
    post([this, device, code] {
        // Only an up link is ended, so a device disconnecting during an attempt does nothing. The
        // loop returns at once because endLink invalidates the iterator.
        for (auto it = links_.begin(); it != links_.end(); ++it) {
            if (it->second.server == device && it->second.up) {
                endLink(it, disconnectError(code), true);
                return;
            }
        }
    });
}

// Blocks the caller until the radio's queue reaches it. Known peripherals are returned even if
// their device is gone. An unknown identifier with a present device gets a new peripheral named
// from it, and others are omitted, so the result keeps input order but may be shorter.
std::vector<std::shared_ptr<Peripheral>> SimulatedRadio::retrieve(const std::shared_ptr<CentralManager>& central,
                                                                  const std::vector<Uuid>& identifiers) {
    std::vector<std::shared_ptr<Peripheral>> found;
    queue_->sync([&] {
        for (const auto& id : identifiers) {
            std::shared_ptr<Peripheral> known;
            {
                std::lock_guard lock(central->mutex_);
                auto it = central->peripherals_.find(id);
                if (it != central->peripherals_.end()) known = it->second;
            }
            if (!known) {
                if (auto device = deviceWith(id)) {
                    known = central->peripheralFor(id, device->legacyUuid());
                    known->setName(device->name());
                }
            }
            if (known) found.push_back(known);
        }
    });
    return found;
}

// Blocks like retrieve. A link whose central has expired never matches.
std::vector<std::shared_ptr<Peripheral>> SimulatedRadio::connectedPeripherals(const CentralManager* central) {
    std::vector<std::shared_ptr<Peripheral>> found;
    queue_->sync([&] {
        for (const auto& [id, link] : links_)
            if (link.up && link.central.lock().get() == central) found.push_back(link.peripheral);
    });
    return found;
}

// --- GATT

void SimulatedRadio::discoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                      std::optional<std::vector<Uuid>> filter) {
    post([this, peripheral, filter = std::move(filter)] {
        Link* link = linkOf(peripheral);
        // A request on a peripheral without its own up link is dropped with no callback.
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        ++traffic_.requests;
        std::vector<Uuid> found;
        for (const auto& s : link->server->services())
            if (matches(filter, s.uuid)) found.push_back(s.uuid);
        deliver(central, [peripheral, found] {
            // Dropped if the peripheral is no longer connected by the time the central's queue
            // runs it.
            if (peripheral->state() != PeripheralState::connected) return;
            for (const auto& uuid : found) peripheral->addService(uuid);
            if (auto d = peripheral->delegate()) d->peripheralDidDiscoverServices(peripheral, std::nullopt);
        });
    });
}

void SimulatedRadio::discoverCharacteristics(const std::shared_ptr<Peripheral>& peripheral,
                                             const std::shared_ptr<Service>& service,
                                             std::optional<std::vector<Uuid>> filter) {
    post([this, peripheral, service, filter = std::move(filter)] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        ++traffic_.requests;
        std::vector<std::pair<Uuid, std::uint8_t>> found;
        for (const auto& s : link->server->services()) {
            // Characteristics are gathered from every device service whose uuid equals the
            // discovered service's.
            if (!(s.uuid == service->UUID())) continue;
            for (const auto& c : s.characteristics)
                if (matches(filter, c.uuid)) found.emplace_back(c.uuid, c.properties);
        }
        deliver(central, [peripheral, service, found] {
            if (peripheral->state() != PeripheralState::connected) return;
            for (const auto& [uuid, properties] : found) service->add(service, uuid, properties);
            if (auto d = peripheral->delegate())
                d->peripheralDidDiscoverCharacteristicsForService(peripheral, service, std::nullopt);
        });
    });
}

void SimulatedRadio::read(const std::shared_ptr<Peripheral>& peripheral,
                          const std::shared_ptr<Characteristic>& characteristic) {
    post([this, peripheral, characteristic] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        ++traffic_.requests;
        // The central-side properties decide. A characteristic without kPropertyRead gets
        // read-not-permitted and onRead is never called.
        ReadReply reply = (characteristic->properties() & kPropertyRead)
                              ? link->server->onRead(characteristic->UUID())
                              : ReadReply{{}, attributeError(kAttributeReadNotPermitted)};
        deliver(central, [peripheral, characteristic, reply] {
            // On error the cached value stays as it was, and only the delegate sees the error.
            if (!reply.error) characteristic->setValue(reply.value);
            if (auto d = peripheral->delegate())
                d->peripheralDidUpdateValueForCharacteristic(peripheral, characteristic, reply.error);
        });
    });
}

void SimulatedRadio::write(const std::shared_ptr<Peripheral>& peripheral,
                           const std::shared_ptr<Characteristic>& characteristic, Bytes data, WriteType type) {
    post([this, peripheral, characteristic, data = std::move(data), type] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        // Writes with response count as requests, and the others count as unansweredWrites.
        ++(type == WriteType::withResponse ? traffic_.requests : traffic_.unansweredWrites);
        // Captures by reference, which holds because it is only called within this task.
        auto confirm = [&](std::optional<Error> error) {
            deliver(central, [peripheral, characteristic, error] {
                if (auto d = peripheral->delegate())
                    d->peripheralDidWriteValueForCharacteristic(peripheral, characteristic, error);
            });
        };
        const bool withResponse = type == WriteType::withResponse;
        // For example, a write without response to a characteristic that has only kPropertyWrite
        // is dropped silently, while a write with response to it gets write-not-permitted.
        if (!(characteristic->properties() & (withResponse ? kPropertyWrite : kPropertyWriteWithoutResponse))) {
            if (withResponse) confirm(attributeError(kAttributeWriteNotPermitted));
            return;
        }
        // A dropped write never reaches the device and gets no confirmation, whichever its type.
        if (dropWrites_ > 0) {
            --dropWrites_;
            return;
        }
        // Only writes with response can fail this way, and the device never sees them.
        if (withResponse && failWrites_ > 0) {
            --failWrites_;
            return confirm(failWriteError_);
        }
        WriteReply reply = link->server->onWrite(characteristic->UUID(), data, type);
        if (!withResponse) return;
        // The device may have ended the link inside onWrite.
        link = linkOf(peripheral);
        if (!link) return;
        // Deferred writes queue in arrival order, and completeWriteFrom answers the oldest first.
        if (reply.kind == WriteReply::Kind::later)
            link->pendingConfirmations.push_back(characteristic);
        else
            confirm(reply.error);
    });
}

void SimulatedRadio::completeWriteFrom(const std::shared_ptr<PeripheralServer>& device, std::optional<Error> error) {
    post([this, device, error = std::move(error)] {
        Link* link = linkOf(device.get());
        // A completion with nothing pending, or after the link ended, does nothing.
        if (!link || !link->up || link->pendingConfirmations.empty()) return;
        auto central = link->central.lock();
        if (!central) return;
        auto characteristic = link->pendingConfirmations.front();
        link->pendingConfirmations.erase(link->pendingConfirmations.begin());
        auto peripheral = link->peripheral;
        deliver(central, [peripheral, characteristic, error] {
            if (auto d = peripheral->delegate())
                d->peripheralDidWriteValueForCharacteristic(peripheral, characteristic, error);
        });
    });
}

void SimulatedRadio::setNotify(const std::shared_ptr<Peripheral>& peripheral,
                               const std::shared_ptr<Characteristic>& characteristic, bool enabled) {
    post([this, peripheral, characteristic, enabled] {
        Link* link = linkOf(peripheral);
        if (!link || !link->up) return;
        auto central = link->central.lock();
        if (!central) return;
        ++traffic_.requests;
        std::optional<Error> error;
        // Without notify or indicate, the device is not asked and the answer is
        // request-not-supported.
        if (!(characteristic->properties() & (kPropertyNotify | kPropertyIndicate))) {
            error = attributeError(kAttributeRequestNotSupported);
        } else if (refuseNotify_ > 0) {
            --refuseNotify_;
            error = refuseNotifyError_;
        } else {
            error = link->server->onSubscribe(characteristic->UUID(), enabled);
        }
        // Looked up again after the device's hook, as in write.
        link = linkOf(peripheral);
        if (!link) return;
        // The subscribed set changes only on success, so after an error both sides keep their
        // previous state.
        if (!error) {
            if (enabled)
                link->subscribed.insert(characteristic->UUID());
            else
                link->subscribed.erase(characteristic->UUID());
        }
        deliver(central, [peripheral, characteristic, enabled, error] {
            if (!error) characteristic->setNotifying(enabled);
            if (auto d = peripheral->delegate())
                d->peripheralDidUpdateNotificationStateForCharacteristic(peripheral, characteristic, error);
        });
    });
}

void SimulatedRadio::notifyFrom(const std::shared_ptr<PeripheralServer>& device, const Uuid& characteristic,
                                Bytes value) {
    post([this, device, characteristic, value = std::move(value)] {
        Link* link = linkOf(device.get());
        // A value sent on a characteristic without a subscription is lost and uses up no drop
        // count.
        if (!link || !link->up || !link->subscribed.count(characteristic)) return;
        auto central = link->central.lock();
        if (!central) return;
        // One drop covers a whole value, including all of its fragments.
        if (dropNotifications_ > 0) {
            --dropNotifications_;
            return;
        }
        auto peripheral = link->peripheral;
        // For example, with fragment_ 20 a 45-byte value goes as 20, 20 and 5 bytes in three
        // callbacks. With no fragment size it goes whole. An empty value goes as one empty
        // notification, and piece 1 keeps the step from being zero.
        std::size_t piece = fragment_ > 0 ? fragment_ : std::max<std::size_t>(value.size(), 1);
        for (std::size_t at = 0; at < value.size() || (at == 0 && value.empty()); at += piece) {
            Bytes part(value.begin() + static_cast<long>(at),
                       value.begin() + static_cast<long>(std::min(value.size(), at + piece)));
            ++traffic_.notifications;
            deliver(central, [peripheral, characteristic, part] {
                // A characteristic the central has not discovered, or a peripheral no longer
                // connected, drops the fragment.
                auto c = peripheral->findCharacteristic(characteristic);
                if (!c || peripheral->state() != PeripheralState::connected) return;
                c->setValue(part);
                if (auto d = peripheral->delegate())
                    d->peripheralDidUpdateValueForCharacteristic(peripheral, c, std::nullopt);
            });
            if (value.empty()) break;
        }
    });
}

}  // namespace platform::ble
