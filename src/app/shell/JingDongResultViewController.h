// The result of a QR collection: the amount, the status line, the order number and the time of
// the collection, as scan-to-pay hands them over; its button goes back to the first screen of
// the tab.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class Control;
class Label;
}  // namespace platform::ui

namespace app {

class JingDongResultViewController : public platform::ui::ViewController {
  public:
    std::string className() const override { return "JingDongResultViewController"; }
    void viewDidLoad() override;

    // "yyyyMMdd" and "HHmmss" as "yyyy-MM-dd HH:mm:ss"; a part that is not 8 (or 6) digits is
    // shown as it came.
    static std::string timeText(const std::string& transDate, const std::string& transTime);

    void back(platform::ui::Control& sender);

    // Inputs, set before the screen loads.
    std::string transLogNo;
    std::string stateinfo;
    std::string money;      // fen
    std::string transDate;  // yyyyMMdd
    std::string transTime;  // HHmmss

    // Outlets.
    std::shared_ptr<platform::ui::Label> moneyLab, moneyBiglabel, timeLab, orderIDLab, state, typeLab;
    std::shared_ptr<platform::ui::Button> comfirt;
};

}  // namespace app
