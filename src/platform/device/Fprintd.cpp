// fprintd's device as the authentication context's sensor.
#include "platform/device/Fprintd.h"

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/core/Timer.h"
#include "platform/device/Biometrics.h"
#include "platform/events/ApplicationState.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Log.h"

namespace platform::device {
namespace {

constexpr const char* kService = "net.reactivated.Fprint";
constexpr const char* kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kManager = "net.reactivated.Fprint.Manager";
constexpr const char* kDevice = "net.reactivated.Fprint.Device";
constexpr auto kCallTimeout = std::chrono::seconds(10);
// fprintd says nothing when a finger is enrolled or a reader plugged in (the desktop's settings
// enrol through it on a connection of their own): after a "no finger" or "no reader", its reader
// and fingers are read this often, for this long, while it runs.
constexpr auto kRereadEvery = std::chrono::seconds(1);
constexpr auto kRereadFor = std::chrono::minutes(1);

// The bus answered for fprintd: it is not running (or the bus is gone).
bool notRunning(const dbus::CallError& error) {
    return error.name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           error.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           error.name == "org.freedesktop.DBus.Error.Disconnected";
}

class FprintdSensor : public BiometricBackend, public std::enable_shared_from_this<FprintdSensor> {
  public:
    explicit FprintdSensor(std::shared_ptr<dbus::Bus> bus)
        : bus_(std::move(bus)), queue_(std::make_shared<SerialQueue>("device.fprintd")) {}

    ~FprintdSensor() override {
        foreground_.reset();
        queue_->sync([this] {
            stopRereading();
            deviceSignals_.reset();
            matches_.clear();
        });
    }

    void start() {
        std::weak_ptr<FprintdSensor> weak = weak_from_this();
        auto queue = queue_;
        foreground_ = events::NotificationCenter::defaultCenter().addObserver(
            events::kApplicationWillEnterForegroundNotification, [weak, queue](const events::Notification&) {
                queue->async([weak] {
                    if (auto self = weak.lock()) self->cameToFront();
                });
            });
        queue_->async([this, weak, queue] {
            matches_.push_back(bus_->followService(kService, [weak, queue](bool present) {
                queue->async([weak, present] {
                    if (auto self = weak.lock()) self->presence(present);
                });
            }));
            refresh();
        });
    }

    void verify(const std::string& reason, std::function<void(int code)> done) override {
        queue_->async([self = shared_from_this(), done = std::move(done)]() mutable {
            if (self->done_) return done(kSystemCancel);
            self->done_ = std::move(done);
            // fprintd exited since its reader was read (the bus starts it again when called), or
            // was handed on: its reader is read afresh first. A read under way (the person came
            // back from the desktop's settings) is waited for: the check goes by what it finds.
            if (self->device_.empty() || self->refreshing_)
                return self->refresh([](FprintdSensor& self) { self.claim(); });
            self->claim();
        });
    }

    // A context found no finger or no reader: its reader and fingers are read afresh, which has the
    // bus start fprintd if it exited (not while a check or a read is under way), then again for a
    // while as long as fprintd runs, so that the next context sees what the person does meanwhile
    // in the desktop's settings. Nothing without a bus.
    void readAgain() override {
        queue_->async([self = shared_from_this()] {
            if (self->bus_->gone()) return;
            self->rereadForAWhile();
            if (self->done_ || self->refreshing_) return;
            self->refresh();
        });
    }

  private:
    // The application's window came back to the front: the person may come from the desktop's
    // settings, where they deleted their fingers, enrolled one, or plugged a reader in while
    // fprintd was not running (it tells nobody of that). The reader and fingers are read once,
    // which has the bus start fprintd if it exited; a read under way is joined, and if that one
    // finds fprintd gone, they are read again with fprintd started. Not during a check, whose own
    // outcome tells.
    void cameToFront() {
        if (bus_->gone() || done_) return;
        refresh([](FprintdSensor&) {});
    }

    // What a reply carries, read on the bus's thread: an object path or a list of names.
    enum class Returns { nothing, path, names };
    using Then =
        std::function<void(FprintdSensor&, const std::vector<std::string>&, const std::optional<dbus::CallError>&)>;

