// A button: titles, title colours and images per control state, and actions on taps.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace platform::ui {

class Button : public Control {
  public:
    explicit Button(Rect frame = {}, std::string title = {});

    std::string kind() const override { return "Button"; }
    std::string displayText() const override { return currentTitle(); }

    // Per-state values fall back to the normal state's.
    void setTitle(std::string title, unsigned state = ControlStateNormal);
    std::string titleForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    void setTitleColor(const Color& c, unsigned state = ControlStateNormal);
    Color titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;

    const Font& titleFont() const { return font_; }
    void setTitleFont(const Font& f) { font_ = f; }
    // The title's font shrinks (to half its size at most) when the title is wider than the button.
    bool adjustsTitleToFitWidth() const { return shrink_; }
    void setAdjustsTitleToFitWidth(bool on) { shrink_ = on; }
    TextAlignment contentAlignment() const { return alignment_; }
    void setContentAlignment(TextAlignment a) { alignment_ = a; }

    void draw(Canvas& canvas) const override;

  private:
    template <class V>
    static V pick(const std::map<unsigned, V>& m, unsigned state, V fallback);

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<const Image>> images_;
    std::map<unsigned, std::shared_ptr<const Image>> backgrounds_;
    Font font_ = Font::system(17);
    TextAlignment alignment_ = TextAlignment::Center;
    bool shrink_ = false;
};

}  // namespace platform::ui
