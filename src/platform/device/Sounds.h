// System sounds the application plays: the keyboard's input click and sounds chosen by their
// system id. Headless, they are counted.
#pragma once

#include <vector>

namespace platform::device {

class Sounds {
  public:
    // The click of a key on a custom keyboard that asks for input clicks.
    static void playInputClick();
    static int inputClicks();
    // A short system sound by its id.
    static void playSystemSound(unsigned soundId);
    // The ids played so far, oldest first.
    static std::vector<unsigned> systemSoundsPlayed();
    static void reset();
};

}  // namespace platform::device
