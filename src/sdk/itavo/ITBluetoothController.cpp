// The central controller: state, search, the blocking opens, close, the framed send and the
// reassembly and delivery of answers. The GATT side is in ITBluetoothControllerGatt.cpp.
#include "sdk/itavo/ITBluetoothController.h"

#include <future>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/device/DeviceInfo.h"
#include "platform/log/Log.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/FrameDump.h"
#include "sdk/itavo/MainThread.h"

namespace itavo {

using platform::ble::CentralManager;
using platform::ble::Error;
using platform::ble::ManagerState;
using platform::ble::Peripheral;

namespace {

// Tag that every log line of the controller carries, so its output can be filtered apart from the
// rest of the SDK.
constexpr const char* kLog = "itavo.ble";

// The queue every central-manager and peripheral callback runs on; one for the process.
std::shared_ptr<platform::SerialQueue> processQueue() {
    // The holder is allocated once and never deleted, so the queue is never destroyed during
    // static destruction at exit. Every call returns a share of the same serial queue, so all
    // manager and peripheral callbacks run one at a time, in order.
    static auto* queue =
        new std::shared_ptr<platform::SerialQueue>(std::make_shared<platform::SerialQueue>("aps.processUpgrade.queue"));
    return *queue;
}

// Runs the calling thread's loop until work has been handled or `limit` passes.
void runLoopOnce(platform::Duration limit) {
    // One turn only: it sleeps until work arrives or `limit` passes, then runs whatever was
    // posted. Callers that need a longer wait call it in a loop and re-check their flags after
    // each turn.
    platform::RunLoop& loop = platform::RunLoop::current();
    loop.waitForWork(platform::now() + limit);
    loop.drain();
}

// Pauses for `d`, the calling thread's loop turning all the while: work posted to it meanwhile
// (a wake-up of the open's wait) is handled, rather than left queued until the pause ends. The
// pause ends early once `stop` is set (whoever sets it wakes the loop).
void runLoopFor(platform::Duration d, const std::atomic<bool>& stop) {
    platform::RunLoop& loop = platform::RunLoop::current();
    const platform::Instant until = platform::now() + d;
    // Flags and deadline are checked again after every drain. An empty task posted by abandonOpens
    // is enough to end waitForWork early, so a set `stop` is seen within one turn rather than at
    // `until`.
    while (!stop.load() && platform::now() < until) {
        loop.waitForWork(until);
        loop.drain();
    }
}

// Disconnect codes that end an open's wait at once. Any other code, including 0 when the
// disconnect carries no error, leaves startopen_ alone, so the wait goes on until the time-out
// timer or an abandon.
bool endsOpenWait(int code) {
    switch (code) {
        case platform::ble::kDisconnectUnknown:
        case platform::ble::kDisconnectConnectionTimeout:
        case platform::ble::kDisconnectPeripheralDisconnected:
        case platform::ble::kDisconnectConnectionFailed:
        case platform::ble::kDisconnectPeerRemovedPairingInformation:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::shared_ptr<ITBluetoothController> ITBluetoothController::getInstance() {
    // Same never-freed holder as processQueue. Every call to getInstance returns the one shared
    // controller, while create() makes a separate one each time.
    static auto* instance = new std::shared_ptr<ITBluetoothController>(create());
    return *instance;
}

std::shared_ptr<ITBluetoothController> ITBluetoothController::create() {
    // Plain `new` because the constructor is private and std::make_shared cannot reach it. The
    // result is owned by a shared_ptr from the start, which weak_from_this in open() and the
    // callbacks needs.
    return std::shared_ptr<ITBluetoothController>(new ITBluetoothController());
}

// The current wrapper starts out empty rather than null, so myCurrentPeripheral() has a value
// before any open. closeLink and waitForLink use it without a null check.
ITBluetoothController::ITBluetoothController()
    : delivery_(std::make_unique<platform::SerialQueue>("itavo.ble.delivery")),
      myCurrentPeripheral_(std::make_shared<ItavoMyPeripheral>()) {}

ITBluetoothController::~ITBluetoothController() {
    // A link still up is cancelled with the controller.
    if (comm_state_.load() && manager_ && myCurrentPeripheral_) {
        // Runs only when the link counts as up and a manager and a peripheral exist. Otherwise
        // there is nothing to cancel.
        if (auto p = myCurrentPeripheral_->peripheral.get()) manager_->cancelPeripheralConnection(p);
    }
}

void ITBluetoothController::open() {
    // The delegate is a weak reference to this controller. It is empty unless a shared_ptr owns
    // the controller, which getInstance and create guarantee.
    auto manager = CentralManager::initWithDelegate(weak_from_this(), processQueue());
    configureTransparentServiceUUID(std::nullopt, std::nullopt, std::nullopt);
    configureDeviceInformationServiceUUID(std::nullopt, std::nullopt);
    {
        // The new manager replaces the old one under the lock. The cached characteristics belong
        // to the old link and are dropped with it.
        std::lock_guard lock(mutex_);
        manager_ = std::move(manager);
        transparentDataWriteChar_.reset();
        transparentDataReadChar_.reset();
    }
    // Cleared after the swap, so a reopened controller never reports a usable link until the
    // set-up sequence calls setLinkUp again.
    comm_state_.store(false);
}

void ITBluetoothController::setOwner(std::weak_ptr<ControllerOwner> owner) {
    std::lock_guard lock(mutex_);
    owner_ = std::move(owner);
}

std::shared_ptr<CentralManager> ITBluetoothController::manager() const {
    std::lock_guard lock(mutex_);
    return manager_;
}

void ITBluetoothController::setCommunication(std::weak_ptr<CommunicationCallBack> callback) {
    std::lock_guard lock(mutex_);
    itcommunicatCallBack_ = std::move(callback);
}

std::shared_ptr<CommunicationCallBack> ITBluetoothController::itcommunicatCallBack() const {
    std::lock_guard lock(mutex_);
    return itcommunicatCallBack_.lock();
}

void ITBluetoothController::setItdeviceListener(std::weak_ptr<DeviceSearchListener> listener) {
    std::lock_guard lock(mutex_);
    itdeviceListener_ = std::move(listener);
}

std::shared_ptr<DeviceSearchListener> ITBluetoothController::itdeviceListener() const {
    std::lock_guard lock(mutex_);
    return itdeviceListener_.lock();
}

void ITBluetoothController::setWaiter(std::weak_ptr<platform::RunLoop> loop) {
    std::lock_guard lock(mutex_);
    waiter_ = std::move(loop);
}

// The weak handle is copied under the lock, but the post happens after the lock is released, so
// mutex_ is not held while another loop's queue is touched. The empty task exists only to make
// that loop's waitForWork return.
void ITBluetoothController::wakeWaiter() {
    std::shared_ptr<platform::RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        loop = waiter_.lock();
    }
    if (loop) loop->post([] {});
}

void ITBluetoothController::setLinkUp() {
    // comm_state_ is stored before startopen_. waitForLink stops when it sees startopen_ and then
    // reads comm_state_, so this order means it reports success.
    comm_state_.store(true);
    startopen_.store(true);
    wakeWaiter();
}

std::vector<std::shared_ptr<ItavoMyPeripheral>> ITBluetoothController::devicesList() const {
    std::lock_guard lock(mutex_);
    return devicesList_;
}

std::shared_ptr<ItavoMyPeripheral> ITBluetoothController::connectedPeripheral() const {
    std::lock_guard lock(mutex_);
    return connectedPeripheral_;
}

std::shared_ptr<ItavoMyPeripheral> ITBluetoothController::myCurrentPeripheral() const {
    std::lock_guard lock(mutex_);
    return myCurrentPeripheral_;
}

std::string ITBluetoothController::hardwareRevision() const {
    std::lock_guard lock(mutex_);
    return hardwareRevision_;
}

std::string ITBluetoothController::firmwareRevision() const {
    std::lock_guard lock(mutex_);
    return firmwareRevision_;
}

std::shared_ptr<ItavoMyPeripheral> ITBluetoothController::wrapperFor(
    const std::shared_ptr<Peripheral>& peripheral) const {
    std::lock_guard lock(mutex_);
    // Peripherals are matched by shared_ptr identity, not by identifier. The first match wins.
    for (const auto& w : devicesList_)
        if (w->peripheral.get() == peripheral) return w;
    return nullptr;
}

std::shared_ptr<ItavoMyPeripheral> ITBluetoothController::indexedWrapper() const {
    std::lock_guard lock(mutex_);
    // devicesListIndex_ starts at 0, so before any open this returns the first listed reader, if
    // the list has one. A negative or stale index yields null.
    if (devicesListIndex_ < 0 || static_cast<std::size_t>(devicesListIndex_) >= devicesList_.size()) return nullptr;
    return devicesList_[static_cast<std::size_t>(devicesListIndex_)];
}

// --- Central state

void ITBluetoothController::centralManagerDidUpdateState(CentralManager& central) {
    // Set on every state report, not only when the radio is on. A waiter on bleComplete therefore
    // learns that the manager has answered, whatever its state.
    bleComplete_.store(true);
    const ManagerState state = central.state();
    // Any state other than poweredOn drops the link flag. Only poweredOff also reports error 14 to
    // the listener.
    if (state != ManagerState::poweredOn) comm_state_.store(false);
    wakeWaiter();
    if (state == ManagerState::poweredOff) {
        if (auto cb = itcommunicatCallBack()) cb->onError(14, "从控制中心关掉了蓝牙");
    }
}

// --- Discovery

void ITBluetoothController::centralManagerDidDiscoverPeripheral(CentralManager&,
                                                                const std::shared_ptr<Peripheral>& peripheral,
                                                                const platform::ble::AdvertisementData& advertisement,
                                                                int) {
    // Peripherals that advertise no local name are never listed or announced.
    if (!advertisement.localName) return;
    addDiscoverPeripheral(peripheral, *advertisement.localName);
}

void ITBluetoothController::addDiscoverPeripheral(const std::shared_ptr<Peripheral>& peripheral,
                                                  const std::string& name) {
    std::shared_ptr<ItavoMyPeripheral> wrapper;
    {
        std::lock_guard lock(mutex_);
        // A peripheral seen again only gets its name refreshed, and the early return means it is
        // not announced twice. Only a new wrapper reaches the main-thread announcement below.
        for (const auto& w : devicesList_) {
            if (w->peripheral.get() == peripheral) {
                w->advName.set(name);
                return;
            }
        }
        wrapper = std::make_shared<ItavoMyPeripheral>(peripheral, name);
        devicesList_.push_back(wrapper);
    }
    // Announced from a background thread that hands the reader to the main thread.
    platform::GlobalQueue::async([weak = weak_from_this(), wrapper] {
        // The task holds only a weak reference, so a controller destroyed in the meantime
        // announces nothing.
        auto self = weak.lock();
        if (!self) return;
        onMainAndWait([self, wrapper] { self->updateUI(wrapper); }, true);
    });
}

void ITBluetoothController::updateUI(const std::shared_ptr<ItavoMyPeripheral>& wrapper) {
    auto listener = itdeviceListener();
    if (!listener) return;
    // The listener first gets the raw peripheral, then a two-entry map. For identifier "X" and
    // name "N" the map is {"X": "N", "mainKey": "X"}.
    auto peripheral = wrapper->peripheral.get();
    listener->discoverOneDevice(peripheral);
    std::string key = peripheral ? peripheral->identifier().UUIDString() : std::string();
    // When the system version is below 7.0 or there is no identifier, both entries use the key
    // "00000000".
    if (platform::device::DeviceInfo::systemVersionNumber() < 7.0 || key.empty()) key = "00000000";
    listener->discoverBLeDevice({{key, wrapper->advName.get()}, {"mainKey", key}});
}

void ITBluetoothController::startScan() {
    {
        std::lock_guard lock(mutex_);
        // A fresh search forgets every earlier reader, and any pending restart timer is cancelled
        // before a new one is scheduled.
        devicesList_.clear();
        if (scanTimer_) scanTimer_->invalidate();
    }
    // A one-shot timer 500 ms later stops any running scan and starts one with no service filter.
    // It holds only a weak reference, so it does nothing once the controller is gone.
    auto timer = platform::Timer::scheduled(std::chrono::milliseconds(500), false, [weak = weak_from_this()](auto&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto m = self->manager()) {
            m->stopScan();
            m->scanForPeripheralsWithServices(std::nullopt);
        }
    });
    // The timer is stored after scheduling, under the lock, so a second startScan can invalidate
    // it.
    std::lock_guard lock(mutex_);
    scanTimer_ = std::move(timer);
}

void ITBluetoothController::stopScan() {
    if (auto m = manager()) m->stopScan();
}

void ITBluetoothController::centralManagerDidRetrievePeripherals(
    CentralManager& central, const std::vector<std::shared_ptr<Peripheral>>& peripherals) {
    // An empty retrieval ends the open's wait as a failure. comm_state_ is false and startopen_ is
    // true, so waitForLink returns −1 without waiting for its time-out.
    if (peripherals.empty()) {
        comm_state_.store(false);
        startopen_.store(true);
        wakeWaiter();
        return;
    }
    // Each retrieved peripheral is registered, asked to connect and made the current wrapper. With
    // several, the last one stays current.
    for (const auto& p : peripherals) {
        addDiscoverPeripheral(p, p->name().value_or(""));
        central.connectPeripheral(p);
        auto current = myCurrentPeripheral();
        current->advName.set(p->name().value_or(""));
        current->peripheral.set(p);
    }
}

// --- Opening

int ITBluetoothController::openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> callback,
                                      long timeoutMs) {
    // The callback is replaced even when a link is already up. In that case the call answers 0 at
    // once and opens nothing.
    setCommunication(std::move(callback));
    if (comm_state_.load()) return 0;
    // The wait starts now: a link that comes up from here on (during the sleep, or as soon
    // as it is asked for) ends it, rather than being forgotten until the time-out.
    startopen_.store(false);
    setWaiter(platform::RunLoop::currentHandle());
    // One second in which the caller's loop keeps turning. It returns false only when abandonOpens
    // arrives during it.
    if (!pauseBeforeLink()) return -1;
    stopScan();
    auto manager = this->manager();
    // Lookup by identifier happens only on system version 7.0 or later and only for text that
    // parses as a UUID. When several peripherals match, the last one is used.
    if (manager && platform::device::DeviceInfo::systemVersionNumber() >= 7.0) {
        std::shared_ptr<Peripheral> peripheral;
        if (auto uuid = platform::ble::Uuid::fromString(identifier)) {
            auto found = manager->retrievePeripheralsWithIdentifiers({*uuid});
            if (!found.empty()) peripheral = found.back();
        }
        // When nothing is found, nothing is asked for. The wait then ends only through the timer,
        // a disconnect code or an abandon.
        if (peripheral) {
            const std::string name = peripheral->name().value_or("");
            addDiscoverPeripheral(peripheral, name);
            manager->connectPeripheral(peripheral);
            auto current = myCurrentPeripheral();
            current->advName.set(name);
            current->peripheral.set(peripheral);
        } else if (logging()) {
            platform::log::info(kLog) << "no reader known as " << identifier;
        }
    }
    return waitForLink(timeoutMs);
}

int ITBluetoothController::openDevice(const std::shared_ptr<Peripheral>& peripheral,
                                      std::weak_ptr<CommunicationCallBack> callback, long timeoutMs) {
    setCommunication(std::move(callback));
    if (comm_state_.load()) return 0;
    // The wait starts now: a link that comes up from here on (during the sleep, or as soon
    // as it is asked for) ends it, rather than being forgotten until the time-out.
    startopen_.store(false);
    setWaiter(platform::RunLoop::currentHandle());
    if (!pauseBeforeLink()) return -1;
    stopScan();
    std::shared_ptr<ItavoMyPeripheral> wrapper;
    {
        std::lock_guard lock(mutex_);
        // Only a peripheral already in the device list is connected. The matching entry becomes
        // the indexed, current and connected wrapper, so the GATT callbacks and sends go to it.
        for (std::size_t i = 0; i < devicesList_.size(); ++i) {
            if (devicesList_[i]->peripheral.get() == peripheral) {
                devicesListIndex_ = static_cast<int>(i);
                wrapper = devicesList_[i];
                myCurrentPeripheral_ = wrapper;
                connectedPeripheral_ = wrapper;
                break;
            }
        }
    }
    if (wrapper) {
        if (auto manager = this->manager()) manager->connectPeripheral(peripheral);
        // The status is set to 1 right after the connect request. connectDevice skips any wrapper
        // whose status is not 0.
        wrapper->connectStaus.set(1);
    }
    return waitForLink(timeoutMs);
}

bool ITBluetoothController::pauseBeforeLink() {
    // The loop is known before the flag is looked at: an open given up from here on wakes it.
    {
        std::lock_guard lock(mutex_);
        // opener_ is recorded before the flag is first read. abandonOpens stores the flag before
        // reading opener_, so the pause either sees the flag or receives the wake-up post.
        opener_ = platform::RunLoop::currentHandle();
    }
    runLoopFor(std::chrono::seconds(1), openAbandoned_);
    return !openAbandoned_.load();
}

void ITBluetoothController::abandonOpens() {
    // Stored before the loop handle is read, which pairs with the order in pauseBeforeLink. The
    // flag stays set until resumeOpens, so later opens fail at their pause too.
    openAbandoned_.store(true);
    std::shared_ptr<platform::RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        loop = opener_.lock();
    }
    if (loop) loop->post([] {});
}

