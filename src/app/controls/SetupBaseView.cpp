#include "app/controls/SetupBaseView.h"

#include "platform/ui/Application.h"
#include "platform/ui/TextInput.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The plain controller a panel is presented in: its view is transparent and it is drawn over
// the presenter, so the screen below shows, dimmed by the panel, around the card.
class PanelController : public ui::ViewController {
  public:
    PanelController() { setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen); }
    std::string className() const override { return "SetupPanelController"; }
    void loadView() override {
        auto v = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
        v->setBackgroundColor(ui::Color::clear());
        setView(v);
    }
    // A panel that asks for text takes the typing as it shows (its first input that can be
    // edited) and gives it up as it goes, as an alert does.
    void viewDidAppear(bool) override {
        std::shared_ptr<ui::TextInput> first;
        ui::forEachView(view(), [&](const std::shared_ptr<ui::View>& v) {
            auto input = std::dynamic_pointer_cast<ui::TextInput>(v);
            if (!first && input && input->isVisible() && input->isEnabled() && input->isEditable()) first = input;
        });
        if (first) first->becomeFirstResponder();
    }
    void viewWillDisappear(bool) override {
        ui::forEachView(view(), [](const std::shared_ptr<ui::View>& v) {
            if (auto input = std::dynamic_pointer_cast<ui::TextInput>(v); input && input->isFirstResponder())
                input->resignFirstResponder(true);
        });
    }
};

}  // namespace

SetupBaseView::SetupBaseView() : View(ui::Application::shared().screenBounds()) {
    setBackgroundColor(ui::Color::black().withAlpha(0.4));
}

std::shared_ptr<ui::View> SetupBaseView::makeCard(ui::Size size, const std::string& name) {
    ui::Rect screen = ui::Application::shared().screenBounds();
    auto card = std::make_shared<ui::View>(
        ui::Rect{(screen.width - size.width) / 2, (screen.height - size.height) / 2, size.width, size.height});
    card->setName(name);
    card->setBackgroundColor(ui::Color::white());
    addSubview(card);
    return card;
}

void SetupBaseView::finishCreation(const std::shared_ptr<ui::View>& card) {
    if (card) {
        card->setCenter(center());
        card->setClipsToBounds(true);
        card->setCornerRadius(kCardCornerRadius);
    }
    ui::Rect screen = ui::Application::shared().screenBounds();
    setFrame({0, 0, screen.width, screen.height});
    if (!parentCtrl()) {
        ownParentCtrl_ = std::make_shared<PanelController>();
        parentCtrl_ = ownParentCtrl_;
    }
}

void SetupBaseView::show(const std::shared_ptr<SetupBaseView>& panel,
                         const std::shared_ptr<ui::ViewController>& presenter) {
    if (!panel || !presenter) return;
    auto parent = panel->parentCtrl();
    if (!parent) return;
    parent->view()->addSubview(panel);
    panel->superCtrl_ = presenter;
    panel->originFrame_ = presenter->view()->frame();
    // From here the presenter keeps the controller, and the controller the panel.
    panel->ownParentCtrl_.reset();
    presenter->presentViewController(parent, false);
}

void SetupBaseView::close(std::function<void()> completion) {
    if (auto presenter = superCtrl()) {
        presenter->dismissViewController(false, std::move(completion));
    } else if (completion) {
        completion();
    }
}

}  // namespace app
