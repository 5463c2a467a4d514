#include "readers/PosManager.h"

#include <span>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Log.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "readers/ItavoBlueToothVpos.h"
#include "readers/Log.h"
#include "readers/PosDeviceKind.h"
#include "sdk/itavo/vcom.h"

namespace readers {

namespace log = platform::log;
using platform::audio::RouteChangeReason;

// What an adapter holds as its first delegate: reports carry the adapter's generation, so
// those of an adapter that is no longer the current one reach nobody.
class PosManager::AdapterLink final : public PosResponse {
  public:
    AdapterLink(std::weak_ptr<PosManager> manager, std::uint64_t generation)
        : manager_(std::move(manager)), generation_(generation) {}

    void posResponseDataWithCardInfoModel(std::shared_ptr<CardInfoModel> model) override {
        if (auto manager = manager_.lock()) manager->relayFrom(generation_, std::move(model));
    }
    void onDeviceKind(int kind) override {
        if (auto manager = manager_.lock()) manager->deviceKindFrom(generation_, kind);
    }

  private:
    std::weak_ptr<PosManager> manager_;
    std::uint64_t generation_;
};

std::shared_ptr<PosManager> PosManager::getInstance() {
    // Lives for the whole run; never destroyed, as threads of the reader session may reach
    // it while the process ends.
    static auto* instance = new std::shared_ptr<PosManager>(create(PosAdapters::standard(), {}));
    return *instance;
}

std::shared_ptr<PosManager> PosManager::create(PosAdapters adapters, KindsSource kinds) {
    return std::shared_ptr<PosManager>(new PosManager(std::move(adapters), std::move(kinds)));
}

namespace {

std::mutex gCurrentMutex;
std::shared_ptr<PosManager> gCurrent;

}  // namespace

std::shared_ptr<PosManager> PosManager::current() {
    {
        std::lock_guard lock(gCurrentMutex);
        if (gCurrent) return gCurrent;
    }
    return getInstance();
}

void PosManager::setCurrent(std::shared_ptr<PosManager> manager) {
    std::lock_guard lock(gCurrentMutex);
    gCurrent = std::move(manager);
}

PosManager::PosManager(PosAdapters adapters, KindsSource kinds)
    : adapters_(std::move(adapters)), kinds_(std::move(kinds)) {}

PosManager::~PosManager() {
    if (routeToken_ != 0) platform::audio::AudioSession::shared().removeRouteChangeListener(routeToken_);
    if (time_) time_->invalidate();
    if (pos_) pos_->detach();
}

void PosManager::setAdapters(PosAdapters adapters) {
    std::lock_guard lock(mutex_);
    adapters_ = std::move(adapters);
}

PosAdapters PosManager::adapters() const {
    std::lock_guard lock(mutex_);
    return adapters_;
}

void PosManager::setAllowedKindsSource(KindsSource kinds) {
    std::lock_guard lock(mutex_);
    kinds_ = std::move(kinds);
}

std::string PosManager::allowedKindsText() const {
    KindsSource kinds;
    {
        std::lock_guard lock(mutex_);
        kinds = kinds_;
    }
    return kinds ? kinds().value_or("") : std::string();
}

std::shared_ptr<Pos> PosManager::pos() const {
    std::lock_guard lock(mutex_);
    return pos_;
}

void PosManager::onMain(std::function<void()> work) {
    if (platform::RunLoop::isMainThread()) {
        work();
        return;
    }
    std::weak_ptr<PosManager> weak = weak_from_this();
    platform::postMain([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work();
    });
}

// --- Adapters

std::shared_ptr<Pos> PosManager::createAdapter(const PosKind& kind, std::uint64_t& generation) {
    generation = 0;
    if (!kind.create) return nullptr;
    const std::uint64_t g = nextGeneration_++;
    auto adapter = kind.create(std::make_shared<AdapterLink>(weak_from_this(), g));
    if (adapter) generation = g;
    return adapter;
}

void PosManager::replaceAdapter(std::shared_ptr<Pos> adapter, std::uint64_t generation, int kind) {
    std::shared_ptr<Pos> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(pos_, adapter);
        current_ = adapter ? generation : 0;
    }
    currentKind_ = adapter ? kind : 0;
    // The old adapter stops listening to its reader session and reporting to anyone. A link
    // it opened (the bound BLE reader's) goes with it: nobody could use it any more, and left
    // open it would keep the next adapter from reading on that reader. An adapter that
    // replaces it was made after it had been let go of (letGoOfReplaced).
    if (old && old != adapter) old->detach();
}

