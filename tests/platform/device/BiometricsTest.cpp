// Fingerprint checks over the simulated sensor.
#include "platform/device/Biometrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace platform::device {
namespace {

struct Answer {
    bool success = false;
    std::optional<AuthenticationError> error;
    std::thread::id thread;
};

// Evaluates and waits for the answer, which comes on another thread.
Answer evaluate() {
    // The promise carries the callback's answer across threads; capturing it by reference holds
    // only because evaluate waits on the future before returning, and a second call of the
    // callback would throw on set_value.
    std::promise<Answer> promise;
    auto future = promise.get_future();
    AuthenticationContext::create()->evaluatePolicy(AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics,
                                                    "请按指纹",
                                                    [&promise](bool success, std::optional<AuthenticationError> error) {
                                                        promise.set_value({success, error, std::this_thread::get_id()});
                                                    });
    // A guard, never a budget: the answer comes from the sensor's thread, slow on a loaded machine.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the policy was not evaluated";
    return future.get();
}

class BiometricsTest : public ::testing::Test {
  protected:
    // Resetting the shared sensor in both the constructor and the destructor means each test
    // starts from the default state and leaves no state, scripted outcomes or recorded reasons for
    // the next.
    BiometricsTest() { BiometricSensor::reset(); }
    ~BiometricsTest() override { BiometricSensor::reset(); }
};

TEST_F(BiometricsTest, SensorStateDecidesWhetherThePolicyCanBeEvaluated) {
    struct Case {
        BiometricSensor::State state;
        // A code of 0 means the check passes and the evaluation succeeds; any other code is the
        // error expected from both.
        int code;  // 0: can evaluate
    } cases[] = {
        {BiometricSensor::State::NotAvailable, kBiometryNotAvailable},  // the default
        {BiometricSensor::State::NotEnrolled, kBiometryNotEnrolled},
        {BiometricSensor::State::LockedOut, kBiometryLockout},
        {BiometricSensor::State::Enrolled, 0},
    };
    // This runs before any setState, so it checks the state that reset leaves.
    EXPECT_EQ(BiometricSensor::state(), BiometricSensor::State::NotAvailable);
    for (const auto& c : cases) {
        BiometricSensor::setState(c.state);
        std::optional<AuthenticationError> error;
        auto context = AuthenticationContext::create();
        EXPECT_EQ(context->canEvaluatePolicy(AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, error),
                  c.code == 0);
        // A missing error counts as 0, so one comparison covers both the passing and the refusing
        // case.
        EXPECT_EQ(error ? error->code : 0, c.code);
        if (error) {
            EXPECT_EQ(error->localizedDescription, authenticationErrorDescription(c.code));
        }
        // Evaluating anyway ends with the same error.
        auto answer = evaluate();
        EXPECT_EQ(answer.success, c.code == 0);
        EXPECT_EQ(answer.error ? answer.error->code : 0, c.code);
    }
}

TEST_F(BiometricsTest, ScriptedOutcomesAnswerInOrderOnAnotherThread) {
    BiometricSensor::setState(BiometricSensor::State::Enrolled);
    // Four outcomes are queued and consumed in order.
    for (int code : std::initializer_list<int>{kUserCancel, kUserFallback, kAuthenticationFailed, 0})
        BiometricSensor::scriptOutcome(code);
    // The fifth evaluation finds no outcome left, so an enrolled sensor answers success (0).
    for (int expected : std::initializer_list<int>{kUserCancel, kUserFallback, kAuthenticationFailed, 0, 0}) {
        auto answer = evaluate();
        EXPECT_NE(answer.thread, std::this_thread::get_id());
        EXPECT_EQ(answer.success, expected == 0);
        EXPECT_EQ(answer.error ? answer.error->code : 0, expected);
    }
    // A lockout sticks: later checks are refused until the sensor is reset.
    BiometricSensor::scriptOutcome(kBiometryLockout);
    EXPECT_EQ(evaluate().error->code, kBiometryLockout);
    EXPECT_EQ(BiometricSensor::state(), BiometricSensor::State::LockedOut);
    EXPECT_EQ(evaluate().error->code, kBiometryLockout);
    // Each evaluation records its reason: five in the loop plus the two lockout checks make 7, and
    // the first one recorded is the prompt evaluate always passes.
    EXPECT_EQ(BiometricSensor::reasons().size(), 7u);
    EXPECT_EQ(BiometricSensor::reasons().front(), "请按指纹");
}

}  // namespace
}  // namespace platform::device
