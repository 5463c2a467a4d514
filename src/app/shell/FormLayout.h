// The look the sign-in, registration and recovery forms share: white field boxes with a thin
// border down the screen, wide blue buttons, and the show-password eye.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace app::form {

inline constexpr double kMargin = 20;
inline constexpr double kRowHeight = 46;

// A field box at `y` across the screen's width (less the margins) with its field inside;
// `reserve` points on the right are left for a button or the eye.
struct FieldRow {
    std::shared_ptr<platform::ui::View> background;
    std::shared_ptr<platform::ui::TextField> field;
};
FieldRow addFieldRow(platform::ui::View& parent, double y, const std::string& backgroundName,
                     const std::string& fieldName, const std::string& placeholder, double reserve = 0);

// A wide button in the application's blue.
std::shared_ptr<platform::ui::Button> addWideButton(platform::ui::View& parent, double y, const std::string& name,
                                                    const std::string& title);

// The eye that shows or hides a password, at the right of a field box.
std::shared_ptr<platform::ui::ImageView> addEye(platform::ui::View& box);
// Shows the password in `field` (or hides it again) and turns the eye to match.
void showPassword(platform::ui::ImageView& eye, platform::ui::TextField& field, bool shown);

}  // namespace app::form
