#include "platform/ui/testing/UiTestScope.h"

#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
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
    setDoubleClickSettings({});
    // A wait for a tap runs the clock to where the tap may be taken: the end of a view's move (an
    // alert coming into place), or of a double click that a panel's way out takes with it.
    setClockDeadlines([](Instant now) {
        std::optional<Instant> first;
        auto take = [&](std::optional<Instant> at) {
            if (at && *at > now && (!first || *at < *first)) first = at;
        };
        for (const auto& w : Application::shared().windows()) {
            take(w->spentClicks().until());
            forEachView(w, [&](const std::shared_ptr<View>& v) { take(v->moveEnd(now)); });
        }
        return first;
    });
}

UiTestScope::~UiTestScope() {
    setClockDeadlines({});
    Application::shared().reset();
    Toast::reset();
    RemoteImage::shared().reset();
    SocialShare::reset();
    RunLoop::main().clear();
}

}  // namespace platform::ui::testing
