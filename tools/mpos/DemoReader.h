// What the demo's card-reader parts share: the screen's side of a read, the masked record
// printed, and the emulated Itavo audio IC reader on the simulated audio jack with the
// application's reader manager listening.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "platform/audio/SimulatedJack.h"
#include "platform/core/Clock.h"
#include "platform/core/FollowedClock.h"
#include "platform/core/TestLoop.h"
#include "readers/PosManager.h"
#include "readers/PosResponse.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxVa11Reader.h"

namespace mpos {

// The screen's side of a read: keeps the record the reader layer reports, from whichever
// thread it reports on.
class CardReadScreen : public readers::PosResponse {
  public:
    void posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model) override;
    bool arrived() const;
    std::shared_ptr<readers::CardInfoModel> record() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<readers::CardInfoModel> record_;
    bool arrived_ = false;
};

// The record's masked fields, one indented line each, under `heading`.
void printCardRecord(std::ostream& out, const readers::CardInfoModel& record,
                     const std::string& heading = "<- CardInfoModel (masked):");

// An emulated audio IC reader (terminal type 5) holding the phone's MAC key, not plugged in.
std::shared_ptr<sim::itavo::ItavoAudioReader> makeAudioIcReader();

// A chip card the platform has not seen, so its holder is verified before the PIN.
sim::itavo::ScriptedCard unseenChipCard();

// The emulated Nolvar MX-series reader for the simulated jack: the link-level reader with its
// card reader and EMV kernel (fresh keys), behind its audio side.
struct NolvarAudioReader {
    NolvarAudioReader();

    std::shared_ptr<sim::MxReaderEmulator> reader;
    std::shared_ptr<sim::MxVa11Reader> va11;
    std::shared_ptr<sim::MxEmvReader> emv;
    std::shared_ptr<sim::MxAudioReader> audio;
};

// The card the Nolvar reader reads: its magnetic stripe as swiped (the account of the Itavo
// readers' card, the tracks as the reader encrypted them) and the chip of the same account.
sim::MxSwipeCard nolvarSwipedCard();
sim::MxChipCard nolvarChipCard();

// The simulated audio jack as the audio back-end, the application's reader manager listening
// for plugs (the one the start-up set going: a second one would search beside it, with a HUD
// of its own), and an audio IC reader to plug in. Going away, it unplugs the jack.
class JackWithReader {
  public:
    JackWithReader();
    ~JackWithReader();
    JackWithReader(const JackWithReader&) = delete;
    JackWithReader& operator=(const JackWithReader&) = delete;

    void plug() { jack->plug(reader); }
    // Plugs the reader in; the condition returned holds once the manager's search for it has
    // ended with the reader identified: its searching HUD came and went.
    std::function<bool()> plugged();

    std::shared_ptr<platform::audio::SimulatedJack> jack;
    std::shared_ptr<readers::PosManager> manager;
    std::shared_ptr<sim::itavo::ItavoAudioReader> reader;
};

// A virtual clock that follows the threads, installed for a part's scope and dated as the
// process's clock reads now: it moves only while every thread is idle or waits on it, so an SDK
// that blocks the main thread keeps its time-outs whole however busy the machine is.
class FollowedPartClock {
  public:
    FollowedPartClock() = default;
    FollowedPartClock(const FollowedPartClock&) = delete;
    FollowedPartClock& operator=(const FollowedPartClock&) = delete;

  private:
    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>(platform::wallNow());
    platform::ScopedClock installed_{clock_};
    platform::FollowingThreads followed_{*clock_};
};

// Limits for a wait on the process's clock: what the wait is for comes or the part fails
// saying so, with three minutes of real time as a guard against a hang, never as a budget.
platform::RunLimits guardLimits();

}  // namespace mpos
