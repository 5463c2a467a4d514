// Plain scenes the shell opens, each holding only what the shell hands it: the service, mall
// and account tabs, the settings drawer, registration and password recovery, the diagnostic
// page and the reader list.
#pragma once

#include <memory>
#include <string>

#include "app/shell/JingDongResultViewController.h"
#include "platform/ui/ViewController.h"

namespace app {

// A screen that shows its title and the notice "此功能暂未开放".
class PlaceholderViewController : public platform::ui::ViewController {
  public:
    PlaceholderViewController(std::string name, std::string title);
    std::string className() const override { return name_; }
    void viewDidLoad() override;

  private:
    std::string name_;
};

// The diagnostic page: the channel identifier, a fingerprint of the signing key (never the key),
// the server address, the display name and the version.
class BrantekTestViewController : public platform::ui::ViewController {
  public:
    std::string className() const override { return "BrantekTestViewController"; }
    void viewDidLoad() override;
};

// The merchant's reader list of the account area, as far as the checkout relies on it: pushed
// with no inputs, it hides the bottom bar, and binding a Bluetooth reader stores its name and
// serial under "SerialNumber" for the checkout's next appearance.
class MyCreditCardMachineVC : public PlaceholderViewController {
  public:
    MyCreditCardMachineVC();
    void bindReader(const std::string& serialNumber);
};

}  // namespace app
