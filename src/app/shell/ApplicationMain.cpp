/*
 * Launches the application: installs the shell, fills empty seams with defaults, and creates the
 * delegate.
 */
#include "app/shell/ApplicationMain.h"

#include "app/shell/ScreenSettings.h"
#include "app/shell/Shell.h"
#include "app/startup/ReaderManagerSeam.h"

namespace app {

std::shared_ptr<AppDelegate> launchApplication(StartupSeams seams) {
    installShell();
    if (!seams.screens) seams.screens = std::make_shared<ScreenSettings>();
    if (!seams.posManager) seams.posManager = std::make_shared<ReaderManagerSeam>();
    auto delegate = AppDelegate::create(std::move(seams));
    delegate->setWindow(makeMainWindow());
    // The delegate is shared and has its window before the launch runs.
    AppDelegate::setShared(delegate);
    delegate->didFinishLaunchingWithOptions();
    return delegate;
}

}  // namespace app
