// Fingerprint checks through fprintd, played by a python3-dbusmock object on a private bus
// with fprintd's manager and device methods; no device and no fprintd read as unavailable. A
// check ends only by fprintd's word, fails when fprintd or the bus goes away or fprintd is
// handed on, and fprintd is followed when it comes back. fprintd started by the bus is started
// again by the next check after it exits when idle; when a context finds no reader or no finger,
// fprintd is read again for a while as long as it runs, without being started for it, and once
// (started if need be) whenever the application's window comes back to the front; a reread that
// fprintd, still running, does not answer in time changes nothing and the rereading goes on. A
// check that fprintd refuses for want of a finger leaves the sensor without one.
#include "platform/device/Fprintd.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/core/Activity.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/device/Biometrics.h"
#include "platform/events/ApplicationState.h"
#include "platform/events/NotificationCenter.h"
#include "platform/log/Capture.h"

namespace platform::device {
namespace {

constexpr const char* kDevicePath = "/net/reactivated/Fprint/Device/0";
constexpr const char* kDevice = "net.reactivated.Fprint.Device";

class FprintdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        BiometricSensor::reset();
        ASSERT_FALSE(bus_.address().empty()) << bus_.error();
    }
    void TearDown() override {
        uninstall();
        RunLoop::main().clear();
        for (const auto& folder : folders_) std::filesystem::remove_all(folder);
    }
    // Ends the last round. The calls its backend still has on their way (the read a tap asked
    // for, a check's Release) are answered first: reaching the bus once fprintd has gone, they
    // would have it start fprintd again, over the last round's machine. Then the backend goes,
    // fprintd ends and the bus lets its name go, so the next round's first read reaches the next
    // round's fprintd.
    void endRound() {
        ASSERT_TRUE(runMainUntil([] { return Activity::busy() == 0; }));
        uninstall();
        bus_.stopMocks();
        ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner("net.reactivated.Fprint"); }));
    }
    // Back to the simulated sensor with no state: the backend of a round before hears fprintd
    // no more, so what the sensor reads next is the next backend's.
    static void uninstall() {
        std::string description, error;
        installBiometricsBackend({}, description, error);
        BiometricSensor::reset();
    }

    // fprintd's manager; its default device is `device`, its enrolled fingers `fingers` (python
    // code for the methods' bodies).
    void startFprintd(const std::string& defaultDevice, const std::string& fingers = "ret = ['right-index-finger']") {
        ASSERT_TRUE(bus_.startTemplate(MPOS_TEST_SERVICES "/fprintd.py", "net.reactivated.Fprint",
                                       nlohmann::json{{"device", defaultDevice}, {"fingers", fingers}}.dump()))
            << bus_.error();
        verifyAnswers({"verify-match"});
    }
    // fprintd with the default device and a finger that matches (or GetDefaultDevice's and
    // ListEnrolledFingers' bodies `device` and `fingers`), started by the bus when first called;
    // with `idle`, it exits that many seconds after its last call while unclaimed. `templateFile`
    // other than fprintd's plays an fprintd that cannot start.
    void activatableFprintd(std::optional<double> idle, const std::string& templateFile = "/fprintd.py",
                            const std::string& device = std::string("ret = '") + kDevicePath + "'",
                            const std::string& fingers = "ret = ['right-index-finger']") {
        nlohmann::json parameters{{"device", device}, {"fingers", fingers}, {"verify", {"verify-match"}}};
        if (idle) parameters["idle"] = *idle;
        ASSERT_TRUE(
            bus_.activatableTemplate(MPOS_TEST_SERVICES + templateFile, "net.reactivated.Fprint", parameters.dump()))
            << bus_.error();
    }
    // A machine's fingerprint reader and the fingers fprintd stores for the user, as files in a
    // folder of the test's own: the reader is plugged in while its file exists.
    struct Machine {
        std::string reader, fingers;
        void plug() const { std::ofstream(reader).flush(); }
    };
    Machine machine(bool reader, bool finger) {
        const std::string folder =
            ::testing::TempDir() + "fprintd-" + std::to_string(getpid()) + "-" + std::to_string(folders_.size());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        folders_.push_back(folder);
        Machine m{folder + "/reader", folder + "/fingers"};
        if (reader) m.plug();
        std::ofstream(m.fingers) << (finger ? "right-index-finger\n" : "");
        return m;
    }
    // fprintd over the machine `m`, started by the bus when first called, exiting `idle` seconds
    // (of real time) after it started or its device was let go. It enrols and deletes fingers in
    // the file; `first` runs first in each GetDefaultDevice. While the file `withhold` is there, a
    // GetDefaultDevice is left unanswered, and the file renamed to `withhold`.withheld.
    bool machineFprintd(const Machine& m, double idle, const std::string& first = "",
                        const std::string& withhold = "") {
        const std::string noReader =
            "raise dbus.exceptions.DBusException('No devices available', "
            "name='net.reactivated.Fprint.Error.NoSuchDevice')";
        nlohmann::json parameters{
            {"device", "import os\n" + first + "\nif not os.path.exists('" + m.reader + "'):\n    " + noReader +
                           "\nret = '" + kDevicePath + "'"},
            {"fingers", "ret = open('" + m.fingers +
                            "').read().split()\nif not ret:\n    raise dbus.exceptions.DBusException('No "
                            "prints', name='net.reactivated.Fprint.Error.NoEnrolledPrints')"},
            {"enroll", "with open('" + m.fingers + "', 'a') as f:\n    f.write(args[0] + '\\n')\nself.EmitSignal('" +
                           kDevice + "', 'EnrollStatus', 'sb', ['enroll-completed', True])"},
            {"delete", "open('" + m.fingers + "', 'w').close()"},
            {"verify", {"verify-match"}},
            {"idle", idle}};
        if (!withhold.empty()) parameters["withhold"] = withhold;
        return bus_.activatableTemplate(MPOS_TEST_SERVICES "/fprintd.py", "net.reactivated.Fprint", parameters.dump());
    }
    // The desktop's settings, on a connection of their own: fprintd's device (which starts fprintd
    // if it exited), claimed, its fingers deleted, let go.
    void settingsDeleteTheFingers() {
        dbus::testing::Client settings(bus_.address());
        settings.call("net.reactivated.Fprint", "/net/reactivated/Fprint/Manager", "net.reactivated.Fprint.Manager",
                      "GetDefaultDevice");
        settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "Claim", std::string());
        settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "DeleteEnrolledFingers2");
        settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "Release");
        settings.settle();
    }
    // The person comes back to the application's window, as the window backend tells it.
    static void windowBackToTheFront() {
        events::NotificationCenter::defaultCenter().post(events::kApplicationWillEnterForegroundNotification);
    }
    // A tap on the fingerprint button asks this first: 0 when the check may go ahead, else the
    // error's code (the alert).
    static int canEvaluate() {
        std::optional<AuthenticationError> why;
        if (AuthenticationContext::create()->canEvaluatePolicy(
                AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, why))
            return 0;
        return why ? why->code : 1;
    }

    // VerifyStart answers with these results, the last one ending the check.
    void verifyAnswers(const std::vector<std::string>& results) {
        std::string code;
        for (std::size_t i = 0; i < results.size(); ++i)
            code += "self.EmitSignal('" + std::string(kDevice) + "', 'VerifyStatus', 'sb', ['" + results[i] + "', " +
                    (i + 1 == results.size() ? "True" : "False") + "])\n";
        mock(kDevicePath, "AddMethod", std::string(kDevice), std::string("VerifyStart"), std::string("s"),
             std::string(""), code);
    }
    template <typename... Args>
    void mock(const std::string& path, const std::string& method, const Args&... args) {
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy = sdbus::createProxy(*connection, "net.reactivated.Fprint", path);
        proxy->callMethod(method).onInterface("org.freedesktop.DBus.Mock").withArguments(args...);
    }
    std::vector<std::string> deviceCalls() { return calls(kDevicePath); }
    std::vector<std::string> managerCalls() { return calls("/net/reactivated/Fprint/Manager"); }
    std::vector<std::string> calls(const std::string& path) {
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy = sdbus::createProxy(*connection, "net.reactivated.Fprint", path);
        std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> calls;
        proxy->callMethod("GetCalls").onInterface("org.freedesktop.DBus.Mock").storeResultsTo(calls);
        std::vector<std::string> names;
        for (const auto& c : calls) names.push_back(std::get<1>(c));
        return names;
    }
    void install() {
        std::string description, error;
        ASSERT_TRUE(installBiometricsBackend({"fprintd", bus_.settings()}, description, error)) << error;
        EXPECT_EQ(description, "fprintd");
    }
    // Installs the backend over a machine without a finger; a tap then has fprintd read again
    // every second. Returns once the tap's own read has reached fprintd's fingers, so that the
    // next call to its manager is a reread.
    void tapUntilRereading() {
        install();
        ASSERT_TRUE(stateBecomes(BiometricSensor::State::NotEnrolled));
        EXPECT_EQ(canEvaluate(), kBiometryNotEnrolled);
        ASSERT_TRUE(runMainUntil([&] {
            auto calls = deviceCalls();
            return std::count(calls.begin(), calls.end(), "ListEnrolledFingers") >= 2;
        }));
    }
    // How often the backend heard fprintd leave.
    static long leaves(const log::Capture& capture) {
        auto lines = capture.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("fprintd left the bus") != std::string::npos; });
    }
    bool stateBecomes(BiometricSensor::State state) {
        return runMainUntil([&] { return BiometricSensor::state() == state; });
    }
    // Evaluates and waits for the answer: 0 for success, else the error's code.
    int evaluate() { return outcome(evaluateLater()); }
    // Starts evaluating; outcome() waits for the answer.
    std::shared_future<int> evaluateLater() {
        auto promise = std::make_shared<std::promise<int>>();
        AuthenticationContext::create()->evaluatePolicy(
            AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, "请按指纹",
            [promise](bool success, std::optional<AuthenticationError> error) {
                promise->set_value(success ? 0 : error->code);
            });
        return promise->get_future().share();
    }
    int outcome(std::shared_future<int> future) {
        EXPECT_TRUE(
            runMainUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return future.get();
    }
    // A check under way: fprintd has been asked to verify and has not answered yet.
    std::shared_future<int> checkUnderWay() {
        verifyAnswers({});
        auto result = evaluateLater();
        EXPECT_TRUE(runMainUntil([&] {
            auto calls = deviceCalls();
            return std::find(calls.begin(), calls.end(), "VerifyStart") != calls.end();
        }));
        return result;
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scopedClock_{clock_};
    dbus::testing::PrivateBus bus_;
    std::vector<std::string> folders_;  // the machines' folders, removed at the end
};

TEST_F(FprintdTest, TheEnrolledFingerIsVerified) {
    // fprintd is started by the bus for the first call, and read once.
    activatableFprintd(std::nullopt);
    install();
    ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
    std::optional<AuthenticationError> why;
    EXPECT_TRUE(AuthenticationContext::create()->canEvaluatePolicy(
        AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, why));

    EXPECT_EQ(evaluate(), 0);
    // Claimed, verified with any enrolled finger, then let go.
    ASSERT_TRUE(runMainUntil([&] { return deviceCalls().size() >= 5; }));
    EXPECT_EQ(deviceCalls(),
              (std::vector<std::string>{"ListEnrolledFingers", "Claim", "VerifyStart", "VerifyStop", "Release"}));
    EXPECT_EQ(managerCalls(), std::vector<std::string>{"GetDefaultDevice"});

    // A finger put badly is asked again; another finger fails the check.
    verifyAnswers({"verify-retry-scan", "verify-no-match"});
    EXPECT_EQ(evaluate(), kAuthenticationFailed);
}

TEST_F(FprintdTest, NoReaderOrNoFprintdIsBiometryNotAvailable) {
    struct Case {
        const char* name;
        bool fprintd;
        const char* logged;
    } cases[] = {
        {"no reader", true, "fprintd has no fingerprint reader: biometry not available"},
        {"no fprintd", false, "fprintd is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uninstall();
        if (c.fprintd)
            startFprintd(
                "raise dbus.exceptions.DBusException('No devices available', "
                "name='net.reactivated.Fprint.Error.NoSuchDevice')");
        log::Capture capture;
        BiometricSensor::setState(BiometricSensor::State::Enrolled);
        install();
        ASSERT_TRUE(runMainUntil([&] { return capture.contains(c.logged); }));
        std::optional<AuthenticationError> why;
        EXPECT_FALSE(AuthenticationContext::create()->canEvaluatePolicy(
            AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, why));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->code, kBiometryNotAvailable);
        EXPECT_EQ(evaluate(), kBiometryNotAvailable);
        bus_.stopMocks();
    }
}

TEST_F(FprintdTest, OnlyFprintdEndsACheck) {
    startFprintd("ret = '/net/reactivated/Fprint/Device/0'");
    install();
    ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
    auto result = checkUnderWay();

    // Another program says the finger matched, to everyone and to the application alone.
    dbus::testing::Client other(bus_.address());
    other.spoof(kDevicePath, kDevice, "VerifyStatus",
                [](sdbus::Signal& s) { s << std::string("verify-match") << true; });
    // fprintd itself sends a result of another shape (dropped with one line), then the finger
    // that does not match.
    log::Capture capture;
    other.call("net.reactivated.Fprint", kDevicePath, "org.freedesktop.DBus.Mock", "EmitSignal", std::string(kDevice),
               std::string("VerifyStatus"), std::string("i"), std::vector<sdbus::Variant>{sdbus::Variant(1)});
    other.call("net.reactivated.Fprint", kDevicePath, "org.freedesktop.DBus.Mock", "EmitSignal", std::string(kDevice),
               std::string("VerifyStatus"), std::string("sb"),
               std::vector<sdbus::Variant>{sdbus::Variant(std::string("verify-no-match")), sdbus::Variant(true)});
    EXPECT_EQ(outcome(result), kAuthenticationFailed);
    EXPECT_TRUE(capture.contains("a message of another shape than expected was dropped"));
}

TEST_F(FprintdTest, ACheckFailsWhenFprintdOrTheBusGoesAndFprintdIsFollowedBack) {
    enum class Goes { fprintd, handedOn, bus };
    for (Goes goes : {Goes::fprintd, Goes::handedOn, Goes::bus}) {
        SCOPED_TRACE(static_cast<int>(goes));
        uninstall();
        startFprintd("ret = '/net/reactivated/Fprint/Device/0'");
        install();
        ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
        auto result = checkUnderWay();
        log::Capture capture;
        if (goes == Goes::fprintd)
            bus_.stopMocks();
        else if (goes == Goes::handedOn)
            startFprintd("ret = '/net/reactivated/Fprint/Device/0'");  // takes the name from the first
        else
            bus_.stopDaemon();
        EXPECT_EQ(outcome(result), kBiometryNotAvailable);
        if (goes == Goes::bus) {
            EXPECT_TRUE(stateBecomes(BiometricSensor::State::NotAvailable));
            break;
        }
        // The sensor keeps its state: fprintd may be started again by the next check.
        EXPECT_EQ(BiometricSensor::state(), BiometricSensor::State::Enrolled);
        if (goes == Goes::handedOn) {
            // The new fprintd's reader is read, and it carries out the next check.
            ASSERT_TRUE(runMainUntil([&] { return deviceCalls().size() == 1; }));
            EXPECT_EQ(evaluate(), 0);
        } else {
            // Nothing starts it: the next check finds biometry not available, until fprintd is back.
            EXPECT_EQ(evaluate(), kBiometryNotAvailable);
            EXPECT_EQ(BiometricSensor::state(), BiometricSensor::State::NotAvailable);
            startFprintd("ret = '/net/reactivated/Fprint/Device/0'");
            ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
            EXPECT_EQ(evaluate(), 0);
        }
        bus_.stopMocks();
    }
}

TEST_F(FprintdTest, AfterFprintdExitsWhenIdleTheNextCheckHasTheBusStartItAgain) {
    activatableFprintd(1.0);
    log::Capture capture;
    install();
    ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner("net.reactivated.Fprint"); }));
        ASSERT_TRUE(runMainUntil([&] { return leaves(capture) == round + 1; }));
        std::optional<AuthenticationError> why;
        EXPECT_TRUE(AuthenticationContext::create()->canEvaluatePolicy(
            AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, why));
        EXPECT_EQ(evaluate(), 0);
    }

    // Once the bus cannot start it any more, the check says so and the sensor reads unavailable.
    ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner("net.reactivated.Fprint"); }));
    activatableFprintd(1.0, "/no-such-service.py");
    ASSERT_TRUE(runMainUntil([&] { return leaves(capture) == 3; }));
    EXPECT_EQ(evaluate(), kBiometryNotAvailable);
    EXPECT_EQ(BiometricSensor::state(), BiometricSensor::State::NotAvailable);
    EXPECT_TRUE(capture.contains("fprintd is not available"));
}