    // A call on the device (or the manager) whose outcome is handled on the queue; without
    // `startFprintd`, the bus does not start fprintd for it.
    void call(const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill, Returns returns,
              Then then, bool onManager = false, bool startFprintd = true) {
        auto message =
            bus_->methodCall(kService, onManager ? kManagerPath : device_, onManager ? kManager : kDevice, method);
        if (!startFprintd) dbus::Bus::withoutStartingService(message);
        fill(message);
        std::weak_ptr<FprintdSensor> weak = weak_from_this();
        auto queue = queue_;
        bus_->callAsync(
            message, kCallTimeout,
            [weak, queue, then, returns](sdbus::MethodReply& reply, const std::optional<dbus::CallError>& error) {
                std::vector<std::string> values;
                if (!error && returns == Returns::path) {
                    sdbus::ObjectPath path;
                    reply >> path;
                    values.push_back(path);
                } else if (!error && returns == Returns::names) {
                    reply >> values;
                }
                queue->async([weak, then, values, error] {
                    auto self = weak.lock();
                    if (!self) return;
                    // fprintd itself answered, or the bus found it gone.
                    if (!error || !(notRunning(*error) || error->timedOut())) self->running_ = true;
                    if (error && notRunning(*error)) self->running_ = false;
                    then(*self, values, error);
                });
            });
    }

    // The check under way claims the device and starts verifying, if the sensor has a finger.
    void claim() {
        if (!done_) return;
        switch (BiometricSensor::state()) {
            case BiometricSensor::State::Enrolled:
                break;
            case BiometricSensor::State::NotEnrolled:
                return finish(kBiometryNotEnrolled, false);
            default:
                return finish(kBiometryNotAvailable, false);
        }
        if (device_.empty()) return finish(kBiometryNotAvailable, false);
        call(
            "Claim", [](sdbus::MethodCall& c) { c << std::string(); }, Returns::nothing,
            [](FprintdSensor& self, const auto&, const std::optional<dbus::CallError>& error) {
                if (error) {
                    log::warning("biometrics") << "fprintd refused the device (" << error->text() << ")";
                    return self.finish(
                        error->name.find("AlreadyInUse") != std::string::npos ? kSystemCancel : kBiometryNotAvailable,
                        false);
                }
                self.call(
                    "VerifyStart", [](sdbus::MethodCall& c) { c << std::string("any"); }, Returns::nothing,
                    [](FprintdSensor& self, const auto&, const std::optional<dbus::CallError>& error) {
                        if (!error) return;  // VerifyStatus ends the check
                        if (error->name.find("NoEnrolledPrints") != std::string::npos) {
                            // The fingers were deleted since they were read (in the desktop's
                            // settings): the sensor has none from now on, so the next context
                            // hears it, and fprintd is read again for a while, as after any "no finger".
                            self.read(BiometricSensor::State::NotEnrolled, "no finger is enrolled with fprintd", true);
                            self.rereadForAWhile();
                            return self.finish(kBiometryNotEnrolled, true);
                        }
                        log::warning("biometrics") << "fprintd could not start a check (" << error->text() << ")";
                        self.finish(kAuthenticationFailed, true);
                    });
            });
    }

    // The default device and the enrolled fingers become the sensor's state; `then` runs once
    // they are read (or could not be). A read asked for while one is under way joins it: the
    // call that starts fprintd is then sent once, not again when fprintd comes up for it. A
    // reread (`startFprintd` false) never starts fprintd, and says only what changed. A read that
    // fprintd, still holding its name, does not answer in time keeps the state (see `slow`); a
    // reread that finds fprintd gone keeps it too, and ends the rereading (see `gone`).
    void refresh(std::function<void(FprintdSensor&)> then = {}, bool startFprintd = true) {
        if (then) afterRefresh_.push_back(std::move(then));
        if (refreshing_) return;
        refreshing_ = true;
        call(
            "GetDefaultDevice", [](sdbus::MethodCall&) {}, Returns::path,
            [startFprintd](FprintdSensor& self, const std::vector<std::string>& values,
                           const std::optional<dbus::CallError>& error) {
                if (error && self.slowToAnswer(*error)) return self.slow(*error, startFprintd);
                if (error && !startFprintd && self.leftUnanswered(*error)) return self.gone();
                if (error) {
                    if (error->name.find("NoSuchDevice") != std::string::npos)
                        self.read(BiometricSensor::State::NotAvailable,
                                  "fprintd has no fingerprint reader: biometry not available", startFprintd);
                    else
                        self.read(BiometricSensor::State::NotAvailable,
                                  "fprintd is not available (" + error->text() + "): biometry not available",
                                  startFprintd);
                    return self.refreshed();
                }
                if (self.device_ != values.at(0) || !self.deviceSignals_) {
                    self.device_ = values.at(0);
                    self.followDevice();
                }
                self.call(
                    "ListEnrolledFingers", [](sdbus::MethodCall& c) { c << std::string(); }, Returns::names,
                    [startFprintd](FprintdSensor& self, const std::vector<std::string>& fingers,
                                   const std::optional<dbus::CallError>& error) {
                        if (error && self.slowToAnswer(*error)) return self.slow(*error, startFprintd);
                        if (error && !startFprintd && self.leftUnanswered(*error)) return self.gone();
                        if (error && error->name.find("NoEnrolledPrints") == std::string::npos) {
                            // Refused or failed: nothing is known of the fingers.
                            self.read(BiometricSensor::State::NotAvailable,
                                      "fprintd did not list the enrolled fingers (" + error->text() +
                                          "): biometry not available",
                                      startFprintd);
                        } else if (fingers.empty()) {
                            self.read(BiometricSensor::State::NotEnrolled, "no finger is enrolled with fprintd",
                                      startFprintd);
                        } else {
                            self.read(BiometricSensor::State::Enrolled,
                                      "fprintd's reader with " + std::to_string(fingers.size()) + " enrolled finger(s)",
                                      startFprintd);
                        }
                        self.refreshed();
                    },
                    false, startFprintd);
            },
            true, startFprintd);
    }

