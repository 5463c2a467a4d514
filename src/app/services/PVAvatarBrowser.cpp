#include "app/services/PVAvatarBrowser.h"

#include <algorithm>
#include <iterator>

#include "app/services/ServiceOrderSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TouchInput.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

namespace {

constexpr const char* kShieldName = "avatarBrowserShield";

ui::Rect& origin() {
    static ui::Rect rect;
    return rect;
}

}  // namespace

ui::Rect PVAvatarBrowser::oldframe() { return origin(); }

void PVAvatarBrowser::showImage(const std::shared_ptr<ui::ImageView>& avatarImageView) {
    auto window = ui::Application::shared().keyWindow();
    if (!avatarImageView || !window) return;
    ui::Rect screen = ui::Application::shared().screenBounds();
    auto background = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height});
    background->setName("avatarBrowser");
    background->setBackgroundColor(ui::Color::white());
    background->setAlpha(0);
    origin() = avatarImageView->convertRectToWindow(avatarImageView->bounds());
    auto imageView = std::make_shared<ui::ImageView>(origin(), avatarImageView->image());
    imageView->setName("avatarBrowserImage");
    imageView->setTag(kImageTag);
    background->addSubview(imageView);
    // While the overlay fades in or out it takes no tap (it is on its way), nor while it is all
    // but transparent; the shield beneath it takes those taps and does nothing with them, so
    // that the screen beneath gets none: the second click of a double click opens no second
    // overlay, nor reopens the one just closed, and ‹ does not pop the screen from under it.
    auto shield = std::make_shared<ui::View>(background->frame());
    shield->setName(kShieldName);
    window->addSubview(shield);
    window->addSubview(background);
    background->addGestureRecognizer(std::make_shared<ui::GestureRecognizer>(&PVAvatarBrowser::hideImage));
    double top = (screen.height - kSide) / 2 - 30;
    services::animate(imageView, {(screen.width - kSide) / 2, top, kSide, kSide}, 1, kAnimation);
    services::animate(background, background->frame(), 1, kAnimation);
}

void PVAvatarBrowser::hideImage(ui::GestureRecognizer& tap) {
    auto background = tap.view();
    if (!background) return;
    // The click that closes the overlay takes the rest of its double click with it: a quick
    // second click, which would land on the code once the overlay has faded, opens none again.
    ui::panelStartsWayOut(*background);
    auto imageView = background->viewWithTag(kImageTag);
    if (imageView) services::animate(imageView, origin(), 1, kAnimation);
    std::weak_ptr<ui::View> weak = background;
    // The overlay's shield lies right beneath it.
    std::weak_ptr<ui::View> weakShield;
    if (auto holder = background->superview()) {
        const auto& s = holder->subviews();
        auto at = std::find(s.begin(), s.end(), background);
        if (at != s.begin() && at != s.end() && (*std::prev(at))->name() == kShieldName) weakShield = *std::prev(at);
    }
    services::animate(background, background->frame(), 0, kAnimation, [weak, weakShield] {
        if (auto b = weak.lock()) b->removeFromSuperview();
        if (auto s = weakShield.lock()) s->removeFromSuperview();
    });
}

}  // namespace app
