// Puts the shell in place: the scenes of the storyboard "Main" it opens (the login
// navigation as the initial scene, the tab root, the settings drawer and the plain scenes of
// Placeholders.h) and the return to sign-in for replies that end the session.
#pragma once

#include <memory>

namespace platform::ui {
class Window;
}

namespace app {

void registerShellScenes();
// Areas built on the shell (the account area, the services) hand in the function that
// registers their scenes, once at start-up; registering twice keeps one. installShell() runs
// each after the shell's own scenes, so a scene of theirs replaces the shell's plain one.
void addSceneRegistrar(void (*registrar)());
// Forgets every registrar handed in (a fresh world that registers its own areas again).
void resetSceneRegistrars();
// Registers the scenes (the shell's, then the registrars') and the session-end handler.
void installShell();
// A window of the screen's size showing the initial scene of "Main", made key.
std::shared_ptr<platform::ui::Window> makeMainWindow();

}  // namespace app
