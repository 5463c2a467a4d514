#include "app/services/PVAvatarBrowser.h"

#include "app/services/ServiceOrderSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

namespace {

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
    window->addSubview(background);
    background->addGestureRecognizer(std::make_shared<ui::GestureRecognizer>(&PVAvatarBrowser::hideImage));
    double top = (screen.height - kSide) / 2 - 30;
    services::animate(imageView, {(screen.width - kSide) / 2, top, kSide, kSide}, 1, kAnimation);
    services::animate(background, background->frame(), 1, kAnimation);
}

void PVAvatarBrowser::hideImage(ui::GestureRecognizer& tap) {
    auto background = tap.view();
    if (!background) return;
    auto imageView = background->viewWithTag(kImageTag);
    if (imageView) services::animate(imageView, origin(), 1, kAnimation);
    std::weak_ptr<ui::View> weak = background;
    services::animate(background, background->frame(), 0, kAnimation, [weak] {
        if (auto b = weak.lock()) b->removeFromSuperview();
    });
}

}  // namespace app