TEST_F(FprintdTest, TheFirstTapAfterAFingerIsEnrolledOrAReaderPluggedInSeesIt) {
    // The person taps, hears that there is no finger (or no reader), enrols a finger in the
    // desktop's settings (which claim fprintd's device on a connection of their own, enrol and let
    // it go) or plugs a reader in, and taps again 3 s later. fprintd is started by the bus and
    // exits when idle; its reader and the fingers it stores are files, as a machine's are.
    struct Case {
        const char* name;
        bool reader;        // the reader is plugged in from the start
        bool exitsBetween;  // fprintd exits when idle between the first tap and the settings
        Duration away;      // from the first tap to the settings' enrolment (or the reader's plug)
        int alert;          // what the first tap hears
    } cases[] = {
        {"a finger enrolled while fprintd runs", true, false, std::chrono::seconds(2), kBiometryNotEnrolled},
        {"a finger enrolled in settings that start fprintd again", true, true, std::chrono::seconds(2),
         kBiometryNotEnrolled},
        {"a finger enrolled minutes later, fprintd running all along", true, false, std::chrono::minutes(3),
         kBiometryNotEnrolled},
        {"a reader plugged in while fprintd runs", false, false, std::chrono::seconds(2), kBiometryNotAvailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(endRound());
        const Machine m = machine(c.reader, !c.reader);
        // fprintd exits this long (of real time) after it started or its device was let go.
        auto activatable = [&](double idle) { return machineFprintd(m, idle); };
        ASSERT_TRUE(activatable(c.exitsBetween ? 1 : 30)) << bus_.error();
        log::Capture capture;
        install();
        ASSERT_TRUE(runMainUntil([&] {
            return capture.contains(c.reader ? "no finger is enrolled" : "fprintd has no fingerprint reader");
        }));

        // The first tap: the alert.
        std::optional<AuthenticationError> why;
        EXPECT_FALSE(AuthenticationContext::create()->canEvaluatePolicy(
            AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, why));
        ASSERT_TRUE(why);
        EXPECT_EQ(why->code, c.alert);
        // The person goes to the settings (or fetches the reader).
        runMainFor(c.away);
        if (c.exitsBetween) {
            // fprintd exits when idle and nothing of the application's starts it again.
            ASSERT_TRUE(runMainUntil([&] { return leaves(capture) >= 1 && !bus_.hasOwner("net.reactivated.Fprint"); }));
            runMainFor(std::chrono::minutes(2));
            EXPECT_FALSE(bus_.hasOwner("net.reactivated.Fprint"));
            ASSERT_TRUE(activatable(30)) << bus_.error();  // the settings' fprintd stays for the next tap
        }

        if (c.reader) {
            // The settings: fprintd's device (which starts fprintd if it exited), claimed, a finger
            // enrolled, the device let go.
            dbus::testing::Client settings(bus_.address());
            settings.call("net.reactivated.Fprint", "/net/reactivated/Fprint/Manager", "net.reactivated.Fprint.Manager",
                          "GetDefaultDevice");
            if (c.exitsBetween) {
                // The application reads fprintd as it comes up, before the finger is stored.
                ASSERT_TRUE(runMainUntil([&] {
                    auto calls = deviceCalls();
                    return std::find(calls.begin(), calls.end(), "ListEnrolledFingers") != calls.end();
                }));
            }
            settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "Claim", std::string());
            settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "EnrollStart",
                          std::string("right-index-finger"));
            settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "EnrollStop");
            settings.call("net.reactivated.Fprint", kDevicePath, kDevice, "Release");
            settings.settle();  // what fprintd said meanwhile has reached the application
        } else {
            m.plug();
        }

        // The tap 3 s later sees the finger, and the check matches it.
        runMainFor(std::chrono::seconds(3));
        why.reset();
        EXPECT_TRUE(AuthenticationContext::create()->canEvaluatePolicy(
            AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics, why))
            << (why ? why->code : 0);
        EXPECT_EQ(evaluate(), 0);
    }
}