int ITBluetoothController::waitForLink(long timeoutMs) {
    // Only whole seconds count. For example, 2500 ms gives a 2 s timer.
    const auto seconds = std::chrono::seconds(timeoutMs / 1000);
    // The timer runs on the main run loop. When it fires, it sets startopen_ and clears
    // comm_state_, which ends the loop below with −1.
    auto timer = platform::RunLoop::main().after(seconds, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->calldelegateonBluetoothCommTimeOut();
    });
    {
        std::lock_guard lock(mutex_);
        initTimeOutFlag_ = timer;
    }
    // A link that came up during the first second's pause (its wake-up handled then) ends the
    // wait at once.
    auto waiting = [this] { return !startopen_.load() && !openAbandoned_.load(); };
    // The first check uses a 100 ms turn. After that the wait alternates a 500 ms abandon-aware
    // pause with a 1 s turn, and checks both flags between them.
    if (waiting()) runLoopOnce(std::chrono::milliseconds(100));
    while (waiting()) {
        runLoopFor(std::chrono::milliseconds(500), openAbandoned_);
        if (waiting()) runLoopOnce(std::chrono::seconds(1));
    }
    // The timer is cancelled before the result is read. A late time-out would otherwise clear
    // comm_state_ on a link that has just come up.
    timer->invalidate();
    {
        std::lock_guard lock(mutex_);
        initTimeOutFlag_.reset();
    }
    const bool up = comm_state_.load();
    if (!up && openAbandoned_.load()) {
        // Nobody waits for this link any more: a connection still being made is called off, so
        // that it cannot come up later for nobody (or keep the reader from the next search).
        auto manager = this->manager();
        // The cancel applies only to a given-up open whose link is not up. It targets the current
        // wrapper's peripheral, which both opens point at the reader they asked for.
        if (auto p = myCurrentPeripheral()->peripheral.get(); manager && p) manager->cancelPeripheralConnection(p);
        if (logging()) platform::log::info(kLog) << "the open was given up";
    }
    if (logging()) platform::log::info(kLog) << (up ? "蓝牙连接成功" : "蓝牙连接失败");
    // The result is taken from comm_state_ as read after the wait, not from which flag ended it.
    return up ? 0 : -1;
}

