// Three small views other screens reuse: ROllLabel, a one-line notice in a scroll view that
// can be dragged when the text is wider than its frame; XYSwitch, a button toggling between an
// on and an off image that reports each toggle as a value change; PLWTextView, a text view
// showing a grey placeholder while it is empty.
#pragma once

#include <memory>
#include <string>

#include "platform/events/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
class Label;
}

namespace app {

class ROllLabel : public platform::ui::ScrollView {
  public:
    // A scroll view with that frame and content size, no scroll indicators, clear background.
    ROllLabel(platform::ui::Rect frame, platform::ui::Size contentSize);

    std::string kind() const override { return "ROllLabel"; }

    // Builds the notice and adds it to `superView`: the title measured in `font` within
    // 10000 x 40 (wrapping at words) gives the content size; the label inside is as large as
    // the superview, the title centred.
    static void rollLabelTitle(const std::string& title, const platform::ui::Color& color,
                               const platform::ui::Color& backgroundColor, const platform::ui::Font& font,
                               const std::shared_ptr<platform::ui::View>& superView, platform::ui::Rect fram);
};

class XYSwitch : public platform::ui::Button {
  public:
    // Every form of creation ends with setUp (off, the tap connected).
    static std::shared_ptr<XYSwitch> initWithFrame(platform::ui::Rect frame);
    static std::shared_ptr<XYSwitch> initWithFrame(platform::ui::Rect frame,
                                                   std::shared_ptr<const platform::ui::Image> onImage,
                                                   std::shared_ptr<const platform::ui::Image> offImage);

    std::string kind() const override { return "XYSwitch"; }

    // Sets both images (the off image first) and runs setUp again: the switch is off after it.
    void setOnImage(std::shared_ptr<const platform::ui::Image> onImage,
                    std::shared_ptr<const platform::ui::Image> offImage);
    void setOn(bool on) { setOn(on, false); }
    // The animation flag is ignored.
    void setOn(bool on, bool animated);
    bool on() const { return on_; }
    // Off, and a tap (touch up inside) toggles.
    void setUp();
    // The tap: toggles, then sends ValueChanged.
    void didClickButton(platform::ui::Control&);

    const std::shared_ptr<const platform::ui::Image>& onImage() const { return onImage_; }
    const std::shared_ptr<const platform::ui::Image>& offImage() const { return offImage_; }

    explicit XYSwitch(platform::ui::Rect frame);

  private:
    bool on_ = false;
    int clickAction_ = 0;
    std::shared_ptr<const platform::ui::Image> onImage_;
    std::shared_ptr<const platform::ui::Image> offImage_;
};

class PLWTextView : public platform::ui::TextView {
  public:
    // The tag of the placeholder label among the text view's subviews.
    static constexpr int kPlaceholderTag = 999;

    // Observes the text changes of every text view from now until it is released.
    static std::shared_ptr<PLWTextView> initWithFrame(platform::ui::Rect frame);

    std::string kind() const override { return "PLWTextView"; }

    const std::string& placeholder() const { return placeholder_; }
    // A new placeholder drops the label (made again at the next drawing).
    void setPlaceholder(const std::string& placeholder);
    const platform::ui::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const platform::ui::Color& c) { placeholderColor_ = c; }
    // Shows the placeholder while the text is empty, hides it otherwise.
    void textChanged(const platform::events::Notification&);

    // Drawing happens when the view is laid out after something asked for a redraw.
    void setNeedsDisplay() { needsDisplay_ = true; }
    void layoutSubviews() override;

    explicit PLWTextView(platform::ui::Rect frame);

  protected:
    void didChangeSize() override { needsDisplay_ = true; }

  private:
    // The drawing: makes the label once, shows it while the text is empty.
    void drawRect();

    std::string placeholder_;
    platform::ui::Color placeholderColor_ = platform::ui::Color::rgb(137, 137, 137);
    std::shared_ptr<platform::ui::Label> placeHolderLabel_;
    bool needsDisplay_ = true;
    platform::events::ObserverToken changes_;
};

}  // namespace app
