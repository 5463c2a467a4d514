#include "platform/ui/testing/UiTestScope.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"

namespace platform::ui::testing {

UiTestScope::UiTestScope() : clock_(std::make_shared<VirtualClock>()), scoped_(clock_) {
    RunLoop::bindMainThread();
    RunLoop::main().clear();
    Application::shared().reset();
    Toast::reset();
    window_ = std::make_shared<Window>(Application::shared().screenBounds());
    window_->makeKeyAndVisible();
}

UiTestScope::~UiTestScope() {
    Application::shared().reset();
    Toast::reset();
    RemoteImage::shared().reset();
    SocialShare::reset();
    RunLoop::main().clear();
}

}  // namespace platform::ui::testing
