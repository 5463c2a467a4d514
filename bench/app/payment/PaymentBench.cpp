// One whole card payment per reader family, card read to receipt, as the checkout does it
// against the emulated readers and the platform simulator: the application's own CPU against
// the road's air plus network time.
//
// - Itavo audio: the audio IC reader on the simulated jack, every exchange over the 4 kbaud
//   modem (virtual clock).
// - Dacoria BLE and Itavo BLE: a recharge by card on the bound reader on the simulated radio.
// - MX audio: the Nolvar reader on the simulated jack, a chip card through the reader's EMV
//   transaction (virtual clock that follows the threads).
//
// The application's CPU is the process's, less every thread of the emulated world (the
// simulators' threads "sim.*", the radio "ble.radio", the emulators' own queues) read through
// their per-thread CPU clocks, less the emulated audio reader's work inside the jack's calls on
// the application's audio threads (timed where it is called), less the run-until helper's own
// CPU on the main thread (the driver's share, counted by the helper: its waits for other threads
// and its looks between the tasks it runs, the test's conditions among them), less the
// application's threads' waits on the virtual clock (which looks again every few milliseconds
// where a real clock sleeps to the deadline). What remains still holds the simulated jack's own
// sample conversion and the driver's taps and typing, so it is an upper bound.
//
// Air time: for audio, every 5 ms of either direction at the jack that holds a sample beyond
// ±200, heard in a first payment that is not counted (keeping the sound costs the jack).
// For BLE (the simulated radio itself has no latency), the connection events a real link needs
// at least for what the radio carried in the window, each one 30 ms connection interval:
// - one for each link that came up (the first event after the connection request);
// - one for each operation answered once (service and characteristic discovery, a read, a
//   write with response, a notification switch): its request and its answer never share an event;
// - writes without response and notifications at six packets an event each way (more than
//   phones commonly allow; a value counts as one packet, however long), every burst of either
//   direction taken as packed with the others.
// Beside it, the old rule: one interval for each command the reader received and one for its
// answer (air_old_ms, app_pct_old). Network: the platform exchanges in the window times one
// loopback round trip measured in the same run.
//
// Columns: app_ms, world_ms, driver_ms (of which driver_looks_ms) and clock_ms per payment; air_ms and net_ms; app_pct,
// the application's CPU as a percentage of air plus network (goal: under 1 for audio, under 5 for BLE).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/app/FixtureRig.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/core/FollowedClock.h"
#include "platform/net/HttpClient.h"
#include "readers/PosAdapters.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/app/checkout/AudioJackRig.h"
#include "tests/app/checkout/CheckoutFixture.h"
#include "tests/app/checkout/NolvarJackFixture.h"
#include "tests/app/services/SmokeFixture.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/TestKeys.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kConnectionInterval = 0.030;  // seconds, a common phone default
constexpr int kPacketsPerEvent = 6;            // unanswered packets one way in one connection event

// The least connection events what the radio carried between `before` and `after` needs.
int connectionEvents(const platform::ble::SimulatedRadio::Traffic& before,
                     const platform::ble::SimulatedRadio::Traffic& after) {
    auto events = [](int packets) { return (packets + kPacketsPerEvent - 1) / kPacketsPerEvent; };
    const int links = after.links - before.links, requests = after.requests - before.requests;
    const int writes = after.unansweredWrites - before.unansweredWrites;
    const int notifications = after.notifications - before.notifications;
    if (std::getenv("PAYMENT_BENCH_THREADS"))
        std::fprintf(stderr, "  radio: %d links, %d answered operations, %d unanswered writes, %d notifications\n",
                     links, requests, writes, notifications);
    return links + requests + events(writes) + events(notifications);
}

