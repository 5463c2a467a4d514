// A device model that records what it hears, and a fixture with a clean jack on the
// virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/RunLoop.h"

namespace platform::audio::test {

// A device model that records, under its own mutex, each buffer it is handed (format, samples and
// start instant) and each instant its line went silent. Readers get copies, so they can inspect
// them while the queue's thread keeps adding.
class ListeningDevice : public JackDevice {
  public:
    struct Heard {
        AudioFormat format;
        std::vector<std::int16_t> samples;
        Instant at;
    };
    void heard(const AudioFormat& format, std::span<const std::int16_t> samples, Instant at) override {
        std::lock_guard lock(mutex_);
        heard_.push_back({format, {samples.begin(), samples.end()}, at});
    }
    void outputSilent(Instant at) override {
        std::lock_guard lock(mutex_);
        silentAt_.push_back(at);
    }
    std::vector<Heard> heardSoFar() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    std::vector<Instant> silences() const {
        std::lock_guard lock(mutex_);
        return silentAt_;
    }
    std::vector<std::int16_t> allSamples() const {
        std::vector<std::int16_t> out;
        // Concatenates one snapshot of every heard buffer, in the order they arrived.
        for (const auto& h : heardSoFar()) out.insert(out.end(), h.samples.begin(), h.samples.end());
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Heard> heard_;
    std::vector<Instant> silentAt_;
};

class JackFixture : public ::testing::Test {
  protected:
    // Binds the main loop to the test thread and installs the shared jack, then resets jack and
    // session, so each test starts from a reset state.
    void SetUp() override {
        RunLoop::bindMainThread();
        installBackend(SimulatedJack::shared());
        jack_->reset();
        AudioSession::shared().reset();
    }
    void TearDown() override {
        jack_->reset();
        AudioSession::shared().reset();
        // Clearing the main loop drops callbacks still posted, so none runs in the next test.
        RunLoop::main().clear();
    }

    // clock_ is declared before scoped_, so the virtual clock exists when scoped_ installs it;
    // both exist before SetUp runs.
    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scoped_{clock_};
    std::shared_ptr<SimulatedJack> jack_ = SimulatedJack::shared();
};

}  // namespace platform::audio::test
