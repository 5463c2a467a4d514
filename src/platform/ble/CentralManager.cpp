// The central role over the installed radio.
#include "platform/ble/CentralManager.h"

#include "platform/ble/Radio.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"

namespace platform::ble {

std::shared_ptr<CentralManager> CentralManager::initWithDelegate(std::weak_ptr<CentralManagerDelegate> delegate,
                                                                 std::shared_ptr<SerialQueue> queue) {
    // Takes whichever radio is installed at this moment; radio_ is const, so installing another
    // backend later does not move an existing central.
    return initWithRadio(Radio::current(), std::move(delegate), std::move(queue));
}

std::shared_ptr<CentralManager> CentralManager::initWithRadio(std::shared_ptr<Radio> radio,
                                                              std::weak_ptr<CentralManagerDelegate> delegate,
                                                              std::shared_ptr<SerialQueue> queue) {
    // The constructor is private, so make_shared cannot reach it. The radio is told only after the
    // central is owned by a shared_ptr, since attach keeps a pointer the radio can lock.
    std::shared_ptr<CentralManager> central(new CentralManager(radio, std::move(delegate), std::move(queue)));
    radio->attach(central);
    return central;
}

CentralManager::CentralManager(std::shared_ptr<Radio> radio, std::weak_ptr<CentralManagerDelegate> delegate,
                               std::shared_ptr<SerialQueue> queue)
    : radio_(std::move(radio)), queue_(std::move(queue)), delegate_(std::move(delegate)) {}

// Only the raw pointer is passed, because no shared_ptr to this central can be made any more
// during destruction; the radio matches it against the centrals it keeps.
CentralManager::~CentralManager() { radio_->detach(this); }

namespace {
// One flag for the whole process, atomic so that any thread may read or switch it without the
// central's mutex.
std::atomic<bool> gAvailable{true};
}

bool CentralManager::isAvailable() { return gAvailable.load(); }

void CentralManager::setAvailable(bool available) { gAvailable.store(available); }

std::shared_ptr<CentralManagerDelegate> CentralManager::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void CentralManager::setDelegate(std::weak_ptr<CentralManagerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void CentralManager::post(std::function<void()> task) {
    // Without a queue, callbacks run on the main run loop.
    if (queue_)
        queue_->async(std::move(task));
    else
        postMain(std::move(task));
}

std::shared_ptr<Peripheral> CentralManager::peripheralFor(const Uuid& identifier, const std::string& legacyUuid) {
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty slot on first use, so each identifier maps to exactly one
    // Peripheral per central, and later calls return that same object.
    auto& slot = peripherals_[identifier];
    if (!slot) {
        slot = std::make_shared<Peripheral>(identifier, legacyUuid, weak_from_this());
    } else if (!legacyUuid.empty() && slot->UUID().empty()) {
        slot->setUUID(legacyUuid);  // learnt since, through a link
    }
    return slot;
}

void CentralManager::scanForPeripheralsWithServices(std::optional<std::vector<Uuid>> serviceUUIDs,
                                                    ScanOptions options) {
    {
        // Under the lock the report is taken under, so the report cannot pass it unseen.
        std::lock_guard lock(mutex_);
        // A second call while the state is still unknown overwrites the first pending scan; only
        // the last one asked is started.
        if (state() == ManagerState::unknown) {
            pendingScan_ = PendingScan{std::move(serviceUUIDs), options};
            return;
        }
    }
    // The state is read again outside the lock: if the first report arrived in between, the scan
    // takes one of the paths below instead of waiting.
    if (state() != ManagerState::poweredOn) {
        radio_->scanWhileOff(shared_from_this(), std::move(serviceUUIDs), options);
        return;
    }
    // Set before the radio is asked, so isScanning() reads true as soon as the call returns.
    scanning_.store(true);
    radio_->scan(shared_from_this(), std::move(serviceUUIDs), options);
}

void CentralManager::stateReported(ManagerState state) {
    std::optional<PendingScan> pending;
    {
        std::lock_guard lock(mutex_);
        // The state is stored under the same lock that guards pendingScan_, so a scan asked
        // concurrently either is queued before this swap or sees the new state.
        state_.store(state);
        if (state != ManagerState::poweredOn) scanning_.store(false);
        // The pending scan is taken out whatever the state, so a report other than poweredOn drops
        // it rather than keeping it for a later report.
        pending.swap(pendingScan_);
    }
    if (!pending || state != ManagerState::poweredOn) return;
    scanning_.store(true);
    radio_->scan(shared_from_this(), std::move(pending->services), pending->options);
}

void CentralManager::stopScan() {
    {
        std::lock_guard lock(mutex_);
        // Dropping the pending scan keeps a later first report from starting a scan that was
        // already stopped.
        pendingScan_.reset();
    }
    scanning_.store(false);
    radio_->stopScan(this);
}

void CentralManager::connectPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    if (!peripheral) return;
    // The peripheral's state is left as it is; the radio decides whether this call may lead to a
    // connection.
    if (state() != ManagerState::poweredOn) {
        radio_->connectWhileOff(shared_from_this(), peripheral);
        return;
    }
    auto state = peripheral->state();
    // Marked connecting before the radio is asked, so a later connect for the same peripheral
    // returns here.
    if (state == PeripheralState::connected || state == PeripheralState::connecting) return;
    peripheral->setState(PeripheralState::connecting);
    radio_->connect(shared_from_this(), peripheral);
}

void CentralManager::cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) {
    if (!peripheral) return;
    // Passed on in every state; what happens to an attempt or a link is the radio's to decide.
    radio_->cancel(shared_from_this(), peripheral);
}

std::vector<std::shared_ptr<Peripheral>> CentralManager::retrievePeripheralsWithIdentifiers(
    const std::vector<Uuid>& identifiers) {
    // Answered on the caller's thread, unlike retrievePeripherals.
    return radio_->retrieve(shared_from_this(), identifiers);
}

void CentralManager::retrievePeripherals(const std::vector<Uuid>& identifiers) {
    auto self = shared_from_this();
    // The lookup runs in the radio's own context, and the answer is handed to deliver for the
    // central's callback queue; capturing self keeps the central alive until the delegate has
    // heard it.
    radio_->post([radio = radio_, self, identifiers] {
        auto found = radio->retrieve(self, identifiers);
        radio->deliver(self, [self, found] {
            if (auto d = self->delegate()) d->centralManagerDidRetrievePeripherals(*self, found);
        });
    });
}

void CentralManager::retrieveConnectedPeripherals() {
    auto self = shared_from_this();
    radio_->post([radio = radio_, self] {
        // connectedPeripherals takes a raw pointer, as detach and stopScan do.
        auto found = radio->connectedPeripherals(self.get());
        radio->deliver(self, [self, found] {
            if (auto d = self->delegate()) d->centralManagerDidRetrieveConnectedPeripherals(*self, found);
        });
    });
}

}  // namespace platform::ble