long long cpuNs(clockid_t id) {
    timespec t{};
    if (clock_gettime(id, &t) != 0) return -1;
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A thread of this process by its kernel id: its CPU clock (what pthread_getcpuclockid gives).
long long threadCpuNs(long tid) {
    const clockid_t id = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    return cpuNs(id);
}

bool isWorld(const std::string& name) {
    return name.rfind("sim.", 0) == 0 || name == "ble.radio" || name.rfind("itavo-ble-read", 0) == 0 ||
           name.rfind("mx-reader", 0) == 0;
}

struct ThreadCpu {
    std::string name;
    long long ns = 0;
};

// Every thread's name and CPU by thread id.
std::map<long, ThreadCpu> threads() {
    std::map<long, ThreadCpu> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string name;
        std::getline(std::ifstream(std::string("/proc/self/task/") + e->d_name + "/comm"), name);
        const long tid = std::strtol(e->d_name, nullptr, 10);
        if (long long ns = threadCpuNs(tid); ns >= 0) out[tid] = {name, ns};
    }
    closedir(dir);
    return out;
}

// The emulated reader as the jack sees it, timed on whichever thread calls it.
class TimedDevice final : public platform::audio::JackDevice {
  public:
    explicit TimedDevice(std::shared_ptr<platform::audio::JackDevice> inner) : inner_(std::move(inner)) {}
    std::string routeName() const override { return inner_->routeName(); }
    void heard(const platform::audio::AudioFormat& format, std::span<const std::int16_t> samples,
               platform::Instant at) override {
        timed([&] { inner_->heard(format, samples, at); });
    }
    void outputSilent(platform::Instant at) override {
        timed([&] { inner_->outputSilent(at); });
    }
    void plugged(platform::audio::SimulatedJack& jack) override {
        timed([&] { inner_->plugged(jack); });
    }
    void unplugged() override {
        timed([&] { inner_->unplugged(); });
    }
    long long ns() const { return ns_.load(); }

  private:
    template <class F>
    void timed(F&& f) {
        const long long start = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        f();
        ns_ += cpuNs(CLOCK_THREAD_CPUTIME_ID) - start;
    }
    std::shared_ptr<platform::audio::JackDevice> inner_;
    std::atomic<long long> ns_{0};
};

// Seconds of sound in `stream`: the 5 ms stretches holding a sample beyond ±200.
double soundSeconds(const platform::audio::JackTap::Stream& stream) {
    const int channels = std::max(1, stream.format.channels);
    const auto frames = stream.samples.size() / static_cast<std::size_t>(channels);
    if (stream.format.sampleRate <= 0 || frames == 0) return 0;
    const auto slice = static_cast<std::size_t>(stream.format.sampleRate * 0.005);
    std::size_t loud = 0;
    for (std::size_t f = 0; f < frames; f += slice) {
        const auto end = std::min(frames, f + slice) * static_cast<std::size_t>(channels);
        if (std::any_of(stream.samples.begin() + static_cast<std::ptrdiff_t>(f * channels),
                        stream.samples.begin() + static_cast<std::ptrdiff_t>(end),
                        [](std::int16_t s) { return s > 200 || s < -200; }))
            ++loud;
    }
    return static_cast<double>(loud) * 0.005;
}

// Whether the payment under way is one the figures count (not the first, which gives the air time).
bool gCounted = false;

// PAYMENT_BENCH_PERF_CTL names the control FIFO of `perf record -D -1 --control=fifo:FIFO`: the
// profile is then taken inside the windows of the counted payments only.
void perfControl(const char* command) {
    static const char* fifo = std::getenv("PAYMENT_BENCH_PERF_CTL");
    if (!fifo || !gCounted) return;
    std::ofstream(fifo) << command << '\n';
}

