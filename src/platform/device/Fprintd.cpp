// fprintd's device as the authentication context's sensor.
#include "platform/device/Fprintd.h"

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/device/Biometrics.h"
#include "platform/log/Log.h"

namespace platform::device {
namespace {

constexpr const char* kService = "net.reactivated.Fprint";
constexpr const char* kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kManager = "net.reactivated.Fprint.Manager";
constexpr const char* kDevice = "net.reactivated.Fprint.Device";
constexpr auto kCallTimeout = std::chrono::seconds(10);

class FprintdSensor : public BiometricBackend, public std::enable_shared_from_this<FprintdSensor> {
  public:
    explicit FprintdSensor(std::shared_ptr<dbus::Bus> bus)
        : bus_(std::move(bus)), queue_(std::make_shared<SerialQueue>("device.fprintd")) {}

    ~FprintdSensor() override {
        queue_->sync([this] {
            verifyMatch_.reset();
            matches_.clear();
        });
    }

    void start() {
        std::weak_ptr<FprintdSensor> weak = weak_from_this();
        auto queue = queue_;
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
            // was handed on: its reader is read afresh first.
            if (self->device_.empty()) return self->refresh([](FprintdSensor& self) { self.claim(); });
            self->claim();
        });
    }

    // fprintd sends nothing when a finger is enrolled or a reader plugged in: a context that found
    // none has its reader and fingers read afresh, which has the bus start fprintd if it exited.
    // Not while a check or a read is under way, nor without a bus.
    void readAgain() override {
        queue_->async([self = shared_from_this()] {
            if (self->done_ || self->refreshing_ || self->bus_->gone()) return;
            self->refresh();
        });
    }

  private:
    // What a reply carries, read on the bus's thread: an object path or a list of names.
    enum class Returns { nothing, path, names };
    using Then =
        std::function<void(FprintdSensor&, const std::vector<std::string>&, const std::optional<dbus::CallError>&)>;

    // A call on the device (or the manager) whose outcome is handled on the queue.
    void call(const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill, Returns returns,
              Then then, bool onManager = false) {
        auto message =
            bus_->methodCall(kService, onManager ? kManagerPath : device_, onManager ? kManager : kDevice, method);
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
                    if (auto self = weak.lock()) then(*self, values, error);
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
                        log::warning("biometrics") << "fprintd could not start a check (" << error->text() << ")";
                        self.finish(error->name.find("NoEnrolledPrints") != std::string::npos ? kBiometryNotEnrolled
                                                                                              : kAuthenticationFailed,
                                    true);
                    });
            });
    }

    // The default device and the enrolled fingers become the sensor's state; `then` runs once
    // they are read (or could not be). A read asked for while one is under way joins it: the
    // call that starts fprintd is then sent once, not again when fprintd comes up for it.
    void refresh(std::function<void(FprintdSensor&)> then = {}) {
        if (then) afterRefresh_.push_back(std::move(then));
        if (refreshing_) return;
        refreshing_ = true;
        call(
            "GetDefaultDevice", [](sdbus::MethodCall&) {}, Returns::path,
            [](FprintdSensor& self, const std::vector<std::string>& values,
               const std::optional<dbus::CallError>& error) {
                if (error) {
                    BiometricSensor::setState(BiometricSensor::State::NotAvailable);
                    if (error->name.find("NoSuchDevice") != std::string::npos)
                        log::warning("biometrics") << "fprintd has no fingerprint reader: biometry not available";
                    else
                        log::warning("biometrics")
                            << "fprintd is not available (" << error->text() << "): biometry not available";
                    return self.refreshed();
                }
                self.device_ = values.at(0);
                self.followChecks();
                self.call(
                    "ListEnrolledFingers", [](sdbus::MethodCall& c) { c << std::string(); }, Returns::names,
                    [](FprintdSensor& self, const std::vector<std::string>& fingers,
                       const std::optional<dbus::CallError>& error) {
                        if (error && error->name.find("NoEnrolledPrints") == std::string::npos) {
                            // Refused or failed: nothing is known of the fingers.
                            log::warning("biometrics") << "fprintd did not list the enrolled fingers (" << error->text()
                                                       << "): biometry not available";
                            BiometricSensor::setState(BiometricSensor::State::NotAvailable);
                        } else if (fingers.empty()) {
                            log::warning("biometrics") << "no finger is enrolled with fprintd";
                            BiometricSensor::setState(BiometricSensor::State::NotEnrolled);
                        } else {
                            log::info("biometrics")
                                << "fprintd's reader with " << fingers.size() << " enrolled finger(s)";
                            BiometricSensor::setState(BiometricSensor::State::Enrolled);
                        }
                        self.refreshed();
                    });
            },
            true);
    }

    void refreshed() {
        refreshing_ = false;
        auto waiting = std::move(afterRefresh_);
        afterRefresh_.clear();
        for (auto& then : waiting) then(*this);
    }

    // The outcome of checks: VerifyStatus of the default device, from fprintd itself.
    void followChecks() {
        verifyMatch_.reset();
        std::weak_ptr<FprintdSensor> weak = weak_from_this();
        auto queue = queue_;
        try {
            verifyMatch_ = bus_->addServiceMatch(
                kService, std::string("interface='") + kDevice + "',member='VerifyStatus',path='" + device_ + "'",
                [weak, queue](sdbus::Message& message) {
                    std::string result;
                    bool done = false;
                    message >> result >> done;
                    queue->async([weak, result, done] {
                        if (auto self = weak.lock()) self->status(result, done);
                    });
                });
        } catch (const sdbus::Error& e) {
            log::warning("biometrics") << "fprintd's checks cannot be followed: " << e.getName();
        }
    }

    // fprintd came up (its reader is read afresh, unless a read under way started it) or left. It
    // leaves when idle and the bus starts it again on the next call, so the sensor keeps its
    // state and only a check under way fails; a bus that went away takes biometry with it.
    void presence(bool present) {
        if (present) {
            if (!refreshing_) refresh();
            return;
        }
        verifyMatch_.reset();
        device_.clear();
        if (bus_->gone()) {
            log::warning("biometrics") << "fprintd left with the system bus: biometry not available";
            BiometricSensor::setState(BiometricSensor::State::NotAvailable);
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
    sdbus::Slot verifyMatch_;             // VerifyStatus of device_
    std::string device_;                  // the default device's path; empty while not known
    std::function<void(int code)> done_;  // the check under way
    bool refreshing_ = false;             // the reader is being read
    std::vector<std::function<void(FprintdSensor&)>> afterRefresh_;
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
