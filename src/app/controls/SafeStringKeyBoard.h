// The application's letter keyboard: 26 character keys on three pages (lower case, upper case
// for one character after Shift, symbols after Alt), Shift, Alt, Space, Delete and Done, with
// the digit keypad's mechanism. Its dismissing tap goes on every screen that holds the field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/controls/CustomKeyBoard.h"
#include "platform/ui/Image.h"

namespace app {

class SafeStringKeyBoard : public CustomKeyBoard {
  public:
    static const std::vector<std::string>& lowerCasePage();
    static const std::vector<std::string>& upperCasePage();
    static const std::vector<std::string>& symbolPage();

    static std::shared_ptr<SafeStringKeyBoard> init();

    std::string kind() const override { return "SafeStringKeyBoard"; }

    void shiftPressed(platform::ui::Control& sender);
    void altPressed(platform::ui::Control& sender);
    void spacePressed(platform::ui::Control& sender);
    // Leaves the upper-case page after one character.
    void unShift();
    // A 1 x 1 image of the colour.
    static std::shared_ptr<platform::ui::Image> imageWithColor(const platform::ui::Color& color);

    void characterPressed(platform::ui::Button& key) override;
    // Resigns the bound input without asking whether it edits.
    void remove() override;
    // A dismissing tap on every screen up the chain from the bound input.
    void setSuperViewClickRemove() override;

    const std::shared_ptr<platform::ui::Button>& shiftButton() const { return shiftButton_; }
    const std::shared_ptr<platform::ui::Button>& altButton() const { return altButton_; }
    const std::shared_ptr<platform::ui::Button>& spaceButton() const { return spaceButton_; }

    explicit SafeStringKeyBoard(platform::ui::Rect frame);

  private:
    // The layout of the nib "SafeStringKeyBoard": three rows of letters (10, 9, 7 keys), Shift
    // and Delete beside the third, Alt, Space and Done below.
    void loadNib();

    std::shared_ptr<platform::ui::Button> shiftButton_;
    std::shared_ptr<platform::ui::Button> altButton_;
    std::shared_ptr<platform::ui::Button> spaceButton_;
};

}  // namespace app
