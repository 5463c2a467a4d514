/*
 * Builds the parts of a form from fixed metrics. Each helper creates a view sized from its parent
 * and kMargin, adds it as a subview and returns it, so the caller can keep it as an outlet.
 */
#include "app/shell/FormLayout.h"

namespace app::form {

namespace ui = platform::ui;

FieldRow addFieldRow(ui::View& parent, double y, const std::string& backgroundName, const std::string& fieldName,
                     const std::string& placeholder, double reserve) {
    // For a 375-point parent the box is 335 points wide. Its field starts 12 points in and is 24
    // points plus reserve narrower than the box.
    double w = parent.frame().width - 2 * kMargin;
    auto bg = std::make_shared<ui::View>(ui::Rect{kMargin, y, w, kRowHeight});
    bg->setName(backgroundName);
    bg->setBackgroundColor(ui::Color::white());
    bg->setBorder(0.5, ui::Color::hex("d5d5d5"));
    // The field is as tall as the box, so a tap anywhere along the row's height lands in it.
    auto field = std::make_shared<ui::TextField>(ui::Rect{12, 0, w - 24 - reserve, kRowHeight});
    field->setName(fieldName);
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::system(16));
    bg->addSubview(field);
    parent.addSubview(bg);
    return {bg, field};
}

std::shared_ptr<ui::Button> addWideButton(ui::View& parent, double y, const std::string& name,
                                          const std::string& title) {
    auto b = std::make_shared<ui::Button>(ui::Rect{kMargin, y, parent.frame().width - 2 * kMargin, kRowHeight}, title);
    b->setName(name);
    b->setBackgroundColor(ui::Color::hex("47a8ef"));
    b->setTitleColor(ui::Color::white());
    parent.addSubview(b);
    return b;
}

std::shared_ptr<ui::ImageView> addEye(ui::View& box) {
    constexpr double kWidth = 30;
    constexpr double kHeight = 26;
    // The eye sits 42 points in from the box's right edge, centred vertically, so in a 46-point
    // box it starts at y 10.
    const ui::Rect frame{box.frame().width - 42, (box.frame().height - kHeight) / 2, kWidth, kHeight};
    auto eye = std::make_shared<ui::ImageView>(frame, ui::Image::named("login_abc_nomal"));
    eye->setName("switchImage");
    box.addSubview(eye);
    return eye;
}

void showPassword(ui::ImageView& eye, ui::TextField& field, bool shown) {
    // Secure entry is always the opposite of shown, and the pressed image marks a visible
    // password.
    field.setSecureTextEntry(!shown);
    eye.setImage(ui::Image::named(shown ? "login_abc_press" : "login_abc_nomal"));
}

}  // namespace app::form
