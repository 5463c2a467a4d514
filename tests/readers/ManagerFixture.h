// The reader manager with scripted adapters: each kind's adapter records what it is asked
// and answers the identification request as the test says, from the thread the test says.
// The main loop runs on the virtual clock with a key window; settings live in a fresh sandbox.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/Sandbox.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/testing/UiTestScope.h"
#include "readers/PosManager.h"

namespace readers::test {

// The screen side of a read: records every record it is handed.
class Screen : public PosResponse {
  public:
    // Each call appends under the mutex, because adapters can report from a queue thread while the
    // test reads on the main thread.
    void posResponseDataWithCardInfoModel(std::shared_ptr<CardInfoModel> model) override {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(model));
    }
    void onDeviceKind(int kind) override {
        std::lock_guard lock(mutex_);
        kinds_.push_back(kind);
    }
    // The unplug count is atomic, so it needs no lock.
    void onDeviceUnPlugged() override { ++unplugs; }
    // Returns a copy taken under the lock, so a caller can iterate it while adapters keep
    // appending.
    std::vector<std::shared_ptr<CardInfoModel>> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<int> kinds() const {
        std::lock_guard lock(mutex_);
        return kinds_;
    }
    std::atomic<int> unplugs{0};

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CardInfoModel>> records_;
    std::vector<int> kinds_;
};

// Deriving from enable_shared_from_this lets the probe capture a shared pointer, so a posted or
// queued report still has its adapter after the manager drops it.
class FakeAdapter : public Pos, public std::enable_shared_from_this<FakeAdapter> {
  public:
    FakeAdapter(int kind, std::shared_ptr<PosResponse> delegate) : Pos(std::move(delegate)), kind(kind) {}
    void startWithData(const PosStartData& data) override {
        std::lock_guard lock(mutex);
        starts.push_back(data);
        // Entries line up with starts index by index: entry i tells whether start i ran on the
        // main thread.
        startedOnMain.push_back(platform::RunLoop::isMainThread());
    }
    void stop() override { ++stops; }
    void close() override { ++closes; }
    // Returns the printer flag, which a test sets by hand on the adapter.
    bool bigType() const override { return printer; }
    // What the reader layer would do: report through the delegate the adapter holds now.
    void reportKind(int k) {
        if (auto d = delegate()) d->onDeviceKind(k);
    }
    void reportCard(std::shared_ptr<CardInfoModel> m) {
        if (auto d = delegate()) d->posResponseDataWithCardInfoModel(std::move(m));
    }

    const int kind;
    bool printer = false;
    std::atomic<int> stops{0}, closes{0};
    // Guards starts and startedOnMain; stops and closes are atomic instead.
    std::mutex mutex;
    std::vector<PosStartData> starts;
    std::vector<bool> startedOnMain;
};

// How a scripted reader answers the identification request of each kind.
enum class Answer { none, fail, identify, fromThread };

class ManagerTest : public ::testing::Test {
  protected:
    // The -99 written to defDeviceType is no kind this fixture makes. Each kCloseHUD
    // notification's userInfo is appended to closeHUD_ for as long as token_ holds the
    // registration.
    void SetUp() override {
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
        token_ = platform::events::NotificationCenter::defaultCenter().addObserver(
            PosManager::kCloseHUD,
            [this](const platform::events::Notification& n) { closeHUD_.push_back(n.userInfo); });
    }