// The CPU of one window of the road, split between the application and the emulated world.
class Window {
  public:
    explicit Window(const TimedDevice* device = nullptr) : device_(device) {}
    void start() {
        // What the benchmark reads itself comes before the window opens.
        threads_ = threads();
        device0_ = device_ ? device_->ns() : 0;
        driver0_ = platform::helperWaitCpu().count();
        checks0_ = platform::helperCheckCpu().count();
        clockWaits_ = platform::VirtualClock::waitCpuByThread();
        perfControl("enable");
        process_ = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
    }
    void stop() {
        const long long process = cpuNs(CLOCK_PROCESS_CPUTIME_ID) - process_;
        perfControl("disable");
        long long world = device_ ? device_->ns() - device0_ : 0;
        const auto after = threads();
        std::map<std::string, long long> byName;  // each thread name's CPU in the window
        for (const auto& [tid, now] : after) {
            auto before = threads_.find(tid);
            const long long ns = now.ns - (before == threads_.end() ? 0 : before->second.ns);
            byName[now.name] += ns;
            if (isWorld(now.name)) world += ns;
        }
        worldNs = world;
        checksNs = platform::helperCheckCpu().count() - checks0_;
        driverNs = platform::helperWaitCpu().count() - driver0_ + checksNs;
        // The application's threads' looks at the virtual clock; a thread that came and went
        // inside the window is not known by name and stays counted.
        const auto clockWaits = platform::VirtualClock::waitCpuByThread();
        long long clock = 0;
        for (std::size_t i = 0; i < clockWaits.size(); ++i) {
            const auto [tid, ns] = clockWaits[i];
            const ThreadCpu* named = nullptr;
            if (auto a = after.find(tid); a != after.end())
                named = &a->second;
            else if (auto b = threads_.find(tid); b != threads_.end())
                named = &b->second;
            if (!named || isWorld(named->name)) continue;
            clock += ns.count() - (i < clockWaits_.size() ? clockWaits_[i].second.count() : 0);
        }
        clockNs = clock;
        appNs = process - world - driverNs - clockNs;
        // PAYMENT_BENCH_THREADS: each thread name's share, to see where the CPU goes.
        if (std::getenv("PAYMENT_BENCH_THREADS")) {
            std::fprintf(stderr,
                         "  window: process %.2f ms, world %.2f ms, driver %.2f ms (its looks %.2f ms), clock waits "
                         "%.2f ms (the reader's calls %.2f ms)\n",
                         static_cast<double>(process) / 1e6, static_cast<double>(world) / 1e6,
                         static_cast<double>(driverNs) / 1e6, static_cast<double>(checksNs) / 1e6,
                         static_cast<double>(clockNs) / 1e6,
                         device_ ? static_cast<double>(device_->ns() - device0_) / 1e6 : 0.0);
            for (const auto& [name, ns] : byName)
                if (ns > 0)
                    std::fprintf(stderr, "    %-20s %8.2f ms%s\n", name.c_str(), static_cast<double>(ns) / 1e6,
                                 isWorld(name) ? " (world)" : "");
        }
    }
    long long appNs = 0;
    long long worldNs = 0;
    long long driverNs = 0;  // the run-until helper's own CPU: its waits and its looks
    long long checksNs = 0;  // of which its looks
    long long clockNs = 0;

  private:
    const TimedDevice* device_;
    long long process_ = 0;
    long long device0_ = 0;
    long long driver0_ = 0;
    long long checks0_ = 0;
    std::vector<std::pair<long, std::chrono::nanoseconds>> clockWaits_;
    std::map<long, ThreadCpu> threads_;
};

// Says where a road stopped short of its receipt: the wait or step at `line` of this file.
std::nullopt_t stopped(int line) {
    std::fprintf(stderr, "the payment stopped at PaymentBench.cpp:%d\n", line);
    return std::nullopt;
}

struct Road {
    long long appNs = 0;
    long long worldNs = 0;
    long long driverNs = 0;  // the run-until helper's own CPU on the main thread: its waits and its looks
    long long clockNs = 0;   // the application's threads' waits on the virtual clock
    double air = 0;          // seconds
    std::size_t exchanges = 0;
    double oldAir = 0;       // BLE: seconds by the old rule (an interval each way per command)
    long long checksNs = 0;  // of driverNs, the helper's looks (calls of its condition, its checks)
};

// A road's figures from its window, with its air in seconds.
Road roadOf(const Window& window, double air, std::size_t exchanges, double oldAir = 0) {
    return Road{window.appNs, window.worldNs, window.driverNs, window.clockNs, air, exchanges, oldAir, window.checksNs};
}