void PosManager::letGoOfReplaced() {
    // The BLE session tells a closed link to the adapter it names, and a new BLE adapter names
    // itself there as it is made: closed after that, the link's close would reach the new
    // adapter, which would put the audio session they share back into the mode of no link. So
    // the adapter to be replaced is let go of first, its link with it; from then on, a link its
    // open still brings up is let go as well, its close told to that adapter alone, which hears
    // nothing any more.
    if (auto current = pos()) current->detach();
}

void PosManager::deviceKindFrom(std::uint64_t generation, int kind) {
    onMain([this, generation, kind] {
        if (!isCurrent(generation)) {
            log::info(kLogModule) << "kind " << kind << " from a reader no longer in use: ignored";
            return;
        }
        handleDeviceKind(kind);
    });
}

void PosManager::relayFrom(std::uint64_t generation, std::shared_ptr<CardInfoModel> model) {
    if (!isCurrent(generation)) {
        log::info(kLogModule) << "card data from a reader no longer in use: dropped";
        return;
    }
    relay(std::move(model));
}

void PosManager::relay(std::shared_ptr<CardInfoModel> model) {
    auto current = pos();
    auto receiver = current ? current->delegate() : nullptr;
    // An adapter that still reports to the manager has no screen to pass records to.
    if (!receiver || dynamic_cast<AdapterLink*>(receiver.get())) return;
    receiver->posResponseDataWithCardInfoModel(std::move(model));
}

void PosManager::posResponseDataWithCardInfoModel(std::shared_ptr<CardInfoModel> model) { relay(std::move(model)); }

// --- Start-up and the route

void PosManager::posNotification() {
    onMain([this] {
        if (routeToken_ == 0) {
            std::weak_ptr<PosManager> weak = weak_from_this();
            auto added = platform::audio::AudioSession::shared().addRouteChangeListener(
                [weak](RouteChangeReason reason) {
                    if (auto self = weak.lock()) self->outputDevice(reason);
                },
                routeToken_);
            if (!added.isOk()) log::warning(kLogModule) << "route changes cannot be watched: " << added.text();
        }
        pluggedType_ = readerInJack();
        replaceAdapter(nullptr, 0);
        // A reader already in the jack is identified as a plugged one is, once start-up has
        // handed over the allowed kinds (getDevice).
        enter(pluggedType_ ? Phase::readerAtStart : Phase::idle);
    });
}

bool PosManager::readerInJack() {
    // An audio IC adapter only to ask its reader session about the jack; dropped again.
    std::uint64_t generation = 0;
    auto probe = createAdapter(adapters().audioIC, generation);
    auto* session = probe ? probe->mVcom() : nullptr;
    const bool inJack = session && session->hasHeadset();
    if (probe) probe->detach();
    return inJack;
}

void PosManager::outputDevice(RouteChangeReason reason) {
    onMain([this, reason] {
        log::debug(kLogModule) << "~~" << static_cast<int>(reason);
        if (reason == RouteChangeReason::oldDeviceUnavailable)
            unplugged();
        else if (reason == RouteChangeReason::newDeviceAvailable)
            plugged();
    });
}

void PosManager::onDevicePlugged() {
    onMain([this] { plugged(); });
}

void PosManager::onDeviceUnPlugged() {
    onMain([this] { unplugged(); });
}

void PosManager::plugged() {
    if (id_.phase == Phase::readerAtStart) enter(Phase::idle);
    if (isPlugged_) return;
    isPlugged_ = true;
    ++plugs_;
    enter(Phase::plug);
    pluggedInitDevice();
}

void PosManager::pluggedInitDevice() {
    std::weak_ptr<PosManager> weak = weak_from_this();
    platform::postMain([weak, plug = plugs_] {
        auto self = weak.lock();
        // The reader went out before this turn came (a bouncing jack): no HUD and no close
        // timer for a plug that is over.
        if (!self || self->plugs_ != plug) return;
        // The HUD goes on the application's last window (a window's next responder is the
        // application, never a controller).
        const auto& windows = platform::ui::Application::shared().windows();
        self->v_ = windows.empty() ? nullptr : windows.back();
        self->armCloseTimer();
    });
    getDeviceKind();
    device_ = deviceWithString(allowedKindsText());
    log::debug(kLogModule) << "dev " << log::hex(itavo::Bytes{static_cast<std::uint8_t>(device_.load())});
    getDevice();
    pluggedType_ = true;
    log::info(kLogModule) << "刷卡器插入111";
}

