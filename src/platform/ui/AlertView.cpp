/*
 * Puts an alert directly on the key window: the AlertView becomes a subview the size of the
 * window, holding an AlertLayout overlay. Button titles are indexed with the cancel title first
 * when there is one, and show builds the overlay from them. Every tap, from a button or from
 * tapButton, ends in dismissWithClickedButtonIndex, which reports the index to the weakly held
 * delegate. showing_ guards against showing twice and against taps after dismissal.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/AlertLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace platform::ui {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(std::move(cancelButtonTitle));
        hasCancel_ = true;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    fields_.clear();
    // Default gets no field, login-and-password gets two, and any other style gets one. Earlier
    // fields are dropped along with whatever was typed in them.
    int n = s == AlertViewStyle::Default ? 0 : (s == AlertViewStyle::LoginAndPasswordInput ? 2 : 1);
    for (int i = 0; i < n; ++i) {
        auto f = std::make_shared<TextField>();
        f->setName("alertTextField" + std::to_string(i));
        f->setFont(Font::system(14));
        bool secure = s == AlertViewStyle::SecureTextInput || (s == AlertViewStyle::LoginAndPasswordInput && i == 1);
        f->setSecureTextEntry(secure);
        fields_.push_back(f);
    }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(std::size_t i) const {
    return i < fields_.size() ? fields_[i] : nullptr;
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<std::size_t>(i)] : std::string();
}

void AlertView::show() {
    auto w = Application::shared().keyWindow();
    if (!w || showing_) return;
    std::vector<AlertButtonSpec> specs;
    // Only index 0 can be the cancel button, and no button is marked destructive.
    for (std::size_t i = 0; i < buttons_.size(); ++i) specs.push_back({buttons_[i], hasCancel_ && i == 0, false});
    std::vector<std::shared_ptr<View>> fields(fields_.begin(), fields_.end());
    std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(shared_from_this());
    auto overlay = buildAlertOverlay(w->bounds(), title_, message_, fields, specs, false, [weak](std::size_t i) {
        auto a = weak.lock();
        if (!a || !a->showing_) return;
        a->dismissWithClickedButtonIndex(static_cast<int>(i));
    });
    // Clears the overlay of an earlier showing so overlays do not pile up.
    for (auto& v : subviews()) v->removeFromSuperview();
    setFrame(w->bounds());
    addSubview(overlay);
    w->addSubview(shared_from_this());
    beginAlertAppearance(*overlay, false);
    showing_ = true;
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!showing_) return;
    // Keeps the view alive through removeFromSuperview, which may drop the window's reference to
    // it.
    auto self = shared_from_this();
    // The delegate hears the click while the alert is still on screen and the dismissal after it
    // has gone. It is looked up each time because the weak reference may have expired in between.
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    showing_ = false;
    removeFromSuperview();
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

bool AlertView::tapButton(const std::string& title) {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (buttons_[static_cast<std::size_t>(i)] == title) {
            dismissWithClickedButtonIndex(i);
            return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() {
    std::vector<std::shared_ptr<AlertView>> out;
    for (auto& w : Application::shared().windows()) {
        // Only direct subviews of each window are searched, which is where show puts alerts.
        for (auto& v : w->subviews()) {
            if (auto a = std::dynamic_pointer_cast<AlertView>(v); a && a->showing_) out.push_back(a);
        }
    }
    return out;
}

}  // namespace platform::ui