    PosKind kind(int k, bool withProbe = true) {
        PosKind entry;
        // Records each adapter, and whether it was made on the main thread, under mutex_, since
        // the manager may create adapters from another thread.
        entry.create = [this, k](std::shared_ptr<PosResponse> delegate) -> std::shared_ptr<Pos> {
            auto adapter = std::make_shared<FakeAdapter>(k, std::move(delegate));
            std::lock_guard lock(mutex_);
            created_.push_back(adapter);
            createdOnMain_.push_back(platform::RunLoop::isMainThread());
            return adapter;
        };
        if (withProbe)
            entry.identify = [this, k](Pos& adapter) {
                // The cast holds only because this fixture's create makes nothing but
                // FakeAdapters.
                auto* fake = static_cast<FakeAdapter*>(&adapter);
                Answer a;
                int reported;
                {
                    std::lock_guard lock(mutex_);
                    probed_.push_back(k);
                    a = answers_.count(k) ? answers_[k] : Answer::fail;
                    reported = reports_.count(k) ? reports_[k] : k;
                }
                // keep holds the adapter alive until the posted or queued report has run.
                auto keep = fake->shared_from_this();
                if (a == Answer::fail) platform::postMain([keep] { keep->reportKind(-1); });
                if (a == Answer::identify) platform::postMain([keep, reported] { keep->reportKind(reported); });
                if (a == Answer::fromThread)
                    platform::GlobalQueue::async([keep, reported] { keep->reportKind(reported); });
            };
        return entry;
    }
    // Bluetooth (2) gets no probe, so it never appears in probed_.
    PosAdapters allKinds() {
        PosAdapters a;
        a.audioIC = kind(1);
        a.bluetooth = kind(2, false);
        a.mini = kind(8);
        a.nolvar = kind(16);
        a.printer = kind(32);
        return a;
    }
    std::shared_ptr<PosManager> makeManager(PosAdapters adapters) {
        // The callback reads allowed_ on each call, so a test may change allowed_ after the
        // manager exists.
        manager_ = PosManager::create(std::move(adapters), [this] { return allowed_; });
        return manager_;
    }
    std::shared_ptr<PosManager> makeManager() { return makeManager(allKinds()); }

    // The reader the merchant chose ("SerialNumber"); none when empty.
    void bind(const std::string& serial) {
        auto& defaults = platform::store::UserDefaults::standard();
        if (serial.empty())
            defaults.removeObjectForKey("SerialNumber");
        else
            defaults.setObject(serial, "SerialNumber");
    }
    void plug() { manager_->outputDevice(platform::audio::RouteChangeReason::newDeviceAvailable); }
    // Returns false if done still fails after the limit of virtual time, 60 s by default.
    bool runUntil(const std::function<bool()>& done, platform::Duration limit = std::chrono::seconds(60)) {
        platform::RunLimits limits;
        limits.virtualLimit = limit;
        return platform::runMainUntil(done, limits);
    }
    void settle(platform::Duration d = std::chrono::seconds(1)) { platform::runMainFor(d); }

    std::vector<int> probed() {
        std::lock_guard lock(mutex_);
        return probed_;
    }
    std::vector<std::shared_ptr<FakeAdapter>> created() {
        std::lock_guard lock(mutex_);
        return created_;
    }
    std::vector<int> createdKinds() {
        std::vector<int> out;
        for (const auto& a : created()) out.push_back(a->kind);
        return out;
    }
    // Null when the manager holds no adapter; the cast assumes the adapter came from kind().
    std::shared_ptr<FakeAdapter> current() { return std::static_pointer_cast<FakeAdapter>(manager_->pos()); }
    std::int64_t defDeviceType() { return platform::store::UserDefaults::standard().integerForKey("defDeviceType"); }
    // Forgets the adapters made, the probes sent and the answers set, between cases of a table.
    void forgetAdapters() {
        std::lock_guard lock(mutex_);
        created_.clear();
        probed_.clear();
        answers_.clear();
        reports_.clear();
    }
    // Without reported, an override set earlier for the kind stays in place.
    void answer(int k, Answer a, std::optional<int> reported = std::nullopt) {
        std::lock_guard lock(mutex_);
        answers_[k] = a;
        if (reported) reports_[k] = *reported;
    }

    // Members are built before SetUp runs, so the defaults SetUp writes land in this case's
    // sandbox.
    platform::store::ScopedSandbox sandbox_;
    platform::ui::testing::UiTestScope ui_;
    // Tests may set this to nullopt or another text before making the manager.
    std::optional<std::string> allowed_ = "111101";
    std::shared_ptr<PosManager> manager_;
    std::vector<nlohmann::ordered_json> closeHUD_;
    platform::events::ObserverToken token_;

    // Guards the five fields below, which create and identify touch from whatever thread the
    // manager calls them on.
    std::mutex mutex_;
    std::vector<int> probed_;
    std::vector<std::shared_ptr<FakeAdapter>> created_;
    std::vector<bool> createdOnMain_;
    std::map<int, Answer> answers_;
    std::map<int, int> reports_;
};

}  // namespace readers::test