void ITBluetoothController::calldelegateonBluetoothCommTimeOut() {
    // startopen_ ends the wait and the cleared comm_state_ makes the result −1. The link is not
    // cancelled here.
    startopen_.store(true);
    comm_state_.store(false);
    if (logging()) platform::log::info(kLog) << "蓝牙连接超时";
}

void ITBluetoothController::connectDevice(const std::shared_ptr<ItavoMyPeripheral>& wrapper) {
    // Only a wrapper whose status is 0 is connected, so a repeated call on a wrapper marked 1 by
    // openDevice does nothing.
    if (!wrapper || wrapper->connectStaus.get() != 0) return;
    auto manager = this->manager();
    if (auto p = wrapper->peripheral.get(); manager && p) manager->connectPeripheral(p);
}

void ITBluetoothController::disconnectDevice(const std::shared_ptr<ItavoMyPeripheral>& wrapper) {
    auto manager = this->manager();
    if (!wrapper || !manager) return;
    if (auto p = wrapper->peripheral.get()) manager->cancelPeripheralConnection(p);
}

void ITBluetoothController::removeMyPeripheral(const std::shared_ptr<Peripheral>& peripheral) {
    std::lock_guard lock(mutex_);
    for (auto it = devicesList_.begin(); it != devicesList_.end(); ++it) {
        // Only the first wrapper with this peripheral is reset and removed, and its status goes
        // back to 0 for holders that keep it.
        if ((*it)->peripheral.get() == peripheral) {
            (*it)->connectStaus.set(0);
            devicesList_.erase(it);
            return;
        }
    }
}

