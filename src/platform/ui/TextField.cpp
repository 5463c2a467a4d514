/*
 * Ties a TextInput to its TextFieldDelegate: each editing hook that TextInput calls asks or tells
 * the delegate, and with no delegate set every question is answered yes. It also handles the
 * return key and the clear button, and draws the field: placeholder or text, an optional shrink to
 * fit, the tail of a long text while editing, the caret and the refusal frame.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/events/NotificationCenter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

// shared_from_this needs the field to be owned by a std::shared_ptr, and observers receive that
// shared pointer.
void TextField::postTextDidChange() {
    platform::events::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification,
                                                               std::static_pointer_cast<TextField>(shared_from_this()));
}

TextField::TextField(Rect frame) : TextInput(frame) {}

bool TextField::askShouldBeginEditing() {
    auto d = delegate();
    return !d || d->textFieldShouldBeginEditing(*this);
}

void TextField::didBeginEditing() {
    // The clearing goes through setText, so it sends no change event and no notification.
    if (clearsOnBegin_) setText({});
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
}

bool TextField::askShouldChange(TextRange range, const std::string& text) {
    auto d = delegate();
    return !d || d->textFieldShouldChangeCharacters(*this, range, text);
}

bool TextField::askShouldEndEditing() {
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(*this);
}

void TextField::didEndEditing() {
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

void TextField::returnKey() {
    auto d = delegate();
    // A delegate that answers false stops the EditingDidEndOnExit event.
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

// Unlike setText, a clear sends EditingChanged and posts the notification, but does not ask
// askShouldChange.
bool TextField::clear() {
    auto d = delegate();
    if (d && !d->textFieldShouldClear(*this)) return false;
    setText({});
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    postTextDidChange();
    return true;
}

void TextField::draw(Canvas& canvas) const {
    Rect r = bounds().inset(6, 0);
    Font f = font();
    std::string shown = shownText();
    if (text().empty() && markedText().empty()) {
        canvas.text(placeholder(), r, f, Color::gray(0.7), textAlignment(), 1);
    } else {
        if (shrink_) {
            double need = canvas.measureText(shown, f).width;
            // The size shrinks in proportion, with a floor of 8: a 17-point text needing 300
            // points in a 150-point field becomes 8.5 points.
            if (need > r.width && need > 0) f.size = std::max(8.0, f.size * r.width / need);
        }
        // While editing, a text wider than the field shows its end, where the typing goes.
        if (isFirstResponder() && canvas.measureText(shown, f).width > r.width) {
            auto cps = codePoints(shown);
            std::size_t from = 0;
            while (from + 1 < cps.size() && canvas.measureText(toUtf8(cps, from), f).width > r.width) ++from;
            shown = toUtf8(cps, from);
        }
        canvas.text(shown, r, f, textColor(), textAlignment(), 1);
    }
    if (isFirstResponder()) {
        // The caret sits just after the shown text, clamped to the field's right edge.
        double x = std::min(r.maxX(), r.x + canvas.measureText(shown, f).width + 1);
        canvas.line({x, r.y + r.height * 0.2}, {x, r.y + r.height * 0.8}, Color::rgb(0x00, 0x7a, 0xff), 1.5);
    }
    drawRefusal(canvas);
}

}  // namespace platform::ui
