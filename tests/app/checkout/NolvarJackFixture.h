// The checkout's world with the emulated Nolvar reader for the simulated jack: a reader manager
// of the Nolvar adapter alone, the reader's EMV kernel with the test keys and its card slot, on
// a virtual clock that follows the threads (the SDK's calls block inside global-queue tasks, so
// the clock moves only while no work is in flight). The test plugs `audio_` (or a wrapper of it).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/SimulatedJack.h"
#include "platform/core/FollowedClock.h"
#include "platform/store/UserDefaults.h"
#include "readers/PosAdapters.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxVa11Reader.h"
#include "tests/app/checkout/CheckoutFixture.h"
#include "tests/sdk/mx/TestKeys.h"

namespace checkouttest {

class NolvarJackTest : public CheckoutTest {
  protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        platform::audio::installBackend(jack_);
        jack_->reset();
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
        readers::PosAdapters adapters;
        adapters.nolvar = readers::PosAdapters::standard().nolvar;
        manager_ = readers::PosManager::create(adapters, [] { return std::optional<std::string>("010000"); });
        readers::PosManager::setCurrent(manager_);
        manager_->posNotification();
    }
    void TearDown() override {
        using namespace std::chrono_literals;
        jack_->reset();
        platform::runMainFor(300ms, 3min);
        readers::PosManager::setCurrent(nullptr);
        manager_.reset();
        CheckoutTest::TearDown();
    }
    // Runs the screens' clock (and the reader's threads) until `done`; the real-time limit only
    // ends a hang.
    bool wait(const std::function<bool()>& done) {
        using namespace std::chrono_literals;
        platform::RunLimits limits;
        limits.virtualLimit = 600s;
        limits.realLimit = 120s;
        return platform::runMainUntil(done, limits);
    }

    platform::FollowingThreads follows_{ui_.clock()};
    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    std::shared_ptr<sim::MxReaderEmulator> reader_ = sim::MxReaderEmulator::create();
    std::shared_ptr<sim::MxVa11Reader> va11_ = sim::MxVa11Reader::install(reader_);
    std::shared_ptr<sim::MxEmvReader> emv_ = sim::MxEmvReader::install(reader_, mx::test::emvTestKeys());
    std::shared_ptr<sim::MxAudioReader> audio_ = sim::MxAudioReader::create(reader_);
};

}  // namespace checkouttest