void PosManager::armCloseTimer() {
    // The searching HUD for as long as the timer runs.
    if (auto shown = searchingHud_.lock()) shown->hide(true);
    if (v_) {
        auto hud = platform::ui::ProgressHUD::showHUDAddedTo(v_, true);
        hud->setMode(platform::ui::HUDMode::Indeterminate);
        hud->setLabelText(kSearchingText);
        // Taps and typing go on to the screen beneath: a person signing in or filling in a
        // form meanwhile loses nothing.
        hud->setUserInteractionEnabled(false);
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(true, kPlugTime);
        searchingHud_ = hud;
    }
    // One close timer at a time: an earlier plug's timer must not end this identification.
    if (time_) time_->invalidate();
    std::weak_ptr<PosManager> weak = weak_from_this();
    time_ = platform::RunLoop::main().after(kPlugTime, [weak] {
        if (auto s = weak.lock()) s->MBPclose();
    });
}

void PosManager::getDeviceKind() {
    if (deviceType_ == -1)
        deviceType_ = static_cast<int>(platform::store::UserDefaults::standard().integerForKey(kDeviceTypeKey));
}

void PosManager::MBPclose() {
    // A plug's identification still on the remembered BLE kind when its time is up: the
    // search, or the bound reader's link, has taken it all. That kind ends on its own (the
    // search's and the link's time-outs are shorter), and the kinds left then get time of
    // their own; meanwhile the reader in the jack is not taken for gone.
    if (id_.phase == Phase::plug && id_.trial == PosDeviceKindBluetooth) {
        log::info(kLogModule) << "the bound BLE reader took the identification's time: it is waited for";
        armCloseTimer();
        return;
    }
    if (!MBPType_) unplugged();
}

void PosManager::unplugged() {
    ++plugs_;
    hideHUD();
    // The identification under way ends here: nothing it still has on its way sets a reader up.
    enter(Phase::idle);
    if (time_) time_->invalidate();
    if (auto current = pos()) {
        // A read under way ends with the reader: its screen hears of it.
        auto receiver = current->delegate();
        if (receiver && !dynamic_cast<AdapterLink*>(receiver.get())) receiver->onDeviceUnPlugged();
        current->stop();
        current->close();
    }
    replaceAdapter(nullptr, 0);
    endHeldRead(true);
    deviceType_ = -1;
    pluggedType_ = false;
    // The printer went with its reader.
    posBigType_ = false;
    log::info(kLogModule) << "刷卡器拔出";
    isPlugged_ = false;
}

void PosManager::hideHUD() {
    if (v_) platform::ui::ProgressHUD::hideHUDForView(v_, true);
}

// --- Identification

void PosManager::getDevice(const std::optional<std::string>& kinds) {
    onMain([this, kinds] {
        if (id_.phase == Phase::readerAtStart) {
            // The reader found in the jack at start-up is identified as a plugged one is (the
            // searching HUD, the allowed kinds of the session record), once the task that hands
            // over the kinds is done: start-up settles "defDeviceType" after these calls. No
            // kind is tried on its own meanwhile.
            if (!id_.plugScheduled) {
                id_.plugScheduled = true;
                std::weak_ptr<PosManager> weak = weak_from_this();
                platform::postMain([weak, round = id_.round] {
                    auto self = weak.lock();
                    if (self && self->id_.round == round) self->plugged();
                });
            }
            return;
        }
        // Kinds tried for the reader in the jack stay a plug's; otherwise a search of its own.
        enter(id_.phase == Phase::plug ? Phase::plug : Phase::searching);
        device_ = deviceWithString(kinds.value_or(""));
        log::debug(kLogModule) << "dev " << log::hex(itavo::Bytes{static_cast<std::uint8_t>(device_.load())});
        getDevice();
    });
}

