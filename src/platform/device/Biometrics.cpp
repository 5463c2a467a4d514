// Biometrics over the simulated sensor.
#include "platform/device/Biometrics.h"

#include <deque>
#include <mutex>

#include "platform/core/Queue.h"

namespace platform::device {
namespace {

// The single process-wide sensor shared by every context and by BiometricSensor's static members.
// Every field is accessed under mutex.
struct SensorState {
    std::mutex mutex;
    std::shared_ptr<BiometricBackend> backend;
    BiometricSensor::State state = BiometricSensor::State::NotAvailable;
    // outcomes holds scripted codes, taken front first by simulated checks. reasons holds every
    // evaluatePolicy reason in call order, including checks that then failed.
    std::deque<int> outcomes;
    std::vector<std::string> reasons;
};

// A function-local static is built on first use, thread-safely, so it exists before any caller
// touches it.
SensorState& sensor() {
    static SensorState s;
    return s;
}

// Why the sensor cannot be used now; nothing when it can.
std::optional<AuthenticationError> unavailableLocked(const SensorState& s) {
    // The caller must hold s.mutex. Every state except Enrolled maps to its error code.
    int code = 0;
    switch (s.state) {
        case BiometricSensor::State::NotAvailable:
            code = kBiometryNotAvailable;
            break;
        case BiometricSensor::State::NotEnrolled:
            code = kBiometryNotEnrolled;
            break;
        case BiometricSensor::State::LockedOut:
            code = kBiometryLockout;
            break;
        case BiometricSensor::State::Enrolled:
            return std::nullopt;
    }
    return AuthenticationError{code, authenticationErrorDescription(code)};
}

// A backend whose sensor reads as having no finger or being absent looks again.
void readAgainIfUnusable(const std::shared_ptr<BiometricBackend>& backend,
                         const std::optional<AuthenticationError>& error) {
    // Called after the lock is released, so a backend's readAgain may lock the sensor, for example
    // through setState. A lockout does not trigger a reread.
    if (backend && error && (error->code == kBiometryNotEnrolled || error->code == kBiometryNotAvailable))
        backend->readAgain();
}

}  // namespace

// Unlisted codes, including 0, get the generic text.
std::string authenticationErrorDescription(int code) {
    switch (code) {
        case kAuthenticationFailed:
            return "指纹验证失败";
        case kUserCancel:
            return "用户取消了验证";
        case kUserFallback:
            return "用户选择输入密码";
        case kSystemCancel:
            return "验证被系统取消";
        case kPasscodeNotSet:
            return "设备未设置密码";
        case kBiometryNotAvailable:
            return "设备没有可用的指纹传感器";
        case kBiometryNotEnrolled:
            return "设备没有录入指纹";
        case kBiometryLockout:
            return "指纹验证已被锁定";
        default:
            return "验证出错";
    }
}

std::shared_ptr<AuthenticationContext> AuthenticationContext::create() {
    return std::shared_ptr<AuthenticationContext>(new AuthenticationContext());
}

// The backend pointer is copied under the lock and used outside it, so the backend never runs with
// the sensor mutex held.
bool AuthenticationContext::canEvaluatePolicy(AuthenticationPolicy, std::optional<AuthenticationError>& error) const {
    std::shared_ptr<BiometricBackend> backend;
    {
        auto& s = sensor();
        std::lock_guard lock(s.mutex);
        error = unavailableLocked(s);
        backend = s.backend;
    }
    readAgainIfUnusable(backend, error);
    return !error;
}

void AuthenticationContext::evaluatePolicy(AuthenticationPolicy, std::string reason, Reply reply) {
    std::optional<AuthenticationError> error;
    std::shared_ptr<BiometricBackend> backend;
    {
        auto& s = sensor();
        std::lock_guard lock(s.mutex);
        // The reason is recorded even when the sensor then turns out unusable.
        s.reasons.push_back(reason);
        error = unavailableLocked(s);
        backend = s.backend;
    }
    // With a backend and a usable sensor, the scripted outcomes are left untouched.
    if (backend && !error) {
        // The real sensor answers; the reply still comes on the global queue.
        backend->verify(reason, [self = shared_from_this(), reply = std::move(reply)](int code) {
            std::optional<AuthenticationError> failure;
            if (code != 0) failure = AuthenticationError{code, authenticationErrorDescription(code)};
            GlobalQueue::async([self, reply, failure] {
                if (reply) reply(!failure, failure);
            });
        });
        return;
    }
    readAgainIfUnusable(backend, error);
    {
        auto& s = sensor();
        std::lock_guard lock(s.mutex);
        // Outcomes are consumed only when the sensor is usable, and with none left the check
        // succeeds. For example, outcomes {-1, -8} give failure -1, then failure -8 with the state
        // set to LockedOut; a third check then fails as locked out without consuming anything.
        if (!error && !s.outcomes.empty()) {
            int code = s.outcomes.front();
            s.outcomes.pop_front();
            if (code == kBiometryLockout) s.state = BiometricSensor::State::LockedOut;
            if (code != 0) error = AuthenticationError{code, authenticationErrorDescription(code)};
        }
    }
    // The context stays alive until its reply has run, as the phone's does.
    GlobalQueue::async([self = shared_from_this(), reply = std::move(reply), error] {
        if (reply) reply(!error, error);
    });
}

// Installing nullptr returns checks to the scripted outcomes.
void installBiometricBackend(std::shared_ptr<BiometricBackend> backend) {
    auto& s = sensor();
    std::lock_guard lock(s.mutex);
    s.backend = std::move(backend);
}

void BiometricSensor::setState(State state) {
    auto& s = sensor();
    std::lock_guard lock(s.mutex);
    s.state = state;
}

BiometricSensor::State BiometricSensor::state() {
    auto& s = sensor();
    std::lock_guard lock(s.mutex);
    return s.state;
}

void BiometricSensor::scriptOutcome(int code) {
    auto& s = sensor();
    std::lock_guard lock(s.mutex);
    s.outcomes.push_back(code);
}

std::vector<std::string> BiometricSensor::reasons() {
    auto& s = sensor();
    std::lock_guard lock(s.mutex);
    return s.reasons;
}

// An installed backend is kept.
void BiometricSensor::reset() {
    auto& s = sensor();
    std::lock_guard lock(s.mutex);
    s.state = State::NotAvailable;
    s.outcomes.clear();
    s.reasons.clear();
}

}  // namespace platform::device