void ITBluetoothController::centralManagerDidFailToConnectPeripheral(CentralManager&,
                                                                     const std::shared_ptr<Peripheral>& peripheral,
                                                                     const std::optional<Error>& error) {
    // A failed connection is only logged. It does not end an open's wait, which goes on to its
    // time-out.
    if (logging())
        platform::log::info(kLog) << "connection to " << peripheral->description() << " failed ("
                                  << (error ? error->code : 0) << ")";
}

void ITBluetoothController::centralManagerDidDisconnectPeripheral(CentralManager&,
                                                                  const std::shared_ptr<Peripheral>& peripheral,
                                                                  const std::optional<Error>& error) {
    // Every disconnect clears the link flag. This also ends closeLink's wait, which the wake-up
    // further down lets the waiting loop notice at once.
    comm_state_.store(false);
    const int code = error ? error->code : 0;
    if (endsOpenWait(code)) startopen_.store(true);
    std::shared_ptr<ControllerOwner> owner;
    {
        std::lock_guard lock(mutex_);
        owner = owner_.lock();
        // Wrappers for this peripheral in connectedList_ get status 0 and leave the list. Those in
        // devicesList_ keep theirs.
        for (const auto& w : connectedList_)
            if (w->peripheral.get() == peripheral) w->connectStaus.set(0);
        std::erase_if(connectedList_, [&](const auto& w) { return w->peripheral.get() == peripheral; });
    }
    // Runs outside the lock so the session's timer code cannot contend with mutex_.
    if (owner) owner->invalidateCommandTimer();
    wakeWaiter();
    if (logging()) platform::log::info(kLog) << "disconnected " << peripheral->description() << " (" << code << ")";
    // The listener hears every disconnect, including one asked for by closeLink. The code is 0 and
    // the text is empty when the disconnect carries no error.
    if (auto cb = itcommunicatCallBack()) cb->onError(code, error ? error->description : std::string());
}