TEST_F(FprintdTest, TheFirstTapAfterTheFingersAreDeletedInTheSettingsSaysSo) {
    // A finger is enrolled and a tap works. The person deletes their fingers in the desktop's
    // settings (fprintd stays up), and taps again 3 s later: having come back to the window, the
    // first tap hears that there is no finger (the alert); had the window stayed in front, the
    // first check ends "not enrolled" and the tap after it hears so.
    for (bool backToTheFront : {true, false}) {
        SCOPED_TRACE(backToTheFront ? "the window comes back to the front" : "the window never left the front");
        ASSERT_NO_FATAL_FAILURE(endRound());
        ASSERT_TRUE(machineFprintd(machine(true, true), 30)) << bus_.error();
        install();
        ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
        EXPECT_EQ(canEvaluate(), 0);
        EXPECT_EQ(evaluate(), 0);

        settingsDeleteTheFingers();
        if (backToTheFront) windowBackToTheFront();
        runMainFor(std::chrono::seconds(3));
        if (!backToTheFront) {
            EXPECT_EQ(canEvaluate(), 0);  // nothing told the application yet
            EXPECT_EQ(evaluate(), kBiometryNotEnrolled);
        }
        EXPECT_EQ(canEvaluate(), kBiometryNotEnrolled);
        // And so on at every tap, a few seconds apart.
        for (int tap = 0; tap < 3; ++tap) {
            runMainFor(std::chrono::seconds(4));
            EXPECT_EQ(canEvaluate(), kBiometryNotEnrolled);
        }
    }
}

