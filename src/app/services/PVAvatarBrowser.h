// The enlarged picture: a tap on a small picture lays it over the whole key window on a white
// background, grown to a 250-point square; a tap anywhere puts it back and closes the overlay.
// One overlay at a time: taps while it fades in or out do nothing, and none reaches the screen
// beneath.
#pragma once

#include <memory>

#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class GestureRecognizer;
class ImageView;
}  // namespace platform::ui

namespace app {

class PVAvatarBrowser {
  public:
    static constexpr platform::Duration kAnimation = std::chrono::milliseconds(300);
    static constexpr double kSide = 250;
    // The enlarged picture's tag inside the overlay.
    static constexpr int kImageTag = 1;

    // Shows `avatarImageView`'s picture enlarged over the key window (nothing without a window).
    static void showImage(const std::shared_ptr<platform::ui::ImageView>& avatarImageView);
    // Closes the overlay the tap of `tap` landed on.
    static void hideImage(platform::ui::GestureRecognizer& tap);

    // Where the picture last shown came from, in window coordinates.
    static platform::ui::Rect oldframe();

    PVAvatarBrowser() = delete;
};

}  // namespace app