// --- Closing

void ITBluetoothController::closeDevice() {
    closeLink([this] { return itcommunicatCallBack(); });
}

void ITBluetoothController::closeDeviceTelling(const std::weak_ptr<CommunicationCallBack>& listener) {
    // Capturing `listener` by reference is enough because closeLink calls `told` before it
    // returns.
    closeLink([&] { return listener.lock(); });
}

void ITBluetoothController::closeLink(const std::function<std::shared_ptr<CommunicationCallBack>()>& told) {
    auto current = myCurrentPeripheral();
    // Sending and notifications are switched off even when no link is up. Only the cancel, the
    // wait and closeOk need a live link.
    current->canSendData.set(false);
    current->setTransDataNotification(false);
    if (!comm_state_.load()) return;
    auto manager = this->manager();
    if (auto p = current->peripheral.get(); manager && p) manager->cancelPeripheralConnection(p);
    // The link counts as closed when the disconnect arrives, or at the latest after
    // kCloseWait: a reader that never answers must not hold the caller for ever.
    // The caller's run loop keeps turning meanwhile, as during the opens; the disconnect
    // wakes it.
    const platform::Instant deadline = platform::now() + kCloseWait;
    setWaiter(platform::RunLoop::currentHandle());
    // Turns of at most 100 ms, each ending early when the disconnect wakes the loop. Example: 4.95
    // s into the 5 s wait, the last turn is 50 ms.
    while (comm_state_.load()) {
        const platform::Instant now = platform::now();
        if (now >= deadline) {
            platform::log::warning(kLog) << "no disconnect within " << kCloseWait.count() / 1000000000
                                         << " s; the link counts as closed";
            comm_state_.store(false);
            break;
        }
        runLoopOnce(std::min<platform::Duration>(deadline - now, std::chrono::milliseconds(100)));
    }
    // Marks any open's wait as ended. closeOk then goes to whoever `told` names, and nobody hears
    // it when that is null.
    startopen_.store(true);
    if (auto cb = told()) cb->closeOk();
}