TEST_F(FprintdTest, BackAtTheWindowTheFirstTapSeesAReaderPluggedInWhileFprintdWasNotRunning) {
    // No reader: a tap shows the alert. fprintd exits when idle, and nothing of the application's
    // starts it again. The person plugs a reader in, comes back to the window, and taps 3 s later.
    const Machine m = machine(false, true);
    ASSERT_TRUE(machineFprintd(m, 1)) << bus_.error();
    log::Capture capture;
    install();
    ASSERT_TRUE(runMainUntil([&] { return capture.contains("fprintd has no fingerprint reader"); }));
    EXPECT_EQ(canEvaluate(), kBiometryNotAvailable);
    ASSERT_TRUE(runMainUntil([&] { return leaves(capture) >= 1 && !bus_.hasOwner("net.reactivated.Fprint"); }));
    runMainFor(std::chrono::minutes(2));
    EXPECT_FALSE(bus_.hasOwner("net.reactivated.Fprint"));

    ASSERT_TRUE(machineFprintd(m, 30)) << bus_.error();  // stays up for the tap
    m.plug();
    windowBackToTheFront();
    runMainFor(std::chrono::seconds(3));
    EXPECT_EQ(canEvaluate(), 0);
    EXPECT_EQ(evaluate(), 0);
}