// A BLE road's figures: its window's CPU, `events` connection events of air, the platform
// exchanges, and the old rule's air (an interval each way for each of the `sent` commands).
Road bleRoad(const Window& window, int events, std::size_t exchanges, std::size_t sent) {
    return roadOf(window, events * kConnectionInterval, exchanges,
                  2.0 * static_cast<double>(sent) * kConnectionInterval);
}

// One loopback round trip to the platform simulator (median of 21), in seconds.
double loopbackRoundTrip() {
    static const double rtt = [] {
        platform::RunLoop::bindMainThread();
        platform::store::ScopedSandbox sandbox;
        sim::SimOptions options;
        options.signingKey = "b3nchk3yb3nchk3yb3nchk3yb3nch001";
        sim::PlatformSim sim(options);
        sim.start();
        platform::HttpRequest request;
        request.url = sim.baseUrl() + "/unifiedAction.do";
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}};
        request.body = "requestXml=";
        std::vector<double> times;
        for (int i = 0; i < 21; ++i) {
            std::optional<platform::HttpResponse> response;
            const auto start = Clock::now();
            platform::HttpClient::post(request, [&](platform::HttpResponse r) { response = std::move(r); });
            platform::runMainUntil([&] { return response.has_value(); });
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        sim.stop();
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }();
    return rtt;
}

// The gtest fixtures the tests build their worlds with, set up and torn down around one road.
using benchrig::Rig;

// Itavo audio: the audio IC reader on the simulated jack reads a card new to the platform; the
// card-holder is verified, types the PIN and signs.
struct ItavoAudio : checkouttest::CheckoutTest {
    static constexpr double kGoalPct = 1;
    void SetUp() override {
        CheckoutTest::SetUp();
        rig_.setUp();
        manager_ = rig_.manager();
        rig_.wrapDevice = [this](std::shared_ptr<platform::audio::JackDevice> reader) {
            device_ = std::make_shared<TimedDevice>(std::move(reader));
            return device_;
        };
    }
    void TearDown() override {
        rig_.tearDown();
        CheckoutTest::TearDown();
    }
    std::optional<Road> road(bool listen) {
        auto& d = driver();
        auto vc = open(newOrder("1234"), "音频");
        sim::itavo::ScriptedCard chip;
        chip.ic = true;
        chip.pan = kNewCard;
        chip.track2 = std::string(kNewCard) + "=29121010000012300000";
        sim::itavo::ItavoAudioReader::Options options;
        options.terminalKind = 0x05;
        auto reader = rig_.plug(d, options, chip);
        if (manager_->deviceType() != 1) return stopped(__LINE__);
        auto wait = checkouttest::AudioJackRig::waitFor;

        Window window(device_.get());
        const std::size_t exchanges = sim_->exchanges().size();
        auto tap = listen ? platform::audio::SimulatedJack::shared()->tap() : nullptr;
        window.start();
        if (!d.tap("comfirt")) return stopped(__LINE__);
        if (!wait([&] { return d.top<app::BankCarCheckViewController>() != nullptr; })) return stopped(__LINE__);
        d.type("name", sim::SeedMerchant::kName);
        d.type("idcard", sim::SeedMerchant::kCertPid);
        d.type("phone", "13800138000");
        if (!d.tap("comfirt") || !wait([&] { return pinPrompt() != nullptr; })) return stopped(__LINE__);
        enterPin(kPin);
        sign(vc);
        if (!wait([&] { return d.top<app::OrderReceiptViewController>() != nullptr; })) return stopped(__LINE__);
        window.stop();
        return roadOf(window, tap ? soundSeconds(tap->played()) + soundSeconds(tap->recorded()) : 0.0,
                      sim_->exchanges().size() - exchanges);
    }

    checkouttest::AudioJackRig rig_;
    std::shared_ptr<TimedDevice> device_;
};

