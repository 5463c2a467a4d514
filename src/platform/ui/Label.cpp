/*
 * Measures a label's text to resize its frame, and draws the text inside its bounds, optionally
 * shrinking a single-line font to fit the width.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

Label::Label(Rect frame, std::string text) : View(frame), text_(std::move(text)) { setUserInteractionEnabled(false); }

void Label::sizeToFit(double maxWidth) {
    // A single line is measured unwrapped (width 0); otherwise maxWidth limits the wrap.
    Size s = TextMetrics::measure(text_, font_, lines_ == 1 ? 0 : maxWidth);
    setFrame({frame().x, frame().y, s.width, s.height});
}

void Label::draw(Canvas& canvas) const {
    if (text_.empty()) return;
    Font f = font_;
    if (shrink_ && lines_ == 1) {
        double w = canvas.measureText(text_, f).width;
        // The size scales by the width ratio, with a floor of 8. A 17-point text measuring 200
        // wide in a 100-wide frame draws at 8.5 points.
        if (w > frame().width && w > 0) f.size = std::max(8.0, f.size * frame().width / w);
    }
    canvas.text(text_, bounds(), f, textColor_, alignment_, lines_);
}

}  // namespace platform::ui