TEST_F(FprintdTest, ARereadThatFprintdLeavesUnansweredKeepsWhatWasRead) {
    // No finger: a tap has fprintd read again every second. fprintd exits (when idle) just as a
    // reread reaches it, and the bus answers that call NoReply: the sensor still has no finger,
    // and nothing says fprintd is not available.
    const Machine m = machine(true, false);
    const std::string leaving = m.reader + ".leaving";
    ASSERT_TRUE(machineFprintd(m, 30, "if os.path.exists('" + leaving + "'):\n    os._exit(0)")) << bus_.error();
    log::Capture capture;
    ASSERT_NO_FATAL_FAILURE(tapUntilRereading());
    std::ofstream(leaving).flush();
    ASSERT_TRUE(runMainUntil([&] { return leaves(capture) >= 1 && !bus_.hasOwner("net.reactivated.Fprint"); }));
    runMainFor(std::chrono::seconds(3));  // the reread's answer has been taken
    EXPECT_EQ(BiometricSensor::state(), BiometricSensor::State::NotEnrolled);
    EXPECT_FALSE(capture.contains("fprintd is not available")) << ::testing::PrintToString(capture.lines());
    EXPECT_EQ(canEvaluate(), kBiometryNotEnrolled);
}

TEST_F(FprintdTest, ARereadFprintdDoesNotAnswerInTimeKeepsTheStateAndTheRereadingGoesOn) {
    // No finger: fprintd is read again every second. fprintd, still running, leaves a reread
    // unanswered (it is busy or hung), and meanwhile stores a finger that nobody announces. Once
    // the reread has timed out, the next ones see the finger, without the window coming back to the
    // front, and nothing says that fprintd is not available.
    const Machine m = machine(true, false);
    const std::string withhold = m.reader + ".withhold";
    ASSERT_TRUE(machineFprintd(m, 600, "", withhold)) << bus_.error();  // up for the whole test
    log::Capture capture;
    ASSERT_NO_FATAL_FAILURE(tapUntilRereading());
    std::ofstream(withhold).flush();
    ASSERT_TRUE(runMainUntil([&] { return std::filesystem::exists(withhold + ".withheld"); }));
    std::ofstream(m.fingers) << "right-index-finger\n";

    ASSERT_TRUE(stateBecomes(BiometricSensor::State::Enrolled));
    EXPECT_FALSE(capture.contains("fprintd is not available")) << ::testing::PrintToString(capture.lines());
    EXPECT_EQ(evaluate(), 0);
}

TEST_F(FprintdTest, OnlyNoEnrolledPrintsReadsAsNotEnrolled) {
    struct Case {
        const char* error;
        const char* logged;
        BiometricSensor::State state;
    } cases[] = {
        {"net.reactivated.Fprint.Error.NoEnrolledPrints", "no finger is enrolled", BiometricSensor::State::NotEnrolled},
        {"net.reactivated.Fprint.Error.PermissionDenied", "fprintd did not list the enrolled fingers",
         BiometricSensor::State::NotAvailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        uninstall();
        startFprintd("ret = '/net/reactivated/Fprint/Device/0'",
                     std::string("raise dbus.exceptions.DBusException('refused', name='") + c.error + "')");
        log::Capture capture;
        install();
        ASSERT_TRUE(runMainUntil([&] { return capture.contains(c.logged); }));
        EXPECT_EQ(BiometricSensor::state(), c.state);
        bus_.stopMocks();
    }
}

}  // namespace
}  // namespace platform::device
