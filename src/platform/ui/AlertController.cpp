/*
 * Holds an alert's actions and text fields and turns them into the overlay from AlertLayout when
 * its view loads. Every button tap comes back through run, which dismisses the alert and then
 * calls the action's handler.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/AlertLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

namespace platform::ui {

AlertController::AlertController(std::string title, std::string message, AlertStyle style)
    : message_(std::move(message)), style_(style) {
    setTitle(std::move(title));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void AlertController::addAction(AlertAction action) { actions_.push_back(std::move(action)); }

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    auto f = std::make_shared<TextField>();
    f->setFont(Font::system(14));
    // The field is named by its index before it is added, so the first one is "alertTextField0".
    // configure runs after these defaults and may override them.
    f->setName("alertTextField" + std::to_string(fields_.size()));
    if (configure) configure(*f);
    fields_.push_back(f);
}

void AlertController::run(std::size_t index) {
    if (index >= actions_.size() || !actions_[index].enabled) return;
    // Holding the controller and a copy of the action keeps both valid through the dismissal and
    // the handler, whatever references dismissing releases.
    auto self = shared_from_this();
    AlertAction action = actions_[index];
    dismissViewController(true);
    if (action.handler) action.handler(action);
}

bool AlertController::tapAction(const std::string& title) {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (actions_[i].title == title) {
            // The first action with that title wins. True is returned even when run ignores the
            // action because it is disabled.
            run(i);
            return true;
        }
    }
    return false;
}

void AlertController::loadView() {
    std::vector<AlertButtonSpec> buttons;
    for (auto& a : actions_) {
        buttons.push_back({a.title, a.style == AlertActionStyle::Cancel, a.style == AlertActionStyle::Destructive});
    }
    std::vector<std::shared_ptr<View>> fields(fields_.begin(), fields_.end());
    // The tap callback holds the controller weakly: the controller keeps the overlay as its view,
    // so a strong capture would make a cycle.
    std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
    auto overlay = buildAlertOverlay(Application::shared().screenBounds(), title(), message_, fields, buttons,
                                     style_ == AlertStyle::ActionSheet, [weak](std::size_t i) {
                                         if (auto a = weak.lock()) a->run(i);
                                     });
    setView(overlay);
}

void AlertController::viewWillAppear(bool animated) {
    if (animated) beginAlertAppearance(*view(), style_ == AlertStyle::ActionSheet);
}

void AlertController::viewDidAppear(bool) {
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

void AlertController::viewWillDisappear(bool) {
    for (auto& f : fields_)
        if (f->isFirstResponder()) f->resignFirstResponder(true);
}

}  // namespace platform::ui
