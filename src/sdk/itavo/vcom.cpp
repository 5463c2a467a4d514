#include "sdk/itavo/vcom.h"

#include <future>

#include "platform/core/Activity.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Bundle.h"
#include "platform/store/PropertyList.h"
#include "platform/store/Sandbox.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/MainThread.h"
#include "sdk/itavo/Modems.h"
#include "sdk/itavo/SwiperStateChangedListener.h"

namespace itavo {

using platform::audio::AudioCategory;
using platform::audio::AudioSession;
using platform::audio::RouteChangeReason;

namespace {

constexpr auto kHeadsetRoute = "HeadsetInOut";

}  // namespace

vcom::vcom() : VcomCommands(static_cast<SessionHooks&>(*this), sessionState_), parser_(*this, sessionState_, *this) {}

vcom& vcom::getInstance() {
    // Created once, under the lock of the first use; never destroyed (threads of the audio
    // queues and time-out workers may reach it while the process ends).
    static vcom* instance = [] {
        auto* session = new vcom();
        session->setUpAudioSession();
        session->init();
        return session;
    }();
    return *instance;
}

void vcom::setUpAudioSession() {
    AudioSession& audio = AudioSession::shared();
    if (auto s = audio.initialize(
            [](bool began) {
                if (began) ThreadStateBeginInterruption();
            },
            {});
        !s.isOk()) {
        platform::log::warning("itavo") << "ERROR INITIALIZING AUDIO SESSION! " << s.code();
    } else {
        if (auto c = audio.setCategory(AudioCategory::playAndRecord); !c.isOk())
            platform::log::warning("itavo") << "Couldn't Set Audio Category!";
        if (auto a = audio.setActive(true); !a.isOk())
            platform::log::warning("itavo") << "AudioSessionSetActive (true) failed";
    }
    (void)audio.setActive(true);  // the shared session object as well
}

void vcom::init() {
    std::lock_guard lock(mutex_);
    mbuf_.reset();
    if (itavoLog_) platform::log::info("itavo") << "SDK version == " << kSdkVersion;
}

void vcom::open() {
    AudioSession& audio = AudioSession::shared();
    if (routeToken_ == 0) {
        if (auto s = audio.addRouteChangeListener([this](RouteChangeReason r) { routeChanged(r); }, routeToken_);
            !s.isOk())
            platform::log::warning("itavo") << "ERROR ADDING AUDIO SESSION PROP LISTENER! " << s.code();
    }
    (void)audio.setActive(false);
    (void)audio.setActive(true);
    const bool headset = hasHeadset();
    if (headset) itavo_micin_ = true;
    if (auto listener = eventListener()) {
        if (headset)
            listener->onDevicePlugged();
        else
            listener->onDeviceUnPlugged();
    }
}

void vcom::close() {
    StopRec();
    if (routeToken_ != 0) {
        AudioSession::shared().removeRouteChangeListener(routeToken_);
        routeToken_ = 0;
    }
    (void)AudioSession::shared().setActive(false);
}

bool vcom::hasHeadset() const {
    const std::string route = AudioSession::shared().routeName();
    return !route.empty() && route.find(kHeadsetRoute) != std::string::npos;
}

void vcom::setEventListener(std::shared_ptr<SwiperStateChangedListener> listener) {
    std::lock_guard lock(mutex_);
    listener_ = listener;
}

std::shared_ptr<SwiperStateChangedListener> vcom::eventListener() const {
    std::lock_guard lock(mutex_);
    return listener_.lock();
}

void vcom::setCommmunicatinMode(int mode) {
    cMode_ = mode;
    switch (mode) {
        case 0:
            setF2F4k(false);
            setMode(1, 0);
            break;
        case 1:
        case 2:
            setF2F4k(true);
            break;
        case 3:
            setF2F4k(false);
            setMode(1, 1);
            break;
        default:
            break;  // stored; the modems stay as they were
    }
}

void vcom::setMode(int sendMode, int recvMode) {
    player_.sendMode = sendMode;
    recorder_.recvMode = recvMode;
}

void vcom::setF2F4k(bool on) {
    itavo_f2f4k_ = on;
    if (on) setMode(0, 0);
}

void vcom::StartRec() {
    if (!itavo_micin_) {
        platform::log::info("itavo") << "Mic Not In,Recording Not Start";
        if (auto listener = eventListener()) listener->onError(-2, "耳机未插入");
        return;
    }
    recorder_.StopRecord();
    recorder_.StartRecord(this, itavo_f2f4k_);
}

void vcom::StopRec() { recorder_.StopRecord(); }

void vcom::setVloumn(int percent) { AudioSession::shared().setMediaVolume(percent / 100.0); }

int vcom::getVloumn() const { return static_cast<int>(AudioSession::shared().mediaVolume() * 100.0); }

void vcom::MicIn() {
    if (auto listener = eventListener()) listener->onDevicePlugged();
}

void vcom::MicOut() {
    if (auto listener = eventListener()) listener->onDeviceUnPlugged();
}

// --- Commands and their time-outs

int vcom::playCmd(const std::string& payloadHex) {
    if (itavoLog_) {
        // The payload itself may carry keys or PIN data: only its head is logged.
        platform::log::info("itavo") << "Excute cmd start. " << payloadHex.substr(0, 12) << " ("
                                     << payloadHex.size() / 2 << " bytes)";
    }
    auto listener = eventListener();
    if (!itavo_micin_) {
        if (listener && cMode_ != 2) listener->dataArrive(nullptr, -2);
        if (listener) listener->onError(-2, "耳机未插入");
        return -1;
    }
    cancelTimer();
    const int seconds = payloadHex.size() >= 8 ? static_cast<int>(hexToBytes(payloadHex.substr(6, 2)).at(0)) : 0;
    if (itavoLog_) platform::log::info("itavo") << "超时时间：" << static_cast<double>(seconds);
    startTimeout(seconds);

    std::shared_ptr<const Samples> wave;
    {
        std::lock_guard lock(encode_);
        std::span<const std::int16_t> rendered;
        if (itavo_f2f4k_)
            rendered = itavo4kModulator().GetCmdData(payloadHex);
        else if (player_.sendMode != 0)
            rendered = bell202Modulator().GetCmdData(payloadHex);
        else
            rendered = f2fModulator().GetCmdData(payloadHex);
        // The modulators render into buffers of their own that the next command overwrites:
        // this playback keeps a copy.
        wave = std::make_shared<const Samples>(rendered.begin(), rendered.end());
    }
    if (wave->empty()) {
        platform::log::warning("itavo") << "command too long for the audio buffers; not sent";
        return 0;  // the time-out reports the missing answer
    }
    play(wave);
    return 0;
}

void vcom::playVocBuf(const std::int16_t* samples, int count) {
    auto copy = std::make_shared<const Samples>(samples, samples + std::max(count, 0));
    play(std::move(copy));
}

void vcom::play(std::shared_ptr<const Samples> samples) {
    {
        std::lock_guard lock(mutex_);
        mbuf_ = samples;
    }
    const bool fourK = itavo_f2f4k_;
    // The thread counts as work in flight until the queue plays, so a virtual clock does
    // not run ahead of it.
    auto busy = std::make_shared<platform::Activity::Token>();
    platform::startThread("playVocBufThread", [this, samples = std::move(samples), fourK, busy] {
        platform::log::debug("itavo") << "playVocBufThread";
        player_.StopQueue();
        if (player_.StartQueue(samples, fourK) != 0) platform::log::warning("itavo") << "OSStatus Error";
        busy->release();
    }).detach();
}

void vcom::cancelTimer() {
    // Safe from any thread and any number of times: the handle is taken under the lock and
    // invalidating a fired or invalidated timer does nothing. The worker waiting for the
    // timer is woken, so it ends with the command it guarded.
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer.swap(itTimer_);
        ++timerGeneration_;
        if (auto worker = timerLoop_.lock()) {
            // The worker counts as work in flight again from this post on: it ends now.
            worker->post([] { platform::Activity::WaitingOnClock::resumeCurrent(); });
            worker->stop();
        }
        timerLoop_.reset();
    }
    if (timer) timer->invalidate();
}

