// System sounds the application plays: the keyboard's input click. Headless, they are counted.
#pragma once

namespace platform::device {

class Sounds {
  public:
    // The click of a key on a custom keyboard that asks for input clicks.
    static void playInputClick();
    static int inputClicks();
    static void reset();
};

}  // namespace platform::device
