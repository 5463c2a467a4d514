// The one-button message box the screens use: the message without a title and a "确认"
// button that only closes it, presented by the calling screen.
#pragma once

#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

namespace app {

class MsgBox {
public:
    static constexpr const char* kConfirmTitle = "确认";
    // `title` is not shown (callers pass the empty text); nothing happens without a parent.
    static void showMsgBox(const std::string& title, const std::string& msg,
                           const std::shared_ptr<platform::ui::ViewController>& parentCtrl);
};

}  // namespace app
