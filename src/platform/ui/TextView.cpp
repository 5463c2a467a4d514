/*
 * Forwards TextInput's editing hooks to an optional delegate, posts a change notification, and
 * draws its text from the top. Each ask hook allows the step when no delegate is alive and
 * otherwise returns the delegate's answer; each did hook only forwards.
 */
#include "platform/ui/TextView.h"

#include "platform/events/NotificationCenter.h"
#include "platform/ui/Canvas.h"

namespace platform::ui {

void TextView::postTextDidChange() {
    // shared_from_this needs the view to be owned by a std::shared_ptr when it posts.
    platform::events::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification,
                                                               std::static_pointer_cast<TextView>(shared_from_this()));
}

// The default font is the system font at 14.
TextView::TextView(Rect frame) : TextInput(frame) { setFont(Font::system(14)); }

bool TextView::askShouldBeginEditing() {
    auto d = delegate();
    return !d || d->textViewShouldBeginEditing(*this);
}
void TextView::didBeginEditing() {
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}
bool TextView::askShouldChange(TextRange range, const std::string& text) {
    auto d = delegate();
    return !d || d->textViewShouldChangeText(*this, range, text);
}
void TextView::didChange() {
    if (auto d = delegate()) d->textViewDidChange(*this);
}
bool TextView::askShouldEndEditing() {
    auto d = delegate();
    return !d || d->textViewShouldEndEditing(*this);
}
void TextView::didEndEditing() {
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void TextView::draw(Canvas& canvas) const {
    Rect r = bounds().inset(5, 6);
    // Text views start at the top, so draw into a box as high as the text needs.
    Size s = canvas.measureText(shownText(), font(), r.width);
    // The height is capped at the inset bounds when the text is taller than the view.
    r.height = std::min(r.height, s.height);
    canvas.text(shownText(), r, font(), textColor(), textAlignment(), 0);
    drawRefusal(canvas);
}

}  // namespace platform::ui
