// The bus connection of the Linux backends, against a python3-dbusmock service on a private
// bus and a plain client that plays any other program: only the service's owner is believed, a
// message or reply of another shape costs itself only, a service or a bus that goes away is
// told to the backends following it, a call may leave a service the bus would start unstarted, a
// call answered while it is still being sent leaves no record behind, a bus let go on a queue's
// thread while a reply handler lets go of that queue ends, and one still closing as the process
// ends is waited for.
#include "platform/dbus/Bus.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/log/Capture.h"

// While gSetAsideAfterSending is N (N > 0), the thread that sent a call waits, right after it has
// left and before the D-Bus library goes on, until *gAnswered reaches N or a fifth of a second
// has passed. The library holds the connection's lock around this call, so the bus's loop
// cannot handle the reply meanwhile: every call waits the whole fifth of a second. The test's
// own definition comes before the library's.
namespace {
std::atomic<int> gSetAsideAfterSending{0};
std::atomic<int>* gAnswered = nullptr;
}  // namespace

extern "C" int sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                                 void* userdata, std::uint64_t usec) {
    using Real = int (*)(sd_bus*, sd_bus_slot**, sd_bus_message*, sd_bus_message_handler_t, void*, std::uint64_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sd_bus_call_async"));
    const int r = real(bus, slot, m, callback, userdata, usec);
    if (const int n = gSetAsideAfterSending.load(); n > 0 && r >= 0 && gAnswered) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (gAnswered->load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r;
}

namespace platform::dbus {
namespace {

constexpr const char* kService = "org.example.Sensor";
constexpr const char* kPath = "/org/example/Sensor";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// What reached a handler, from any thread.
class Seen {
  public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(const std::string& line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        ASSERT_FALSE(private_.address().empty()) << private_.error();
        startService();
        std::string error;
        bus_ = Bus::open(private_.settings(), error);
        ASSERT_TRUE(bus_) << error;
    }
    void TearDown() override {
        slots_.clear();
        bus_.reset();
        RunLoop::main().clear();
    }

    void startService() { ASSERT_TRUE(private_.startMock(kService, kPath, kService)) << private_.error(); }
    // The service's "Reading" signal, with `signature` and `args`, as the service sends it.
    void serviceSends(testing::Client& from, const std::string& signature, const std::vector<sdbus::Variant>& args) {
        from.call(kService, kPath, kMock, "EmitSignal", std::string(kService), std::string("Reading"), signature, args);
    }
    // Readings (one string) that reach the backend.
    void followReadings() {
        slots_.push_back(bus_->addServiceMatch(
            kService, std::string("interface='") + kService + "',member='Reading',path='" + kPath + "'",
            [this](sdbus::Message& message) {
                std::string value;
                message >> value;
                seen_.add(value);
            }));
    }
    void followPresence() {
        slots_.push_back(
            bus_->followService(kService, [this](bool present) { seen_.add(present ? "present" : "absent"); }));
    }
    // Calls the service's `method` and records what the handler made of the reply (one string).
    void call(const std::string& method) {
        auto message = bus_->methodCall(kService, kPath, kService, method);
        bus_->callAsync(message, std::chrono::seconds(30),
                        [this, method](sdbus::MethodReply& reply, const std::optional<CallError>& error) {
                            if (error) return seen_.add(method + " error " + error->name);
                            std::string value;
                            reply >> value;
                            seen_.add(method + " " + value);
                        });
    }
    bool sees(const std::string& line) {
        return runMainUntil([&] { return seen_.has(line); });
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scopedClock_{clock_};
    testing::PrivateBus private_;
    std::shared_ptr<Bus> bus_;
    std::vector<sdbus::Slot> slots_;
    Seen seen_;
};

TEST_F(BusTest, OnlyTheOwnerOfTheServicesNameIsBelieved) {
    followReadings();
    followPresence();
    // Another program sends the service's signal to everyone, then to the backend alone, then
    // has the service send one: its messages reach the bus in that order.
    testing::Client other(private_.address());
    auto reading = [](const std::string& value) { return [value](sdbus::Signal& s) { s << value; }; };
    other.signal(kPath, kService, "Reading", reading("spoofed for everyone"));
    other.signal(kPath, kService, "Reading", reading("spoofed for the backend"), bus_->uniqueName());
    serviceSends(other, "s", {sdbus::Variant(std::string("from the service"))});
    ASSERT_TRUE(sees("from the service"));
    EXPECT_EQ(seen_.lines(), std::vector<std::string>{"from the service"});

    // The service restarts under another unique name: it is followed, and believed again.
    private_.stopMocks();
    ASSERT_TRUE(sees("absent"));
    startService();
    ASSERT_TRUE(sees("present"));
    testing::Client again(private_.address());
    serviceSends(again, "s", {sdbus::Variant(std::string("restarted"))});
    ASSERT_TRUE(sees("restarted"));

    // Another instance takes the name straight from it: the one leaves, the other comes.
    startService();
    ASSERT_TRUE(runMainUntil([&] { return seen_.lines().size() == 6; }));
    EXPECT_EQ(seen_.lines(),
              (std::vector<std::string>{"from the service", "absent", "present", "restarted", "absent", "present"}));
}

TEST_F(BusTest, AMessageOrReplyOfAnotherShapeCostsItselfOnly) {
    followReadings();
    testing::Client client(private_.address());
    client.call(kService, kPath, kMock, "AddMethod", std::string(kService), std::string("Name"), std::string(""),
                std::string("s"), std::string("ret = 'sensor'"));
    client.call(kService, kPath, kMock, "AddMethod", std::string(kService), std::string("Count"), std::string(""),
                std::string("i"), std::string("ret = 42"));

    // A signal whose body has another shape is dropped with one line; the next one comes through.
    log::Capture capture;
    serviceSends(client, "i", {sdbus::Variant(std::int32_t(7))});
    serviceSends(client, "s", {sdbus::Variant(std::string("next"))});
    ASSERT_TRUE(sees("next"));
    EXPECT_TRUE(capture.contains("a message of another shape than expected was dropped"));

    // A reply of another type reaches its caller as an error; the calls after it are answered.
    call("Count");
    ASSERT_TRUE(sees("Count error org.freedesktop.DBus.Error.InvalidSignature"));
    call("Name");
    ASSERT_TRUE(sees("Name sensor"));
}

TEST_F(BusTest, ACallToAPassingObjectLeavesNoProxyBehind) {
    testing::Client client(private_.address());
    client.call(kService, kPath, kMock, "AddMethod", std::string(kService), std::string("Name"), std::string(""),
                std::string("s"), std::string("ret = 'sensor'"));
    call("Name");
    ASSERT_TRUE(sees("Name sensor"));
    const auto kept = Bus::keptProxies();  // the service's lasting object and the bus's own

    // The service makes a new object for each reading; the last one named is gone before it is read.
    constexpr int kReadings = 20;
    for (int i = 0; i < kReadings; ++i)
        client.call(kService, kPath, kMock, "AddObject", std::string(kPath) + "/Reading/" + std::to_string(i),
                    std::string(kService), std::map<std::string, sdbus::Variant>{{"Value", sdbus::Variant(i)}},
                    std::vector<sdbus::Struct<std::string, std::string, std::string, std::string>>{});
    for (int i = 0; i <= kReadings; ++i) {
        auto message = bus_->methodCall(kService, std::string(kPath) + "/Reading/" + std::to_string(i),
                                        "org.freedesktop.DBus.Properties", "Get");
        message << std::string(kService) << std::string("Value");
        bus_->callAsync(
            message, std::chrono::seconds(30),
            [this, i](sdbus::MethodReply& reply, const std::optional<CallError>& error) {
                if (error) return seen_.add("reading " + std::to_string(i) + " error");
                sdbus::Variant value;
                reply >> value;
                seen_.add("reading " + std::to_string(i) + " " + std::to_string(value.get<int>()));
            },
            Bus::Target::passing);
    }
    call("Name");  // the lasting object's proxy serves again
    ASSERT_TRUE(sees("reading " + std::to_string(kReadings) + " error"));
    for (int i = 0; i < kReadings; ++i) ASSERT_TRUE(sees("reading " + std::to_string(i) + " " + std::to_string(i)));
    ASSERT_TRUE(runMainUntil([&] { return seen_.lines().size() == kReadings + 3u; }));
    ASSERT_TRUE(runMainUntil([&] { return Bus::keptProxies() == kept; }));
}

TEST_F(BusTest, ACallAnsweredWhileItIsStillBeingSentLeavesNoRecordBehind) {
    // Backends call from their queues' threads while the loop handles the replies on its own. The
    // caller is set aside right after each call has left, still holding the connection's lock: its
    // reply (from the bus itself: the service is not running) comes meanwhile, and the loop waits
    // on that lock to handle it. Once the lock is let go, the loop and the caller, which has yet to
    // file the call with its proxy, race; unless the bus keeps the two apart, the loop mostly wins.
    constexpr int kCalls = 5;
    std::atomic<int> answered{0};
    gAnswered = &answered;
    auto queue = std::make_shared<SerialQueue>("bus.test.caller");
    queue->async([&] {
        for (int i = 0; i < kCalls; ++i) {
            auto message = bus_->methodCall("org.example.Absent", kPath, kService, "Name");
            Bus::withoutStartingService(message);
            gSetAsideAfterSending = i + 1;
            bus_->callAsync(message, std::chrono::seconds(30),
                            [&](sdbus::MethodReply&, const std::optional<CallError>&) { ++answered; });
        }
        gSetAsideAfterSending = 0;
    });
    ASSERT_TRUE(runMainUntil([&] { return answered.load() == kCalls; }));
    // Each record ends on the loop's thread as its handler returns, a moment after the count: a
    // few seconds are ample even on a loaded machine. A record left behind would stay until the
    // bus goes, and the three minutes of the usual guard would only put the failure off.
    EXPECT_TRUE(runMainUntil([] { return Bus::callsOnRecord() == 0; }, {.realLimit = std::chrono::seconds(5)}))
        << Bus::callsOnRecord() << " kept";
    gAnswered = nullptr;
}

TEST_F(BusTest, ABusThatGoesAwayIsTold) {
    followPresence();
    testing::Client client(private_.address());
    client.call(kService, kPath, kMock, "AddMethod", std::string(kService), std::string("Slow"), std::string(""),
                std::string("s"), std::string("import time\ntime.sleep(60)\nret = 'late'"));
    call("Slow");

    // The call on its way fails, the service reads absent, and later calls fail at once. The
    // loss is said once, however many connections the process has to that bus.
    std::string error;
    auto another = Bus::open(private_.settings(), error);
    ASSERT_TRUE(another) << error;
    log::Capture capture;
    private_.stopDaemon();
    ASSERT_TRUE(runMainUntil([&] { return another->gone(); }));
    ASSERT_TRUE(sees("absent"));
    ASSERT_TRUE(runMainUntil([&] {
        auto lines = seen_.lines();
        return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Slow error", 0) == 0; });
    }));
    // The bus's loop may fail the call on its way before it finds the connection itself lost.
    ASSERT_TRUE(runMainUntil([&] { return bus_->gone(); }));
    auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("is gone") != std::string::npos; }),
              1);
    std::optional<CallError> failure;
    auto message = bus_->methodCall(kService, kPath, kService, "Name");
    bus_->callAsync(message, std::chrono::seconds(30),
                    [&](sdbus::MethodReply&, const std::optional<CallError>& error) { failure = error; });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->serviceAbsent());
}

TEST_F(BusTest, ACallCanLeaveItsServiceUnstarted) {
    // A service the bus starts on demand (python3-dbusmock's BlueZ), not running yet.
    ASSERT_TRUE(private_.activatableTemplate("bluez5", "org.bluez", "{}")) << private_.error();
    auto ask = [&](bool start) {
        auto message = bus_->methodCall("org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
        if (!start) Bus::withoutStartingService(message);
        const std::string name = start ? "started" : "unstarted";
        bus_->callAsync(message, std::chrono::seconds(30),
                        [this, name](sdbus::MethodReply&, const std::optional<CallError>& error) {
                            seen_.add(name + (error ? " " + error->name : " answered"));
                        });
    };
    ask(false);
    ASSERT_TRUE(sees("unstarted org.freedesktop.DBus.Error.NameHasNoOwner"));
    EXPECT_FALSE(private_.hasOwner("org.bluez"));
    ask(true);
    ASSERT_TRUE(sees("started answered"));
    // Once it runs, it answers such a call.
    ask(false);
    ASSERT_TRUE(sees("unstarted answered"));
}

// A backend's object on its serial queue holds the last reference to the bus, and the bus's reply
// handler holds the last reference to that queue (it hands its answer over there): the object
// lets the bus go on the queue's thread just as the handler lets the queue go on the bus's thread.
TEST_F(BusTest, ABusLetGoOnAQueuesThreadWhileAReplyHandlerLetsThatQueueGoEnds) {
    // The answer comes once the caller has let its own reference to the queue go.
    testing::Client client(private_.address());
    client.call(kService, kPath, kMock, "AddMethod", std::string(kService), std::string("Slow"), std::string(""),
                std::string("s"), std::string("import time\ntime.sleep(0.3)\nret = 'late'"));
    auto queue = std::make_shared<SerialQueue>("test.backend");
    Bus& bus = *bus_;
    std::binary_semaphore answered{0}, callLetGo{0};
    std::atomic<bool> letGo = false;
    queue->async([held = std::move(bus_), &answered, &callLetGo, &letGo]() mutable {
        answered.acquire();
        callLetGo.acquire();  // a message goes before its bus
        held.reset();
        letGo = true;
    });
    {
        auto message = bus.methodCall(kService, kPath, kService, "Slow");
        bus.callAsync(message, std::chrono::seconds(30),
                      [queue, &answered](sdbus::MethodReply&, const std::optional<CallError>&) { answered.release(); });
    }
    callLetGo.release();
    queue.reset();
    EXPECT_TRUE(runMainUntil([&] { return letGo.load(); }));
}

// The program that lets a bus go on a queue's thread and ends while it is still closing: what it
// says last, and how it ended.
TEST_F(BusTest, ABusStillClosingWhenTheProcessEndsIsWaitedFor) {
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = MPOS_BUS_EXIT_PROGRAM, address = private_.address();
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    ASSERT_EQ(spawned, 0);
    std::string said;
    pollfd p{output[0], POLLIN, 0};
    while (poll(&p, 1, 60'000) > 0) {
        char buffer[64];
        ssize_t n = read(output[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(said, "closed\n");
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform::dbus