void PosManager::getDevice() {
    const bool plug = id_.phase == Phase::plug;
    int kind = static_cast<int>(platform::store::UserDefaults::standard().integerForKey(kDefDeviceTypeKey));
    if (kind == PosDeviceKindNoDefault) {
        // The lowest kind left. For the reader in the jack the audio kinds come first: the BLE
        // kind's search and link tries take up to a minute, and no BLE reader is in a jack.
        static constexpr int kLowestFirst[] = {1, 2, 4, 8, 16, 32};
        static constexpr int kAudioFirst[] = {1, 4, 8, 16, 32, 2};
        kind = 0;
        for (int k : plug ? std::span<const int>(kAudioFirst) : std::span<const int>(kLowestFirst)) {
            if (device_ & k) {
                kind = k;
                break;
            }
        }
        if (kind == 0) {
            // Nothing to try: no identification is under way, and no read waits for one.
            enter(Phase::idle);
            endHeldRead(false);
            return;
        }
    }
    switchDevice(kind);
}

bool PosManager::boundReaderIsItavo() {
    const auto serial = platform::store::UserDefaults::standard().stringForKey(ItavoBlueToothVpos::kSerialNumberKey);
    return serial && ItavoBlueToothVpos::isItavoSerial(*serial);
}

void PosManager::switchDevice(int kind) {
    id_.trial = kind;
    std::weak_ptr<PosManager> weak = weak_from_this();
    if (kind == PosDeviceKindBluetooth && !linkOpenToken_) {
        linkOpenToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            ItavoBlueToothVpos::kStartSwipe, [weak](const platform::events::Notification& n) {
                // The Dacoria manager's notices of the same name carry its prompt's state.
                if (n.userInfo.is_object() && n.userInfo.contains("showSwipe")) return;
                // After the screens' observers: one that reads on the link takes it.
                platform::postMain([weak] {
                    if (auto self = weak.lock()) self->bluetoothLinkOpened();
                });
            });
        // The BLE adapter tells a link that did not open by "closeHUD" with no user info (its
        // other closeHUDs come with a kind of -1, which is handled as such).
        linkFailedToken_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            ItavoBlueToothVpos::kCloseHUD, [weak](const platform::events::Notification& n) {
                if (n.userInfo.is_object() && !n.userInfo.empty()) return;
                platform::postMain([weak] {
                    if (auto self = weak.lock()) self->bluetoothLinkFailed();
                });
            });
    }
    platform::postMain([weak, kind, round = id_.round] {
        auto self = weak.lock();
        // The identification ended meanwhile (the reader went, a screen set one up, another
        // began): this switch is not its business any more.
        if (!self || self->id_.round != round || self->id_.trial != kind) return;
        self->device_ = self->device_ & ~kind;
        const PosAdapters adapters = self->adapters();
        const PosKind* entry = nullptr;
        switch (kind) {
            case PosDeviceKindAudioIC:
            case PosDeviceKindAudioICBoard:
                self->device_ = self->device_ & ~(PosDeviceKindAudioIC | PosDeviceKindAudioICBoard);
                entry = &adapters.audioIC;
                log::info(kLogModule) << "------------> MINI_IC  BOARD";
                break;
            case PosDeviceKindBluetooth:
                if (!boundReaderIsItavo()) {
                    // The Itavo adapter would search for, and try to link, a reader of another
                    // family (or none), for a plug and for start-up's search alike: a link to it
                    // could never serve a read, and its tries would keep the next Itavo link
                    // waiting. That search finds nothing, and is taken as done at once.
                    log::info(kLogModule) << "the bound BLE reader is not an Itavo reader: the BLE kind found nothing";
                    self->replaceAdapter(nullptr, 0);
                    self->handleDeviceKind(PosDeviceKindUnknown);
                    return;
                }
                entry = &adapters.bluetooth;
                log::debug(kLogModule) << "------------> BOARD_BLUETOOTH";
                break;
            case PosDeviceKindAudioMini:
                entry = &adapters.mini;
                log::info(kLogModule) << " ------------> MINI";
                break;
            case PosDeviceKindNolvarAudio:
                entry = &adapters.nolvar;
                log::info(kLogModule) << "------------> NVIC";
                break;
            case PosDeviceKindAudioPrinter:
                entry = &adapters.printer;
                log::info(kLogModule) << "------------> PRINTER";
                break;
            default:
                log::info(kLogModule) << "结束判断";
                // No kind to try (the first launch's missing "defDeviceType" reads 0): nothing
                // is identified, and a read that waits for it hears so.
                self->enter(Phase::idle);
                self->endHeldRead(false);
                return;
        }
        if (kind != PosDeviceKindBluetooth && self->id_.phase == Phase::searching && !self->readerInJack()) {
            // Start-up's search with the jack empty (the audio reader remembered from the last
            // run is out): no reader can answer this kind's request there, and the reader
            // session reports a request into an empty jack with no time-out, so the search
            // would wait on it for the rest of the run. This kind finds nothing, at once.
            log::info(kLogModule) << "no reader in the jack: reader kind " << kind << " found nothing";
            self->replaceAdapter(nullptr, 0);
            self->handleDeviceKind(PosDeviceKindUnknown);
            return;
        }
        self->letGoOfReplaced();
        // The close of its link waits for the reader to let go with the main loop turning: the
        // identification may have ended or moved on meanwhile.
        if (self->id_.round != round || self->id_.trial != kind) return;
        std::uint64_t generation = 0;
        auto adapter = self->createAdapter(*entry, generation);
        self->replaceAdapter(adapter, generation, kind);
        if (!adapter) {
            // No adapter for this kind in this build: it cannot be the plugged reader.
            log::info(kLogModule) << "no adapter for reader kind " << kind;
            self->handleDeviceKind(PosDeviceKindUnknown);
            return;
        }
        if (!entry->identify) return;
        auto identify = entry->identify;
        if (kind == PosDeviceKindNolvarAudio) {
            platform::GlobalQueue::async([weak, adapter, identify, generation] {
                if (auto s = weak.lock(); s && s->isCurrent(generation)) identify(*adapter);
            });
            return;
        }
        platform::RunLoop::main().after(kProbeDelay, [weak, adapter, identify, generation] {
            if (auto s = weak.lock(); s && s->isCurrent(generation)) identify(*adapter);
        });
    });
}