void vcom::startTimeout(int seconds) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = timerGeneration_;
    }
    ++timeoutWorkers_;
    platform::GlobalQueue::async([this, seconds, generation] {
        struct Count {
            std::atomic<int>& n;
            ~Count() { --n; }
        } count{timeoutWorkers_};
        platform::RunLoop& loop = platform::RunLoop::current();
        const platform::Instant deadline = platform::now() + std::chrono::seconds(seconds) + std::chrono::seconds(2);
        auto timer = platform::Timer::scheduled(loop, std::chrono::seconds(seconds), false,
                                                [this, generation](platform::Timer&) {
                                                    // Fired (its deadline holds the clock until
                                                    // now): the worker reports and ends.
                                                    platform::Activity::WaitingOnClock::resumeCurrent();
                                                    updateStatus1(generation);
                                                });
        {
            std::lock_guard lock(mutex_);
            if (generation != timerGeneration_) {
                timer->invalidate();  // a newer command or an answer came first
                return;
            }
            itTimer_ = timer;
            timerLoop_ = platform::RunLoop::currentHandle();
        }
        // Until the time-out has been reported, or an answer or a newer command ended it
        // (cancelTimer stops this loop), at most the time-out and 2 s. The worker only waits
        // for its timer meanwhile: it is no work in flight that would hold virtual time.
        {
            platform::Activity::WaitingOnClock waiting;
            while (true) {
                loop.drain();
                {
                    std::lock_guard lock(mutex_);
                    if (generation != timerGeneration_) break;
                }
                if (platform::now() >= deadline) break;
                loop.waitForWork(deadline);
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (timerLoop_.lock().get() == &loop) timerLoop_.reset();
        }
        timer->invalidate();
        // No one can stop this loop any more: clear a stop that came while the worker ended,
        // so the thread's next task starts clean.
        loop.runUntil(platform::now());
    });
}

