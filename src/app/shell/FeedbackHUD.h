// The four ways every screen gives short feedback: a toast (2.0 s, centred), a labelled
// progress HUD kept until hidden, the same HUD saying the card reader is being searched for,
// and a dimmed HUD that removes itself when hidden. Main thread only; no state of its own.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Clock.h"

namespace platform::ui {
class ProgressHUD;
class View;
}  // namespace platform::ui

namespace app {

class FeedbackHUD {
  public:
    static constexpr platform::Duration kToastDuration = std::chrono::milliseconds(2000);
    static constexpr const char* kSearchingReaderText = "正在搜索读卡器...";

    // The toast: `text` on `view` for 2.0 s at its centre; nothing to hide.
    static void showHUDAddedTo(const std::shared_ptr<platform::ui::View>& view, const std::string& text);
    static void showHUDAddedTo(const std::shared_ptr<platform::ui::View>& view, const char* text) {
        showHUDAddedTo(view, std::string(text));
    }
    // A new HUD sized to `view`, its topmost subview, labelled `text`; stays until hidden.
    static std::shared_ptr<platform::ui::ProgressHUD> showHUDAddedTo(const std::shared_ptr<platform::ui::View>& view,
                                                                     bool animated, const std::string& text);
    // The same with the label "正在搜索读卡器...".
    static std::shared_ptr<platform::ui::ProgressHUD> showHUDAddedTo(const std::shared_ptr<platform::ui::View>& view,
                                                                     bool animated);
    // The searching HUD relabelled `text`, dimming what lies behind it and leaving the view
    // when hidden; on the key window when `view` is null.
    static std::shared_ptr<platform::ui::ProgressHUD> showMessag(const std::string& text,
                                                                 std::shared_ptr<platform::ui::View> view);
};

}  // namespace app