// Dacoria BLE: a recharge of 12.34 yuan by card on the bound reader, a chip card new to the
// platform; the card-holder is verified, types the PIN and signs.
struct DacoriaBle : checkouttest::SmokeTest {
    static constexpr double kGoalPct = 5;
    std::optional<Road> road(bool listen) {
        auto& d = driver();
        bindInReaderList(sim::dacoria::DacoriaReader::kName);
        auto vc = rechargeByCard("dcBTButton", "达科蓝牙");
        if (!vc) return stopped(__LINE__);

        Window window;
        const std::size_t exchanges = sim_->exchanges().size();
        const std::size_t commands = reader_->trace().size();
        const auto traffic = radio_->traffic();
        window.start();
        if (!d.tap("comfirt")) return stopped(__LINE__);
        if (!waitFor([&] { return d.top<app::BankCarCheckViewController>() != nullptr; })) return stopped(__LINE__);
        d.type("name", sim::SeedMerchant::kName);
        d.type("idcard", sim::SeedMerchant::kCertPid);
        d.type("phone", shelltest::kMerchant);
        if (!d.tap("comfirt") || !waitFor([&] { return pinPrompt() != nullptr; })) return stopped(__LINE__);
        enterPin(kPin);
        if (!waitFor([&] { return pad(vc) != nullptr; })) return stopped(__LINE__);
        sign(vc);
        if (!waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; })) return stopped(__LINE__);
        window.stop();
        return bleRoad(window, connectionEvents(traffic, radio_->traffic()), sim_->exchanges().size() - exchanges,
                       reader_->trace().size() - commands);
    }
};

// Itavo BLE: the same recharge on the bound Itavo reader, from the checkout's "pay" (the search
// and the link's opening included) to the receipt; the card is verified already.
struct ItavoBle : checkouttest::SmokeItavoTest {
    static constexpr double kGoalPct = 5;
    std::optional<Road> road(bool listen) {
        auto& d = driver();
        bindInReaderList(kBound);
        auto vc = rechargeByCard("itavoBTButton", "itavo蓝牙");
        if (!vc) return stopped(__LINE__);

        Window window;
        const std::size_t exchanges = sim_->exchanges().size();
        const std::size_t commands = itavo_->commands().size();
        const auto traffic = radio_->traffic();
        window.start();
        if (!tapWhenReady("comfirt") || !waitFor([&] { return pinPrompt() != nullptr; })) return stopped(__LINE__);
        enterPin(kPin);
        if (!waitFor([&] { return pad(vc) != nullptr && !d.alert(); })) return stopped(__LINE__);
        sign(vc);
        if (!waitFor([&] { return d.top<app::OrderReceiptViewController>() != nullptr; })) return stopped(__LINE__);
        window.stop();
        return bleRoad(window, connectionEvents(traffic, radio_->traffic()), sim_->exchanges().size() - exchanges,
                       itavo_->commands().size() - commands);
    }
};

// MX audio: the Nolvar reader on the simulated jack, identified by the reader manager; a chip
// card new to the platform through the reader's EMV transaction to its online request, then the
// verification, the PIN and the signature.
struct MxAudio : checkouttest::NolvarJackTest {
    static constexpr double kGoalPct = 1;
    std::optional<Road> road(bool listen) {
        auto& d = driver();
        auto vc = open(newOrder("1234"), "音频");
        jack_->plug(device_);
        if (!wait([&] { return manager_->MBPType() && d.huds().empty(); }) || manager_->deviceType() != 16)
            return stopped(__LINE__);

        Window window(device_.get());
        const std::size_t exchanges = sim_->exchanges().size();
        auto tap = listen ? jack_->tap() : nullptr;
        window.start();
        if (!d.tap("comfirt") || !wait([&] { return va11_->isWaiting(); })) return stopped(__LINE__);
        if (!va11_->insert({mx::test::hexBytes("62 22 02 12 34 56 78 90 12 8F")})) return stopped(__LINE__);
        if (!wait([&] { return d.top<app::BankCarCheckViewController>() != nullptr; })) return stopped(__LINE__);
        d.type("name", sim::SeedMerchant::kName);
        d.type("idcard", sim::SeedMerchant::kCertPid);
        d.type("phone", "13800138000");
        if (!d.tap("comfirt") || !wait([&] { return pinPrompt() != nullptr; })) return stopped(__LINE__);
        enterPin(kPin);
        if (!wait([&] { return pad(vc) != nullptr; })) return stopped(__LINE__);
        sign(vc);
        if (!wait([&] { return d.top<app::OrderReceiptViewController>() != nullptr; })) return stopped(__LINE__);
        window.stop();
        return roadOf(window, tap ? soundSeconds(tap->played()) + soundSeconds(tap->recorded()) : 0.0,
                      sim_->exchanges().size() - exchanges);
    }

