/*
 * Wraps the platform toast and progress HUD. The toast needs no handle, while each HUD overload
 * returns the HUD for the caller to hide. showMessag builds on the two-argument overload, and that
 * one on the labelled one.
 */
#include "app/shell/FeedbackHUD.h"

#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

void FeedbackHUD::showHUDAddedTo(const std::shared_ptr<ui::View>& view, const std::string& text) {
    ui::Toast::show(view, text, kToastDuration, ui::ToastPosition::Center);
}

std::shared_ptr<ui::ProgressHUD> FeedbackHUD::showHUDAddedTo(const std::shared_ptr<ui::View>& view, bool animated,
                                                             const std::string& text) {
    auto hud = ui::ProgressHUD::showHUDAddedTo(view, animated);
    hud->setMode(ui::HUDMode::Indeterminate);
    hud->setLabelText(text);
    return hud;
}

std::shared_ptr<ui::ProgressHUD> FeedbackHUD::showHUDAddedTo(const std::shared_ptr<ui::View>& view, bool animated) {
    return showHUDAddedTo(view, animated, kSearchingReaderText);
}

std::shared_ptr<ui::ProgressHUD> FeedbackHUD::showMessag(const std::string& text, std::shared_ptr<ui::View> view) {
    // A null view falls back to the key window, so the HUD covers the whole application.
    if (!view) view = ui::Application::shared().keyWindow();
    auto hud = showHUDAddedTo(view, true);
    // This overwrites the searching label that the delegated overload set.
    hud->setLabelText(text);
    // A HUD shown here takes itself off its view once hidden, so callers only need to hide it.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setDimBackground(true);
    return hud;
}

}  // namespace app