    // What a read found becomes the sensor's state, then is logged: whoever sees the line sees the
    // state. A reread logs only a change.
    static void read(BiometricSensor::State state, const std::string& what, bool always) {
        const bool changed = BiometricSensor::state() != state;
        BiometricSensor::setState(state);
        if (!always && !changed) return;
        if (state == BiometricSensor::State::Enrolled)
            log::info("biometrics") << what;
        else
            log::warning("biometrics") << what;
    }

    // A call that got no answer in time (NoReply) while fprintd holds its name, as far as the bus
    // has told: fprintd is busy or hung, not gone, and its answer says nothing of the reader.
    bool slowToAnswer(const dbus::CallError& error) const { return error.timedOut() && running_; }
    // A call that found fprintd not running, or that it left unanswered as it went (it exited when
    // idle as the call reached it, and the bus answered NoReply for it after saying it left).
    static bool leftUnanswered(const dbus::CallError& error) { return notRunning(error) || error.timedOut(); }

    // fprintd did not answer a read in time: the sensor keeps its state, the rereading (if on) goes
    // on at its pace, so that what fprintd says once it answers again is seen without waiting for
    // the window to come back to the front, and a check that joined the read goes by the state.
    // A reread says nothing of it.
    void slow(const dbus::CallError& error, bool startFprintd) {
        if (startFprintd)
            log::warning("biometrics") << "fprintd did not answer in time (" << error.text()
                                       << "): the sensor keeps its state";
        refreshed();
    }

    // A reread found fprintd gone (it exited when idle): the state stays, as when it leaves, and
    // rereading ends; fprintd coming up, announcing an enrolment, a context that finds no finger
    // or no reader, or the window coming back to the front has it read again. A check that joined
    // the reread reads with fprintd started.
    void gone() {
        stopRereading();
        refreshing_ = false;
        if (!afterRefresh_.empty()) refresh();
    }

    // Reads fprintd's reader and fingers again every kRereadEvery for kRereadFor from now, while
    // they read as no finger or no reader and fprintd runs.
    void rereadForAWhile() {
        rereadUntil_ = now() + kRereadFor;
        if (reread_) return;
        std::weak_ptr<FprintdSensor> weak = weak_from_this();
        reread_ = Timer::scheduled(queue_->loop(), kRereadEvery, true, [weak](Timer&) {
            if (auto self = weak.lock()) self->reread();
        });
    }

    void reread() {
        if (now() >= rereadUntil_ || !running_ || bus_->gone() ||
            BiometricSensor::state() == BiometricSensor::State::Enrolled)
            return stopRereading();
        if (done_ || refreshing_) return;
        refresh({}, false);
    }

    void stopRereading() {
        if (reread_) reread_->invalidate();
        reread_.reset();
    }

    void refreshed() {
        refreshing_ = false;
        auto waiting = std::move(afterRefresh_);
        afterRefresh_.clear();
        for (auto& then : waiting) then(*this);
    }

    // The default device's signals, from fprintd itself: VerifyStatus ends checks; EnrollStatus
    // "enroll-completed" (the desktop's settings enrolled a finger, however long it took) has the
    // fingers read again.
    void followDevice() {
        deviceSignals_.reset();
        std::weak_ptr<FprintdSensor> weak = weak_from_this();
        auto queue = queue_;
        try {
            deviceSignals_ =
                bus_->addServiceMatch(kService, std::string("interface='") + kDevice + "',path='" + device_ + "'",
                                      [weak, queue](sdbus::Message& message) {
                                          const std::string member = message.getMemberName();
                                          if (member != "VerifyStatus" && member != "EnrollStatus") return;
                                          std::string result;
                                          bool done = false;
                                          message >> result >> done;
                                          queue->async([weak, member, result, done] {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              if (member == "VerifyStatus") return self->status(result, done);
                                              if (done && result == "enroll-completed") self->enrolled();
                                          });
                                      });
        } catch (const sdbus::Error& e) {
            log::warning("biometrics") << "fprintd's checks cannot be followed: " << e.getName();
        }
    }

