/*
 * Runs the editing cycle shared by text inputs. Becoming or resigning the window's first responder
 * goes through the delegate hooks; changes at the end of the text all pass through replace, which
 * asks, changes, sends the event and posts the notification. typeKey filters keys by keyboard type
 * and, on NumberPad, keeps a typed decimal point in pointTyped_ without changing the text. A
 * refused key stores its time, and a red frame is drawn until kRefusalShown has passed. Input-view
 * edits change the text directly.
 */
#include "platform/ui/TextInput.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

// What the keys of a field's keyboard can type.
bool keyboardHas(KeyboardType type, char32_t c) {
    // The three digit pads limit the keys; every other keyboard types anything.
    bool digit = c >= U'0' && c <= U'9';
    switch (type) {
        case KeyboardType::NumberPad:
            return digit;
        case KeyboardType::DecimalPad:
            return digit || c == U'.';
        case KeyboardType::PhonePad:
            return digit || c == U'+' || c == U'*' || c == U'#';
        default:
            return true;
    }
}

}  // namespace

bool TextInput::becomeFirstResponder() {
    auto* w = window();
    if (!w || !isEnabled() || !editable_) return false;
    // A field already editing succeeds without asking the delegate again.
    if (isFirstResponder()) return true;
    if (!askShouldBeginEditing()) return false;
    // The previous responder is asked to resign without force; if it refuses, it stays editing and
    // this call fails.
    if (auto prev = w->firstResponder(); prev && !prev->resignFirstResponder()) return false;
    auto self = std::static_pointer_cast<TextInput>(shared_from_this());
    w->setFirstResponder(self);
    pointTyped_.reset();
    didBeginEditing();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    return true;
}

bool TextInput::resignFirstResponder(bool force) {
    auto* w = window();
    if (!w || !isFirstResponder()) return false;
    // Force skips only the delegate's answer; the field must still be the first responder.
    if (!askShouldEndEditing() && !force) return false;
    w->setFirstResponder(nullptr);
    pointTyped_.reset();
    didEndEditing();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    return true;
}

bool TextInput::isFirstResponder() const {
    auto* w = const_cast<TextInput*>(this)->window();
    return w && w->firstResponder().get() == this;
}

bool TextInput::insertText(const std::string& text) { return replace({utf16Length(text_), 0}, text); }

bool TextInput::deleteBackward() {
    auto cps = codePoints(text_);
    if (cps.empty()) return false;
    std::size_t len = utf16Length(text_);
    // Lengths are in UTF-16 units, and a code point at or above 0x10000 takes two. For "a😀" the
    // length is 3 and the last character is 2 units, so the range is {1, 2}.
    std::size_t last = cps.back() >= 0x10000 ? 2 : 1;
    return replace({len - last, last}, "");
}

bool TextInput::replace(TextRange range, const std::string& text) {
    if (!isEnabled() || !editable_) return false;
    std::size_t len = utf16Length(text_);
    // Out-of-range requests are clamped before the delegate sees them: with a length of 5, {3, 10}
    // becomes {3, 2} and {9, 1} becomes {5, 0}.
    if (range.location > len) range.location = len;
    if (range.location + range.length > len) range.length = len - range.location;
    if (!askShouldChange(range, text)) return false;
    text_ = utf16Replace(text_, range, text);
    didChange();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    postTextDidChange();
    return true;
}

bool TextInput::typeKey(char32_t c) {
    // A remembered point is forgotten once the text differs from the one it ended.
    if (pointTyped_ && pointTyped_->text != text_) pointTyped_.reset();
    // On NumberPad the first point is taken without changing the text; a second point reaches the
    // refusal below.
    if (keyboard_ == KeyboardType::NumberPad && c == U'.' && !pointTyped_ && isEnabled() && editable_) {
        pointTyped_ = PointTyped{text_};
        return true;
    }
    if (pointTyped_) {
        // After the point: a zero leaves the whole amount as it is; anything else is refused.
        if (c == U'0') {
            ++pointTyped_->zeros;
            return true;
        }
    } else if (keyboardHas(keyboard_, c)) {
        // The delegate may refuse it (a limit, a text it sets itself): no sign of ours.
        return insertText(toUtf8(c));
    }
    // Reached for a key the keyboard lacks, or any key other than '0' after the point.
    refusedAt_ = Clock::get().now();
    return false;
}

bool TextInput::backspaceKey() {
    if (pointTyped_ && pointTyped_->text != text_) pointTyped_.reset();
    if (!pointTyped_) return deleteBackward();
    // Backspace undoes one zero at a time, then the point; only after that does it delete from the
    // text: zeros 2 → 1 → 0 → point forgotten → last character removed.
    if (pointTyped_->zeros > 0)
        --pointTyped_->zeros;
    else
        pointTyped_.reset();
    return true;
}

std::optional<Instant> TextInput::nextChangeByClock(Instant t) const {
    // Reports when the red frame ends, so a redraw can be scheduled to remove it.
    if (isShowingRefusal(t)) return *refusedAt_ + kRefusalShown;
    return Control::nextChangeByClock(t);
}

void TextInput::drawRefusal(Canvas& canvas) const {
    if (!isShowingRefusal(Clock::get().now())) return;
    canvas.strokeRect(bounds().inset(1, 1), Color::rgb(0xe0, 0x30, 0x30), 2, cornerRadius());
}

void TextInput::insertFromInputView(const std::string& text) {
    if (!isEnabled() || !editable_) return;
    // Appended directly, with no clamping, delegate, event or notification.
    text_ += text;
}

void TextInput::deleteBackwardFromInputView() {
    if (!isEnabled() || !editable_) return;
    auto cps = codePoints(text_);
    if (cps.empty()) return;
    cps.pop_back();
    // Removes the last whole code point, not a single byte.
    text_ = toUtf8(cps);
}

std::string TextInput::shownText() const {
    if (!secure_) return text_ + marked_;
    std::string dots;
    // One bullet per code point of the text; the marked text stays readable.
    for (std::size_t i = 0, n = codePoints(text_).size(); i < n; ++i) dots += "\u2022";
    return dots + marked_;
}

}  // namespace platform::ui
