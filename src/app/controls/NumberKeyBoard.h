// The application's digit keypad: "1" to "9", "0" and "." type on the touch's beginning,
// Delete deletes backward, Done ends editing; each posts the bound input's text-change
// notification, and a tap elsewhere on the owning screen dismisses it.
#pragma once

#include <memory>

#include "app/controls/CustomKeyBoard.h"

namespace app {

class NumberKeyBoard : public CustomKeyBoard {
  public:
    static std::shared_ptr<NumberKeyBoard> init();

    std::string kind() const override { return "NumberKeyBoard"; }

    explicit NumberKeyBoard(platform::ui::Rect frame);

  private:
    // The layout of the nib "NumberKeyBoard": three columns of character keys, Delete and Done
    // on the right.
    void loadNib();
};

}  // namespace app
