// The emulated Itavo reader on the simulated jack, for whole card payments through the
// screens: the reader manager on the Itavo audio adapters (current while the rig is up), the
// audio session quiet before and after, and a reader plugged, identified and holding a card.
// The screens' world runs on the virtual clock: it moves only while every thread is idle or
// waits on the clock, so the reader's and the session's time-outs hold however busy the
// machine is.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/testing/UiDriver.h"
#include "readers/ItavoAudioVpos.h"
#include "readers/PosManager.h"
#include "sdk/itavo/CommandMac.h"
#include "sdk/itavo/vcom.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"

namespace checkouttest {

class AudioJackRig {
  public:
    // Once the screens' world is up: the jack, a quiet session and the manager, made current.
    void setUp() {
        platform::audio::installBackend(jack_);
        quiesce();
        platform::store::UserDefaults::standard().setInteger(-99, "defDeviceType");
        manager_ = readers::PosManager::create(readers::PosAdapters::itavoAudio(),
                                               [] { return std::optional<std::string>("111101"); });
        readers::PosManager::setCurrent(manager_);
        manager_->posNotification();
    }
    void tearDown() {
        quiesce();
        readers::PosManager::setCurrent(nullptr);
        manager_.reset();
    }

    const std::shared_ptr<readers::PosManager>& manager() const { return manager_; }

    // When set, what goes into the jack in the reader's place (a wrapper that times it).
    std::function<std::shared_ptr<platform::audio::JackDevice>(std::shared_ptr<platform::audio::JackDevice>)>
        wrapDevice;

    // Plugs a reader, waits until the manager has identified it, and puts `card` in it.
    std::shared_ptr<sim::itavo::ItavoAudioReader> plug(platform::ui::testing::UiDriver& driver,
                                                       sim::itavo::ItavoAudioReader::Options options,
                                                       const sim::itavo::ScriptedCard& card,
                                                       const sim::itavo::ReaderFaults* faults = nullptr) {
        using namespace std::chrono_literals;
        const auto key = itavo::f2f_mackey8();
        std::copy(key.begin(), key.end(), options.macKey.begin());
        auto reader = std::make_shared<sim::itavo::ItavoAudioReader>(options);
        if (faults) reader->setFaults(*faults);
        jack_->plug(wrapDevice ? wrapDevice(reader) : reader);
        EXPECT_TRUE(waitFor([&] { return manager_->MBPType(); }));
        EXPECT_TRUE(waitFor([&] { return driver.huds().empty(); }));
        reader->insertCard(card);
        // The last identification answer finishes on the input thread, as it would while the
        // merchant picks up the card.
        platform::runMainFor(500ms, 3min);
        return reader;
    }

    // Plugs the printer reader, identified, and has it answer no read: pay is tapped and the
    // session reports the read left unanswered, as its time-out does (rather than a minute of
    // silence on the line first). The reader, still silent, goes to `plugged` when given.
    void payOnSilentPrinter(platform::ui::testing::UiDriver& driver,
                            std::shared_ptr<sim::itavo::ItavoAudioReader>* plugged = nullptr) {
        sim::itavo::ReaderFaults identifyAsPrinter;
        identifyAsPrinter.onlyFor = 0x0200;
        identifyAsPrinter.silent = true;
        auto reader =
            plug(driver, sim::itavo::ItavoAudioReader::Options{}, sim::itavo::ScriptedCard{}, &identifyAsPrinter);
        ASSERT_EQ(manager_->deviceType(), 32);
        sim::itavo::ReaderFaults silent;
        silent.silent = true;
        reader->setFaults(silent);
        const std::size_t heard = reader->commands().size();
        ASSERT_TRUE(driver.tap("comfirt"));
        ASSERT_TRUE(waitFor([&] { return reader->commands().size() > heard && driver.isShown("swiperingView"); }));
        auto printer = std::dynamic_pointer_cast<readers::ItavoAudioVpos>(manager_->pos());
        ASSERT_TRUE(printer && printer->isReading());
        platform::GlobalQueue::async([printer] { printer->dataArrive(nullptr, -3); });
        ASSERT_TRUE(waitFor([&] { return !driver.isShown("swiperingView"); }));
        if (plugged) *plugged = reader;
    }

    // Runs the main loop until `done` holds, within 300 s of clock time. The wall-clock limit
    // only ends a hang.
    static ::testing::AssertionResult waitFor(const std::function<bool()>& done) {
        using namespace std::chrono_literals;
        platform::RunLimits limits;
        limits.virtualLimit = 300s;
        limits.realLimit = 3min;
        const auto start = platform::now();
        if (platform::runMainUntil(done, limits)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not so after " << std::chrono::duration_cast<std::chrono::seconds>(platform::now() - start).count()
               << " s of clock time";
    }

  private:
    // No reader, no recording, no answer still being handled.
    void quiesce() {
        using namespace std::chrono_literals;
        jack_->reset();
        session_.StopRec();
        session_.cancelTimer();
        platform::runMainUntil([&] { return session_.recorder().callbacksInFlight() == 0; });
        platform::runMainFor(100ms, 3min);
        session_.resetForTests();
    }

    std::shared_ptr<platform::audio::SimulatedJack> jack_ = platform::audio::SimulatedJack::shared();
    itavo::vcom& session_ = itavo::vcom::getInstance();
    std::shared_ptr<readers::PosManager> manager_;
};

}  // namespace checkouttest