// --- Sending

int ITBluetoothController::sendTransparentData(ByteView payload, long) {
    {
        std::lock_guard lock(mutex_);
        // A new command starts a new answer: whatever was half reassembled is dropped.
        reassembler_.reset();
    }
    if (payload.size() > kMaxPayload) {
        platform::log::warning(kLog) << "payload of " << payload.size() << " bytes not sent (at most " << kMaxPayload
                                     << ")";
        if (auto cb = itcommunicatCallBack()) cb->onError(-1, "发送数据过长");
        return -1;
    }
    // This line only logs; a payload starting with 0x01 is framed and sent like any other.
    if (!payload.empty() && payload[0] == 0x01 && logging()) platform::log::info(kLog) << "8583协议命令,不需要启动超时";
    const Bytes frame = *buildHostFrame(payload);
    if (logging()) {
        auto line = platform::log::info(kLog);
        line << "send ";
        dumpHostFrame(line, frame);
    }
    // With no connected wrapper, nothing is sent and the call still answers 0.
    auto wrapper = connectedPeripheral();
    if (!wrapper) return 0;
    // A hardware-revision read is requested before every send.
    wrapper->readHardwareRevision();
    auto write = wrapper->transparentDataWriteChar.get();
    {
        std::lock_guard lock(mutex_);
        // The cached characteristics follow the wrapper at each send.
        transparentDataWriteChar_ = write;
        transparentDataReadChar_ = wrapper->transparentDataReadChar.get();
    }
    if (!write) return 0;
    // Type 0 when the characteristic has the plain write property, 1 otherwise. The wrapper
    // chooses how each type is written.
    const int type = (write->properties() & platform::ble::kPropertyWrite) ? 0 : 1;
    // Consecutive pieces of at most kPieceBytes, in order. A 100-byte frame goes out as 45, 45 and
    // 10 bytes.
    for (std::size_t at = 0; at < frame.size(); at += kPieceBytes)
        wrapper->sendTransparentData(ByteView(frame).subspan(at, std::min(kPieceBytes, frame.size() - at)), type);
    return 0;
}

