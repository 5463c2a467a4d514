#include "platform/ui/TextInput.h"

#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"

namespace platform::ui {

bool TextInput::becomeFirstResponder() {
    auto* w = window();
    if (!w || !isEnabled() || !editable_) return false;
    if (isFirstResponder()) return true;
    if (!askShouldBeginEditing()) return false;
    if (auto prev = w->firstResponder(); prev && !prev->resignFirstResponder()) return false;
    auto self = std::static_pointer_cast<TextInput>(shared_from_this());
    w->setFirstResponder(self);
    didBeginEditing();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    return true;
}

bool TextInput::resignFirstResponder(bool force) {
    auto* w = window();
    if (!w || !isFirstResponder()) return false;
    if (!askShouldEndEditing() && !force) return false;
    w->setFirstResponder(nullptr);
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
    std::size_t last = cps.back() >= 0x10000 ? 2 : 1;
    return replace({len - last, last}, "");
}

bool TextInput::replace(TextRange range, const std::string& text) {
    if (!isEnabled() || !editable_) return false;
    std::size_t len = utf16Length(text_);
    if (range.location > len) range.location = len;
    if (range.location + range.length > len) range.length = len - range.location;
    if (!askShouldChange(range, text)) return false;
    text_ = utf16Replace(text_, range, text);
    didChange();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    postTextDidChange();
    return true;
}

void TextInput::insertFromInputView(const std::string& text) {
    if (!isEnabled() || !editable_) return;
    text_ += text;
}

void TextInput::deleteBackwardFromInputView() {
    if (!isEnabled() || !editable_) return;
    auto cps = codePoints(text_);
    if (cps.empty()) return;
    cps.pop_back();
    text_ = toUtf8(cps);
}

std::string TextInput::shownText() const {
    if (!secure_) return text_ + marked_;
    std::string dots;
    for (std::size_t i = 0, n = codePoints(text_).size(); i < n; ++i) dots += "\u2022";
    return dots + marked_;
}

}  // namespace platform::ui