    void enrolled() {
        if (BiometricSensor::state() == BiometricSensor::State::Enrolled) return;
        rereadForAWhile();
        if (!done_ && !refreshing_) refresh({}, false);
    }

    // fprintd came up (its reader is read afresh, unless a read under way started it, and again
    // for a while: the desktop's settings start it to enrol a finger) or left. It leaves when idle
    // and the bus starts it again on the next call, so the sensor keeps its state and only a check
    // under way fails; a bus that went away takes biometry with it.
    void presence(bool present) {
        running_ = present;
        if (present) {
            rereadForAWhile();
            if (!refreshing_) refresh();
            return;
        }
        stopRereading();
        deviceSignals_.reset();
        device_.clear();
        if (bus_->gone()) {
            BiometricSensor::setState(BiometricSensor::State::NotAvailable);
            log::warning("biometrics") << "fprintd left with the system bus: biometry not available";
        } else {
            log::info("biometrics") << "fprintd left the bus";
        }
        if (done_) finish(kBiometryNotAvailable, false);
    }

    void status(const std::string& result, bool done) {
        if (!done_) return;
        auto outcome = verifyOutcome(result);
        if (!outcome && !done) {
            log::info("biometrics") << "fprintd asks for the finger again (" << result << ")";
            return;
        }
        finish(outcome.value_or(kAuthenticationFailed), true);
    }

    // Ends the check under way: the device is let go and the context hears the outcome.
    void finish(int code, bool claimed) {
        if (claimed && !device_.empty()) {
            auto ignore = [](FprintdSensor&, const auto&, const auto&) {};
            call(
                "VerifyStop", [](sdbus::MethodCall&) {}, Returns::nothing, ignore);
            call(
                "Release", [](sdbus::MethodCall&) {}, Returns::nothing, ignore);
        }
        auto done = std::move(done_);
        done_ = nullptr;
        if (done) done(code);
    }

    std::shared_ptr<dbus::Bus> bus_;
    std::shared_ptr<SerialQueue> queue_;
    std::vector<sdbus::Slot> matches_;
    sdbus::Slot deviceSignals_;           // VerifyStatus and EnrollStatus of device_
    std::string device_;                  // the default device's path; empty while not known
    std::function<void(int code)> done_;  // the check under way
    bool refreshing_ = false;             // the reader is being read
    std::vector<std::function<void(FprintdSensor&)>> afterRefresh_;
    bool running_ = false;           // fprintd answered or came up, and has not left since: it holds its name
    std::shared_ptr<Timer> reread_;  // rereading the reader and fingers, until rereadUntil_
    Instant rereadUntil_{};
    events::ObserverToken foreground_;  // the window coming back to the front
};

}  // namespace

std::optional<int> verifyOutcome(const std::string& result) {
    if (result == "verify-match") return 0;
    if (result == "verify-no-match") return kAuthenticationFailed;
    if (result == "verify-disconnected") return kBiometryNotAvailable;
    if (result == "verify-unknown-error") return kAuthenticationFailed;
    return std::nullopt;  // verify-retry-scan, verify-swipe-too-short, verify-finger-not-centered, ...
}

bool installBiometricsBackend(const BiometricSettings& settings, std::string& description, std::string& error) {
    if (settings.backend == "simulated") {
        installBiometricBackend(nullptr);
        description = "simulated sensor";
        return true;
    }
    if (settings.backend != "fprintd") {
        error = "unknown biometrics backend \"" + settings.backend + "\" (simulated or fprintd)";
        return false;
    }
    BiometricSensor::setState(BiometricSensor::State::NotAvailable);  // until fprintd answers
    std::string why;
    auto bus = dbus::Bus::open(settings.bus, why);
    if (!bus) {
        log::warning("biometrics") << "no system bus (" << why << "): biometry not available";
        installBiometricBackend(nullptr);
        description = "none (no system bus)";
        return true;
    }
    auto sensor = std::make_shared<FprintdSensor>(std::move(bus));
    sensor->start();
    installBiometricBackend(sensor);
    description = "fprintd";
    return true;
}

}  // namespace platform::device
