#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/events/NotificationCenter.h"
#include "platform/ui/Canvas.h"

namespace platform::ui {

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
    if (d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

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
    if (text().empty() && markedText().empty()) {
        canvas.text(placeholder(), r, font(), Color::gray(0.7), textAlignment(), 1);
    } else {
        Font f = font();
        if (shrink_) {
            double need = canvas.measureText(shownText(), f).width;
            if (need > r.width && need > 0) f.size = std::max(8.0, f.size * r.width / need);
        }
        canvas.text(shownText(), r, f, textColor(), textAlignment(), 1);
    }
    if (isFirstResponder()) {
        double x = std::min(r.maxX(), r.x + canvas.measureText(shownText(), font()).width + 1);
        canvas.line({x, r.y + r.height * 0.2}, {x, r.y + r.height * 0.8}, Color::rgb(0x00, 0x7a, 0xff), 1.5);
    }
}

}  // namespace platform::ui