std::shared_ptr<Pos> PosManager::identifyingBluetoothAdapter() const {
    if (!id_.identifying() || id_.trial != PosDeviceKindBluetooth || currentKind_ != PosDeviceKindBluetooth)
        return nullptr;
    auto current = pos();
    if (!current) return nullptr;
    auto receiver = current->delegate();
    if (receiver && !dynamic_cast<AdapterLink*>(receiver.get())) return nullptr;  // a screen reads on it
    return current;
}

void PosManager::bluetoothLinkOpened() {
    // The search of an identification found the bound reader and opened its link.
    auto current = identifyingBluetoothAdapter();
    if (!current) return;
    if (id_.phase == Phase::searching) {
        // Start-up's search for the bound reader: done, its link kept for the screens. A read
        // a screen asked for meanwhile (on this very link's notice) reads on it.
        enter(Phase::identified);
        startHeldRead();
        return;
    }
    // A plug's identification that tried the remembered BLE kind first: that reader is not
    // the one in the jack, and the kinds left are tried.
    log::info(kLogModule) << "the bound BLE reader is not the plugged reader: the next kind";
    current->closeOwnLink();
    // The kinds left get the whole time again (handleDeviceKind).
    handleDeviceKind(PosDeviceKindUnknown);
}

void PosManager::bluetoothLinkFailed() {
    // The search of an identification found the bound reader, whose link did not open: the
    // BLE kind found no reader, and the kinds left are tried as after a search that found none
    // (else the identification never ends, and a read waiting for it waits for ever).
    if (!identifyingBluetoothAdapter()) return;
    log::info(kLogModule) << "the bound BLE reader's link did not open: the next kind";
    handleDeviceKind(PosDeviceKindUnknown);
}

void PosManager::onDeviceKind(int kind) {
    onMain([this, kind] { handleDeviceKind(kind); });
}

