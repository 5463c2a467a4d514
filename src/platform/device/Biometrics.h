// Biometrics: a context asks whether the device can check the owner's fingerprint and, if
// so, has it checked; the answer comes on another thread. The sensor is simulated: by
// default the device has none; tests and tools enrol a finger and script the outcomes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::device {

// Policies a context can evaluate (the phone's numbering).
enum class AuthenticationPolicy { DeviceOwnerAuthenticationWithBiometrics = 1 };

// Error codes of the phone's authentication framework.
enum AuthenticationErrorCode : int {
    kAuthenticationFailed = -1,  // the finger did not match, too many times
    kUserCancel = -2,
    kUserFallback = -3,  // the user chose to enter a password instead
    kSystemCancel = -4,
    kPasscodeNotSet = -5,
    kBiometryNotAvailable = -6,
    kBiometryNotEnrolled = -7,
    kBiometryLockout = -8,
};

struct AuthenticationError {
    int code = 0;
    std::string localizedDescription;
};

// The text that goes with an error code.
std::string authenticationErrorDescription(int code);

class AuthenticationContext : public std::enable_shared_from_this<AuthenticationContext> {
  public:
    // Success, or the error that ended the check.
    using Reply = std::function<void(bool success, std::optional<AuthenticationError> error)>;

    static std::shared_ptr<AuthenticationContext> create();

    // True when the policy can be evaluated now; otherwise false with the reason in `error`.
    bool canEvaluatePolicy(AuthenticationPolicy policy, std::optional<AuthenticationError>& error) const;
    // Has the owner's finger checked, showing `reason`; `reply` runs exactly once, on a
    // thread of the global queue (never the caller's).
    void evaluatePolicy(AuthenticationPolicy policy, std::string reason, Reply reply);

  private:
    AuthenticationContext() = default;
};

// A real sensor behind the context (fprintd): it keeps BiometricSensor's state up to date
// and carries out each check; `done` gets 0 for a match or the error code, on any thread.
class BiometricBackend {
  public:
    virtual ~BiometricBackend() = default;
    virtual void verify(const std::string& reason, std::function<void(int code)> done) = 0;
    // A context found no finger enrolled or no sensor: the real sensor is read again in the
    // background, so that a later context sees a finger enrolled or a reader plugged in meanwhile.
    virtual void readAgain() {}
};
// Installs the backend checks go to (none: the simulated sensor's scripted outcomes).
void installBiometricBackend(std::shared_ptr<BiometricBackend> backend);

// The simulated fingerprint sensor; with a backend installed, its state is the real sensor's.
class BiometricSensor {
  public:
    enum class State { NotAvailable, NotEnrolled, Enrolled, LockedOut };

    static void setState(State state);
    static State state();
    // The outcome of the next check: 0 for a match, else an error code (-1, -2, -3, -8, ...).
    // Outcomes are used in order; with none left an enrolled sensor matches.
    static void scriptOutcome(int code);
    // The reason texts of the checks asked for so far, oldest first.
    static std::vector<std::string> reasons();
    // Back to no sensor, no outcomes, no reasons.
    static void reset();
};

}  // namespace platform::device
