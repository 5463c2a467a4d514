// `mpos run` with a window: the application launched as on the phone (sign-in first) in a
// window on the desktop, until the window is closed.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "platform/ui/display/Display.h"

namespace app {
struct AppConfig;
}

namespace mpos {

struct WindowRunOptions {
    // Where each frame the window shows is also written by the renderer, for checking the
    // screen from outside: shown.png and shown.txt (the screen's controllers, the window's X11
    // id, the frame's number, whether a view is on its way, the named views' boxes in pixels and
    // the boxes of the texts shown, later lines on top). Empty: nothing is written.
    std::string shotsDir;
    // Takes each function key pressed in the window ("F1" to "F12"), once everything that came
    // before it has run, and says whether it was one of its keys; with shotsDir, shown.txt and
    // shown.png are written anew first, so that a test that has seen what a key did reads a screen
    // log holding all that came before the key (the clicks made before it and what they set going
    // on the window's thread). With shotsDir, a key it does not take (or any, when there is none)
    // is answered "KEY: nothing happens": a test presses one to learn that the window has taken
    // all it was sent before.
    std::function<bool(const std::string&)> functionKey;
};

// The window settings of a configuration (section "display": "scale", pixels per point, 0 or
// absent to fit the screen); false with `error` when the section cannot be used.
bool displaySettings(const app::AppConfig& config, platform::ui::display::DisplaySettings& settings,
                     std::string& error);

// Launches the application into `display`'s window and runs until the window is closed;
// then saves what it keeps. Returns 0; 1 when the start-up exchanges failed or the platform
// refused one (said at once on stderr, in one line) or the settings could not be saved.
int runInWindow(std::ostream& out, platform::ui::display::Display& display, const WindowRunOptions& options);

// The folder under the user's application data where `mpos run --simulated` keeps the
// application's settings, apart from those of runs against a real platform, with the
// simulated platform's records and the emulated jack's state.
inline constexpr const char* kSimulatedSettingsFolder = "mpos-simulated";

// Set to 1 for `mpos run --simulated` (by the window tests), the emulated Itavo BLE reader
// refuses every link a search for it asks for, and each refusal is said on stderr as it happens.
inline constexpr const char* kRefuseBleLinksVariable = "MPOS_SIM_ITAVO_BLE_REFUSES_LINKS";

// `mpos run --simulated`: the platform and mall simulators, the emulated audio readers for the
// simulated jack (see WindowWorld) and the emulated BLE readers on the simulated radio, and the
// application in a window at sign-in. Without a display: one line on stderr saying so, status 1.
int runSimulatedInWindow(std::ostream& out, const WindowRunOptions& options);

}  // namespace mpos
