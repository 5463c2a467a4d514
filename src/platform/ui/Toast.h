// Toasts: a short text shown over a view for a while, then gone by itself. Toasts asked for
// on a view that already shows one wait their turn, so each is seen for its full time.
// Every toast is recorded, with the clock times it was shown and hidden.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ToastPosition { Top, Center, Bottom };

struct ToastRecord {
    std::string text;
    std::weak_ptr<View> view;
    Duration duration{};
    ToastPosition position = ToastPosition::Center;
    Instant requested{};
    std::optional<Instant> shown;
    std::optional<Instant> hidden;
};

class ToastView : public View {
  public:
    ToastView(std::string text, const Rect& container, ToastPosition position);
    std::string kind() const override { return "Toast"; }
    std::string displayText() const override { return text_; }
    void draw(Canvas& canvas) const override;

  private:
    std::string text_;
};

class Toast {
  public:
    // Shows `text` on `view` for `duration` of clock time (timers on the main loop).
    static void show(const std::shared_ptr<View>& view, const std::string& text, Duration duration,
                     ToastPosition position = ToastPosition::Center);
    // Every toast asked for since the last reset, oldest first.
    static std::vector<ToastRecord> history();
    // Texts of the toasts on screen now.
    static std::vector<std::string> visibleTexts();
    // Forgets the history and the queues (tests).
    static void reset();
};

}  // namespace platform::ui