void vcom::updateStatus1(std::uint64_t generation) {
    {
        // A time-out that a newer command's arming or an answer overtook reports nothing and
        // leaves the newer timer alone.
        std::lock_guard lock(mutex_);
        if (generation != timerGeneration_) return;
        ++timerGeneration_;
        itTimer_.reset();
        timerLoop_.reset();
    }
    auto listener = eventListener();
    if (state().itavo_getksn) {
        state().itavo_getksn = false;
        if (itavoLog_) platform::log::info("itavo") << "getksn error";
        onMain(true, [this] {
            if (auto l = eventListener()) l->onError(-3, "命令获取失败");
        });
    } else if (cMode_ != 2) {
        if (listener) listener->dataArrive(nullptr, -3);
    } else {
        onMain(true, [this] {
            if (auto l = eventListener()) l->onTimeout();
        });
    }
}

std::shared_ptr<platform::Timer> vcom::itTimer() const {
    std::lock_guard lock(mutex_);
    return itTimer_;
}

Bytes vcom::retdata() const {
    std::lock_guard lock(mutex_);
    return retdata_;
}

int vcom::retdatalen() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(retdata_.size());
}

// --- Answers

void vcom::answerArrived(const Bytes& frame, ReceivePath path) {
    {
        std::lock_guard lock(mutex_);
        retdata_ = frame;
    }
    // Frames go to the log by shape only: answers carry card numbers and tracks.
    if (frame.size() > kAnswerSub)
        platform::log::debug("itavo") << "recv f2f len=" << frame.size() << " class/sub "
                                      << platform::log::hex(ByteView(frame.data() + kAnswerClass, 2));
    auto listener = eventListener();
    if (path == ReceivePath::f2f && frame.size() > kAnswerStatus) {
        // Two statuses bypass the parser (and leave the time-out running).
        if (frame[kAnswerStatus] == 0x01) {
            if (listener) listener->onTimeout();
            return;
        }
        if (frame[kAnswerStatus] == 0x0A) {
            SwiperResult empty{};
            empty.status = 10;
            if (listener) listener->dataArrive(&empty, 0);
            return;
        }
    }
    cancelTimer();
    auto res = std::make_unique<SwiperResult>();
    const ParseCode code = parser_.ParseResult(frame.data(), static_cast<int>(frame.size()), res.get());
    if (itavoLog_ && frame.size() > kAnswerSub && frame[kAnswerClass] == 0x02 && frame[kAnswerSub] == 0x06 &&
        res->macLen > 0)
        saveMacForDebugging(
            bytesToHex(ByteView(reinterpret_cast<const std::uint8_t*>(res->mac),
                                static_cast<std::size_t>(std::min<int>(res->macLen, sizeof res->mac)))));
    deliver(code, *res, path, frame);
}

