// The reader-kind chooser: a panel of three buttons (Itavo Bluetooth reader, Dacoria Bluetooth
// reader, audio-jack reader) that a host screen lays over its own view as a child controller.
// The host installs a receiver that gets each choice with the panel's view, and hides the panel.
// The click of a choice takes the rest of its double click with it: its second click taps
// nothing the panel covered.
//
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
}  // namespace platform::ui

namespace app {

class PayWayViewController : public platform::ui::ViewController {
  public:
    static constexpr const char* kItavoBluetooth = "itavo蓝牙";
    static constexpr const char* kDacoriaBluetooth = "达科蓝牙";
    static constexpr const char* kAudio = "音频";

    using Receiver = std::function<void(const std::string& payWay, const std::shared_ptr<platform::ui::View>& panel)>;

    // How long the box of buttons takes to slide up into place when the panel is shown: longer
    // than a desktop's double click, whose second click would otherwise land on a reader kind
    // under the pointer.
    static constexpr platform::Duration kSlideIn = std::chrono::milliseconds(500);

    std::string className() const override { return "PayWayViewController"; }

    // The reader kind chosen last; empty while nothing was chosen since the panel last appeared.
    const std::string& payWay() const { return payWay_; }
    // Installs the receiver, replacing any earlier one.
    void getpayWayTypeWithBlock(Receiver block) { payWayViewControllerBlock_ = std::move(block); }
    // Shows the panel over its host: the dimmed backdrop at once, the box of buttons sliding up
    // from the bottom of the screen. The buttons take no tap until the box has come to rest; a
    // tap meanwhile falls on the backdrop and does nothing.
    void show();

    // Outlets.
    std::shared_ptr<platform::ui::Button> itavoBTButton;
    std::shared_ptr<platform::ui::Button> dcBTButton;
    std::shared_ptr<platform::ui::Button> itavoPlugeButton;

    void itavoBTbtn(platform::ui::Control& sender);
    void dcBTbtn(platform::ui::Control& sender);
    void itavoPlugeBtn(platform::ui::Control& sender);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

  private:
    void choose(const char* payWay);

    std::string payWay_;
    Receiver payWayViewControllerBlock_;
};

}  // namespace app