// --- Receiving

void ITBluetoothController::MyPeripheralDidReceiveTransparentData(ItavoMyPeripheral&, ByteView data) {
    std::optional<AnswerReassembler::Outcome> outcome;
    {
        std::lock_guard lock(mutex_);
        // The reassembler is shared with sendTransparentData's reset, hence the lock. No outcome
        // means the piece was kept and the frame is not complete yet.
        outcome = reassembler_.take(data);
    }
    if (!outcome) return;
    auto weak = weak_from_this();
    switch (outcome->kind) {
        case AnswerReassembler::Outcome::Kind::frame:
            // Every outcome goes to the single delivery queue, so frames and errors reach the
            // parser and listener in arrival order, off the callback queue.
            delivery_->async([weak, frame = std::move(outcome->frame)] {
                if (auto self = weak.lock()) self->calldelegateBluetoothReceive(frame);
            });
            return;
        case AnswerReassembler::Outcome::Kind::lengthError:
            delivery_->async([weak] {
                if (auto self = weak.lock()) self->calldelegateBluetoothError("数据长度错误");
            });
            return;
        case AnswerReassembler::Outcome::Kind::checkError:
            delivery_->async([weak] {
                if (auto self = weak.lock()) self->calldelegateBluetoothError("数据校验失败");
            });
            return;
    }
}

