// What a person at the window of `mpos run --simulated` does to the emulated world with the
// function keys: which audio reader is at hand (the Itavo one or the Nolvar MX-series one) and
// whether it is in the simulated jack, the card swiped on or inserted into the MX-series reader,
// and the payer's code held up to the simulated camera. The jack stays as the person left it
// from one run to the next (a small file in the run's settings folder).
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "DemoReader.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/Timer.h"
#include "sim/readers/itavo_audio/ItavoAudioReader.h"

namespace mpos {

// The keys, beside one another.
inline constexpr const char* kJackKey = "F2";        // the reader at hand into the jack, or out
inline constexpr const char* kSwapReaderKey = "F3";  // the other audio reader, in the jack if this one was
inline constexpr const char* kSwipeKey = "F4";       // a card swiped on the MX-series reader
inline constexpr const char* kChipKey = "F5";        // a chip card inserted into the MX-series reader
inline constexpr const char* kPayerCodeKey = "F6";   // a payer's code held up to the open scanner

class WindowWorld {
  public:
    enum class AudioReader { itavo, mx };

    // The jack as it was left in `settingsFolder`; the Itavo reader in it when nothing was kept.
    WindowWorld(std::ostream& out, std::filesystem::path settingsFolder);
    ~WindowWorld();
    WindowWorld(const WindowWorld&) = delete;
    WindowWorld& operator=(const WindowWorld&) = delete;

    // Installs the jack as the audio back-end with the reader in it as it was left, and the
    // camera's plain photo; says so, with the keys, on `out`.
    void start();
    // A function key pressed in the window: false when it is none of the keys above (it is let be).
    bool key(const std::string& name);

    // What the jack holds now; the reader at hand.
    bool readerInJack() const { return inJack_; }
    AudioReader readerAtHand() const { return atHand_; }

  private:
    std::shared_ptr<platform::audio::JackDevice> device(AudioReader reader);
    void plug();
    void keep() const;
    void holdUpPayerCode();

    std::ostream& out_;
    std::filesystem::path file_;
    std::shared_ptr<platform::audio::SimulatedJack> jack_;
    std::shared_ptr<sim::itavo::ItavoAudioReader> itavo_;
    std::unique_ptr<NolvarAudioReader> mx_;  // made when first at hand
    AudioReader atHand_ = AudioReader::itavo;
    bool inJack_ = true;
    std::string photo_, payerCode_;
    std::shared_ptr<platform::Timer> codeWatch_;
};

}  // namespace mpos
