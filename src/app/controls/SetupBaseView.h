// The base of the pop-up panels: a full-screen view with a card (corner radius 8) centred on
// it, placed in a plain view controller that the calling screen presents without animation
// and dismisses the same way when the panel closes.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace app {

class SetupBaseView : public platform::ui::View {
  public:
    // The panel's card: centred on the panel as laid out, clipped, corner radius 8.
    static constexpr double kCardCornerRadius = 8;

    std::string kind() const override { return "SetupBaseView"; }

    // The controller made for the panel (not retained: once presented the presenter holds
    // it, and it holds the panel through its view).
    std::shared_ptr<platform::ui::ViewController> parentCtrl() const { return parentCtrl_.lock(); }
    // The controller that presented the panel (not retained: it holds the panel while it shows).
    std::shared_ptr<platform::ui::ViewController> superCtrl() const { return superCtrl_.lock(); }
    const platform::ui::Rect& originFrame() const { return originFrame_; }

    // Shows `panel`: adds it to its controller's view and has `presenter` present that
    // controller without animation; `panel` records the presenter and its view's frame.
    static void show(const std::shared_ptr<SetupBaseView>& panel,
                     const std::shared_ptr<platform::ui::ViewController>& presenter);
    // Closes the panel: the presenter dismisses what it presented, without animation;
    // `completion` runs once it is gone.
    void close(std::function<void()> completion = {});

  protected:
    SetupBaseView();
    // Creation steps 2, 4 and 5: centres and rounds `card`, sizes the panel to the screen and
    // makes its controller. Panels call it at the end of their own creation.
    void finishCreation(const std::shared_ptr<platform::ui::View>& card);
    // The card of a panel laid out in code: a white box of `size` centred on the screen.
    std::shared_ptr<platform::ui::View> makeCard(platform::ui::Size size, const std::string& name);

  private:
    std::weak_ptr<platform::ui::ViewController> parentCtrl_;
    std::shared_ptr<platform::ui::ViewController> ownParentCtrl_;  // until presented
    std::weak_ptr<platform::ui::ViewController> superCtrl_;
    platform::ui::Rect originFrame_;
};

}  // namespace app
