// The signature pad: shown over a host view turned a quarter turn, so the card-holder signs in
// landscape on a phone held upright. It shows the amount to pay, a drawing canvas and three
// buttons (clear, cancel, confirm); confirm hands the drawing to the delegate and closes the
// panel. Made once by the checkout and shown again for every signature: each showing starts
// blank. Main thread.
#pragma once

#include <memory>
#include <string>

#include "app/data/OrderData.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class DrawingView;
class Label;
}  // namespace platform::ui

namespace app {

class HandSignActionDelegate {
  public:
    virtual ~HandSignActionDelegate() = default;
    virtual void handsignFinished(std::shared_ptr<const platform::ui::Image> signature) = 0;
};

class HandSignViewController : public platform::ui::ViewController, public platform::ui::AlertViewDelegate {
  public:
    // The quarter turn the panel is shown with (π/2 as a single-precision value).
    static constexpr double kRotation = 1.5707964;
    static constexpr double kLineWidth = 6.0;
    static constexpr int kCancelAlertTag = 100;

    std::string className() const override { return "HandSignViewController"; }
    void loadView() override;
    void viewDidLoad() override;

    // Not retained.
    void setDelegate(std::weak_ptr<HandSignActionDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<HandSignActionDelegate> delegate() const { return delegate_.lock(); }
    bool isShow() const { return isShow_; }
    const std::shared_ptr<OrderData>& order() const { return order_; }
    void setOrder(std::shared_ptr<OrderData> order) { order_ = std::move(order); }
    // Kept for the caller; the panel does not use it.
    const std::string& printInfo() const { return printInfo_; }
    void setPrintInfo(std::string p) { printInfo_ = std::move(p); }

    // Shows the panel over `host` (on top of its other subviews), turned and filling the screen.
    void showPanelIn(const std::shared_ptr<platform::ui::View>& host);
    void hidePanel();
    // The buttons' actions.
    void takeScreenshot(platform::ui::Control& sender);
    void clear(platform::ui::Control& sender);
    void cancelBtnClick(platform::ui::Control& sender);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // Outlets.
    std::shared_ptr<platform::ui::DrawingView> drawingView;
    std::shared_ptr<platform::ui::Label> moneyLbl;
    std::shared_ptr<platform::ui::View> navView;

  private:
    std::weak_ptr<HandSignActionDelegate> delegate_;
    bool isShow_ = false;
    std::shared_ptr<OrderData> order_;
    std::string printInfo_;
};

}  // namespace app
