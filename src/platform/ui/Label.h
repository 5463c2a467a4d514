// A read-only text on screen.
#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Label : public View {
  public:
    explicit Label(Rect frame = {}, std::string text = {});

    std::string kind() const override { return "Label"; }
    std::string displayText() const override { return text_; }

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    // 0: as many lines as the frame holds; 1 (the default): a single line.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n; }
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool on) { shrink_ = on; }

    // Resizes the frame to the text's estimated size (keeping the origin).
    void sizeToFit(double maxWidth = 0);

    void draw(Canvas& canvas) const override;

  private:
    std::string text_;
    Color textColor_ = Color::black();
    Font font_ = Font::system(17);
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    bool shrink_ = false;
};

}  // namespace platform::ui