void ITBluetoothController::calldelegateBluetoothReceive(const Bytes& frame) {
    // Set before parsing, even if no owner or listener exists. isOverTime reads it to tell that an
    // answer came.
    isRecieveData_.store(true);
    std::shared_ptr<ControllerOwner> owner;
    {
        std::lock_guard lock(mutex_);
        owner = owner_.lock();
    }
    if (!owner) return;
    auto res = std::make_unique<SwiperResult>();
    // The owner's parser fills `res`. Its code alone picks the listener call, and codes not listed
    // below reach the listener not at all.
    const ParseCode code = owner->ParseResult(frame.data(), static_cast<int>(frame.size()), res.get());
    auto cb = itcommunicatCallBack();
    if (!cb) return;
    switch (code) {
        case ParseCode::recordReady:
            // `res` is freed when this method returns, so the listener must copy what it needs
            // during dataArrive.
            cb->dataArrive(res.get(), 0);
            return;
        case ParseCode::waitingForCard:
            cb->onWaitingForCardSwipe();
            return;
        case ParseCode::readerTimedOut:
            cb->onTimeout();
            return;
        case ParseCode::deliveredOnMain:  // −8: the reader waits for the cardholder
            cb->EmvOperationWaitiing();
            return;
        default:
            return;
    }
}

void ITBluetoothController::calldelegateBluetoothError(const std::string& text) {
    // Every frame fault is logged as a warning whatever the debug flag, then reported as onError
    // −1 with the same text.
    platform::log::warning(kLog) << "回调数据错误 " << text;
    if (auto cb = itcommunicatCallBack()) cb->onError(-1, text);
}

// --- Offered helpers

void ITBluetoothController::isOverTime(long ms) {
    // This blocks the calling thread in 1 s sleeps, checking the flag before each. For example,
    // 3500 ms gives 3 checks and 3 s at most.
    for (long s = 0; s < ms / 1000; ++s) {
        if (isRecieveData_.load()) return;
        platform::Clock::get().sleepFor(std::chrono::seconds(1));
    }
    if (isRecieveData_.load()) return;
    // onTimeout is posted to a background queue, so it reaches the listener after this method
    // returns.
    platform::GlobalQueue::async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        platform::log::info(kLog) << "发送数据超时";
        if (auto cb = self->itcommunicatCallBack()) cb->onTimeout();
    });
}

std::string ITBluetoothController::BinToHex(ByteView bytes, std::size_t offset, std::size_t length) {
    // An offset at or past the end gives an empty text.
    if (offset >= bytes.size()) return {};
    // The length is clamped three ways. For example, bytes {0xAB, 0x01} with offset 0 and length 5
    // give "ab01".
    length = std::min({length, bytes.size() - offset, std::size_t{2047}});
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes.subspan(offset, length)) {
        // The high nibble comes first, as lower-case digits: 0xAB gives 'a' then 'b'.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace itavo