void PosManager::handleDeviceKind(int k) {
    log::info(kLogModule) << "device kind " << k << ", "
                          << log::hex(itavo::Bytes{static_cast<std::uint8_t>(device_.load())});
    if (k == PosDeviceKindUnknown && !id_.identifying()) {
        // A read's end, or a reader's report with no identification running: the reader set
        // up stays, and no other kind is tried. Only the BLE reader a screen set up reports
        // its search's failure so, and that is told as a failed identification.
        if (currentKind_ != PosDeviceKindBluetooth) {
            log::info(kLogModule) << "no identification running: the reader stays";
            return;
        }
        device_ = 0;
    }
    if (auto current = pos())
        if (auto* session = current->mVcom()) session->StopRec();
    // A plug's identification whose BLE kind found nothing: its search took most of the time
    // the identification had, and the audio kinds left get the whole time again (else the
    // Nolvar reader, tried after it, is never reached).
    const bool afterBluetoothSearch = k == PosDeviceKindUnknown && id_.phase == Phase::plug &&
                                      id_.trial == PosDeviceKindBluetooth && currentKind_ == PosDeviceKindBluetooth;
    if (k == PosDeviceKindUnknown) {
        if (deviceType_ <= 31) {
            setDefDeviceType(PosDeviceKindNoDefault);
            if (device_ >= 1) {
                replaceAdapter(nullptr, 0);
                getDevice();
            }
        }
    } else {
        const int allowed = deviceWithString(allowedKindsText());
        if ((k & allowed) != 0 || k == deviceType_) {
            deviceType_ = k;
            setDefDeviceType(k);
            setUpAdapter(k);
            if (k == PosDeviceKindAudioPrinter) {
                auto current = pos();
                posBigType_ = current && current->bigType();
            }
            startHeldRead();
        } else {
            log::info(kLogModule) << "插入的刷卡器未配置";
            device_ = 0;
            k = PosDeviceKindUnknown;
        }
    }
    // Decided now: the next kind's switch, already queued, empties `device` before the
    // main loop gets to the message.
    const bool failed = device_ == 0 && k == PosDeviceKindUnknown;
    // A read that waited for the identification hears of its failure after the user does.
    std::optional<Read> held;
    if (failed) {
        enter(Phase::idle);
        held = std::exchange(id_.heldRead, std::nullopt);
    }
    if (afterBluetoothSearch && !failed) armCloseTimer();
    std::weak_ptr<PosManager> weak = weak_from_this();
    platform::postMain([weak, failed, held = std::move(held)] {
        auto self = weak.lock();
        if (!self || !failed) return;
        self->identificationFailed();
        if (held && held->delegate) held->delegate->onDeviceKind(PosDeviceKindUnknown);
    });
    MBPType_ = k != PosDeviceKindUnknown;
}

void PosManager::identificationFailed() {
    hideHUD();
    platform::events::NotificationCenter::defaultCenter().post(kCloseHUD, {},
                                                               nlohmann::ordered_json{{kPipiNo, kNoMatchingReader}});
    if (v_) platform::ui::Toast::show(v_, kIdentificationFailed, kToastTime, platform::ui::ToastPosition::Center);
    pluggedType_ = false;
}

void PosManager::setDefDeviceType(int kind) {
    auto& defaults = platform::store::UserDefaults::standard();
    if (defaults.objectForKey(kDefDeviceTypeKey) && defaults.integerForKey(kDefDeviceTypeKey) == kind) return;
    defaults.setInteger(kind, kDefDeviceTypeKey);
    (void)defaults.synchronize();
}

// --- Set-up and reads

void PosManager::initDeviceWithType(int kind) {
    onMain([this, kind] {
        setUpAdapter(kind);
        // A screen's own reader replaces any read still waiting for an identification.
        endHeldRead(false);
    });
}

void PosManager::setUpAdapter(int kind) {
    // Only the printer reader prints; a reader of any other kind set up now has replaced it.
    if (kind != PosDeviceKindAudioPrinter) posBigType_ = false;
    const PosAdapters adapters = this->adapters();
    const std::uint64_t request = ++setUps_;
    auto setUp = [this, request](const PosKind& entry) {
        letGoOfReplaced();
        if (setUps_ != request) return false;
        std::uint64_t generation = 0;
        auto adapter = createAdapter(entry, generation);
        replaceAdapter(adapter, generation);
        return adapter != nullptr;
    };
    bool found = true;
    switch (kind) {
        case PosDeviceKindAudioIC:
        case PosDeviceKindAudioICBoard:
            found = setUp(adapters.audioIC);
            break;
        case PosDeviceKindBluetooth:
            found = setUp(adapters.bluetooth);
            break;
        case PosDeviceKindAudioMini:
            found = setUp(adapters.mini);
            break;
        case PosDeviceKindAudioPrinter:
            // The adapter that identified the printer reader stays: it knows the model.
            if (!pos()) found = setUp(adapters.printer);
            break;
        case PosDeviceKindNolvarAudio:
            break;  // the adapter that identified the reader stays
        default:
            replaceAdapter(nullptr, 0);
            found = false;
            break;
    }
    // Letting go of the adapter replaced closes its link, which turns the main loop: a screen
    // may have set up a reader meanwhile, and that newer request stands.
    if (setUps_ != request) return;
    setDefDeviceType(kind);
    MBPType_ = true;
    currentKind_ = pos() ? kind : 0;
    enter(pos() ? Phase::identified : Phase::idle);
    std::weak_ptr<PosManager> weak = weak_from_this();
    platform::postMain([weak] {
        if (auto self = weak.lock()) self->hideHUD();
    });
    pluggedType_ = true;
    log::info(kLogModule) << "刷卡器初始化," << (found ? "初始化完成" : "未找到初始化的刷卡器驱动");
}