    std::shared_ptr<TimedDevice> device_ = std::make_shared<TimedDevice>(audio_);
};

// One payment of `Family` in a fresh world; `listen`: its sound is kept to measure the air time
// (what that costs the jack is kept out of the measured payments).
template <class Family>
std::optional<Road> pay(bool listen) {
    // The lines are still made, but kept off the terminal unless PAYMENT_BENCH_LOG is set.
    platform::log::Capture quiet(std::getenv("PAYMENT_BENCH_LOG") ? platform::log::Capture::Echo::on
                                                                  : platform::log::Capture::Echo::off);
    std::optional<Road> road;
    gCounted = !listen;
    Rig<Family> rig;
    if (rig.setUp()) road = rig.road(listen);
    rig.tearDown();
    if (::testing::Test::HasFailure()) return stopped(__LINE__);
    return road;
}

template <class Family>
void BM_CardPayment(benchmark::State& state) {
    const double goalPct = Family::kGoalPct;
    // A first payment, not counted, gives the air time: the road's sound is the same every time.
    const auto first = pay<Family>(true);
    if (!first) {
        state.SkipWithError("the payment did not reach its receipt");
        return;
    }
    double app = 0, world = 0, driver = 0, checks = 0, clock = 0, air = 0, oldAir = 0, exchanges = 0;
    for (auto _ : state) {
        const auto road = pay<Family>(false);
        if (!road) {
            state.SkipWithError("the payment did not reach its receipt");
            return;
        }
        state.SetIterationTime(static_cast<double>(road->appNs) / 1e9);
        app += static_cast<double>(road->appNs) / 1e6;
        world += static_cast<double>(road->worldNs) / 1e6;
        driver += static_cast<double>(road->driverNs) / 1e6;
        checks += static_cast<double>(road->checksNs) / 1e6;
        clock += static_cast<double>(road->clockNs) / 1e6;
        // A BLE road counts what its own window carried; an audio road's sound was heard in the first.
        const bool ble = road->oldAir > 0;
        air += (ble || first->air <= 0 ? road->air : first->air) * 1e3;
        oldAir += road->oldAir * 1e3;
        exchanges += static_cast<double>(road->exchanges);
    }
    const auto n = static_cast<double>(state.iterations());
    const double net = exchanges * loopbackRoundTrip() * 1e3;
    state.counters["app_ms"] = app / n;
    state.counters["world_ms"] = world / n;
    state.counters["driver_ms"] = driver / n;
    state.counters["driver_looks_ms"] = checks / n;
    state.counters["clock_ms"] = clock / n;
    state.counters["air_ms"] = air / n;
    state.counters["net_ms"] = net / n;
    state.counters["app_pct"] = air + net > 0 ? 100.0 * app / (air + net) : 0.0;
    if (oldAir > 0) {
        state.counters["air_old_ms"] = oldAir / n;
        state.counters["app_pct_old"] = 100.0 * app / (oldAir + net);
    }
    state.SetLabel("goal: app_pct < " + std::to_string(static_cast<int>(goalPct)));
}

BENCHMARK_TEMPLATE(BM_CardPayment, ItavoAudio)
    ->Name("BM_CardPayment/ItavoAudio")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CardPayment, DacoriaBle)
    ->Name("BM_CardPayment/DacoriaBle")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CardPayment, ItavoBle)
    ->Name("BM_CardPayment/ItavoBle")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CardPayment, MxAudio)
    ->Name("BM_CardPayment/MxAudio")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