void vcom::saveMacForDebugging(const std::string& macHex) {
    // The bundle's "mac.plist" with the MAC under "mac_Value", into the documents folder.
    using Json = nlohmann::ordered_json;
    Json plist = Json::object();
    if (auto start = platform::store::Bundle::main().pathForResource("mac", "plist"))
        if (auto read = platform::store::readPropertyList(*start); read && read->is_object()) plist = std::move(*read);
    plist["mac_Value"] = macHex;
    const auto folder = platform::store::Sandbox::current()->documents();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!platform::store::writeFileAtomically(folder / "mac.plist", platform::store::propertyListText(plist)))
        platform::log::warning("itavo") << "mac.plist not written";
}

void vcom::deliver(ParseCode code, SwiperResult& res, ReceivePath path, const Bytes& frame) {
    auto listener = eventListener();
    if (!listener) return;
    if (code == ParseCode::recordReady) {
        listener->dataArrive(&res, 0);
        return;
    }
    if (path == ReceivePath::bell202) return;
    const bool fourK = path == ReceivePath::fourK;
    switch (code) {
        case ParseCode::readerTimedOut:
            listener->onTimeout();
            break;
        case ParseCode::waitingForCard:
            // On the F2F path the sub-command's high digit tells the two waits apart (02 93).
            if (fourK || (frame.size() > kAnswerSub && (frame[kAnswerSub] >> 4) == 9))
                listener->onWaitingForCardSwipe();
            else
                listener->onWaitingForCardSwipeForZuDore();
            break;
        case ParseCode::cardReadDelivered:
            if (!fourK) listener->secondReturnDataFromZuDore();
            break;
        case ParseCode::icOperationFailed:
            listener->onError(134, "ic卡操作失败，请重新插卡");
            break;
        case ParseCode::trackDataUnreadable:
            listener->onError(129, "磁道数据解析失败，请重新刷卡");
            break;
        case ParseCode::subCommandUnknown:
            listener->onError(242, "不识别的子命令");
            break;
        case ParseCode::commandFailed:
            if (fourK) listener->onError(252, "命令失败");
            break;
        case ParseCode::emvWaitsForUser:
            if (fourK) listener->EmvOperationWaitiing();
            break;
        default:
            if (!fourK) platform::log::debug("itavo") << "SDK Timer Cancelded";
            break;
    }
}

// --- Route changes (main thread)

void vcom::routeChanged(RouteChangeReason reason) {
    ++routeChanges_;
    platform::log::debug("itavo") << "执行了一次监听";
    auto listener = eventListener();
    switch (reason) {
        case RouteChangeReason::oldDeviceUnavailable:
            platform::log::debug("itavo") << " 断开设备  rp == " << static_cast<int>(reason);
            if (listener) listener->onDeviceUnPlugged();
            itavo_micin_ = false;
            break;
        case RouteChangeReason::newDeviceAvailable:
            itavo_micin_ = true;
            if (listener) listener->onDevicePlugged();
            break;
        case RouteChangeReason::categoryChange:
            if (AudioSession::shared().category() == AudioCategory::playAndRecord) {
                ++routeChanges_;
                platform::log::debug("itavo") << " rp == " << static_cast<int>(reason);
            }
            break;
    }
}

void vcom::resetForTests() {
    cancelTimer();
    StopRec();
    player_.DisposeQueue();
    setEventListener(nullptr);
    cMode_ = 0;
    itavo_f2f4k_ = false;
    setMode(0, 0);
    itavoLog_ = 0;
    mac_ = true;
    itavo_micin_ = false;
    state() = SessionState{};
    std::lock_guard lock(mutex_);
    retdata_.clear();
    mbuf_.reset();
}

}  // namespace itavo