void PosManager::cswipecardTransLogNo(const std::string& transLogNo, const std::string& orderId,
                                      std::shared_ptr<PosResponse> delegate, std::optional<std::int64_t> amountFen) {
    onMain([this, read = Read{transLogNo, orderId, std::move(delegate), amountFen}]() mutable {
        if (id_.identifying() || id_.heldRead) {
            // The reader is being identified, or has just been and a read waits for it to
            // settle: this read waits in its place.
            log::info(kLogModule) << "a read while the reader is identified: it waits";
            holdRead(std::move(read));
            return;
        }
        if (pos()) {
            startRead(read);
            return;
        }
        const bool inJack = readerInJack();
        if (inJack && deviceWithString(allowedKindsText()) != 0) {
            // A reader in the jack that no identification has set up (found at launch, or left
            // by an identification that gave up): identified now.
            log::info(kLogModule) << "a read with the reader in the jack not identified: identifying it";
            holdRead(std::move(read));
            isPlugged_ = false;
            plugged();
            return;
        }
        // No reader, or no allowed kinds to identify the one in the jack by.
        log::info(kLogModule) << "a read with no reader to read on";
        if (!inJack) pluggedType_ = false;
        if (read.delegate) read.delegate->onDeviceKind(PosDeviceKindUnknown);
    });
}

bool PosManager::canRead() {
    if (pos() || id_.identifying()) return true;
    return deviceWithString(allowedKindsText()) != 0 && readerInJack();
}

void PosManager::startRead(const Read& read) {
    auto current = pos();
    if (!current) return;
    current->setDelegate(read.delegate);
    current->startWithData({read.transLogNo, read.orderId, std::nullopt, read.amountFen});
}

void PosManager::enter(Phase phase) {
    id_.phase = phase;
    id_.trial = 0;
    id_.plugScheduled = false;
    ++id_.round;
}

void PosManager::holdRead(Read read) {
    if (id_.heldRead && id_.heldRead->delegate != read.delegate) endHeldRead(false);
    id_.heldRead = std::move(read);
}

void PosManager::startHeldRead() {
    if (!id_.heldRead) return;
    // After the identification's last answer, as a person taking the card out would.
    std::weak_ptr<PosManager> weak = weak_from_this();
    platform::RunLoop::main().after(kProbeDelay, [weak] {
        auto self = weak.lock();
        // Another identification began meanwhile: the read waits for that one.
        if (!self || !self->id_.heldRead || self->id_.identifying()) return;
        auto read = std::move(*self->id_.heldRead);
        self->id_.heldRead.reset();
        if (self->pos())
            self->startRead(read);
        else if (read.delegate)
            read.delegate->onDeviceKind(PosDeviceKindUnknown);
    });
}

void PosManager::endHeldRead(bool unplugged) {
    if (!id_.heldRead) return;
    auto delegate = std::move(id_.heldRead->delegate);
    id_.heldRead.reset();
    if (!delegate) return;
    if (unplugged)
        delegate->onDeviceUnPlugged();
    else
        delegate->onDeviceKind(PosDeviceKindUnknown);
}

void PosManager::ResetBlue() { pluggedType_ = false; }

void PosManager::boundReaderChanged() {
    onMain([this] {
        if (auto current = pos()) current->boundReaderChanged();
    });
}

void PosManager::onGetKsnCompleted(const std::string& ksn) { log::info(kLogModule) << "ksn " << ksn; }

}  // namespace readers
