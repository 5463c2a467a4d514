/*
 * Presents, animated from the given screen, an alert with an empty title, the message and one
 * cancel-style action that has no handler.
 */
#include "app/shell/MsgBox.h"

#include "platform/ui/AlertController.h"

namespace app {

void MsgBox::showMsgBox(const std::string&, const std::string& msg,
                        const std::shared_ptr<platform::ui::ViewController>& parentCtrl) {
    if (!parentCtrl) return;
    auto box = platform::ui::AlertController::create("", msg);
    box->addAction({kConfirmTitle, platform::ui::AlertActionStyle::Cancel, {}});
    parentCtrl->presentViewController(box, true);
}

}  // namespace app
