// What text fields and text views share: the text, editing as the first responder of their
// window, and typing that asks the delegate before every change (as a keyboard does).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Clock.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace platform::ui {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, NumberPad, PhonePad, DecimalPad, EmailAddress };

class TextInput : public Control {
  public:
    using Control::Control;

    std::string displayText() const override { return text_; }

    const std::string& text() const { return text_; }
    // Sets the text as code does: no delegate call and no change event.
    void setText(std::string text) { text_ = std::move(text); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { keyboard_ = k; }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    // A custom keyboard shown instead of the system one (the digit keypad).
    const std::shared_ptr<View>& inputView() const { return inputView_; }
    void setInputView(std::shared_ptr<View> v) { inputView_ = std::move(v); }
    bool isEditable() const { return editable_; }
    // The input method's composition (pinyin being turned into characters): drawn after the
    // text until it is committed or dropped; not part of the text, and no delegate hears of it.
    const std::string& markedText() const { return marked_; }
    void setMarkedText(std::string text) { marked_ = std::move(text); }
    void setEditable(bool on) { editable_ = on; }

    // Editing. becomeFirstResponder asks the delegate, ends the editing of the window's
    // previous first responder and reports the start; it fails outside a window.
    bool becomeFirstResponder();
    // Asks the delegate (unless forced) and ends editing; false when refused or not editing.
    bool resignFirstResponder(bool force = false);
    bool isFirstResponder() const;

    // Keyboard input at the end of the text: each asks the delegate first, then changes the
    // text, sends the change event and posts the input's text-change notification. They
    // return whether the text changed.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // Replaces `range` as a paste or a keyboard correction would.
    bool replace(TextRange range, const std::string& text);

    // A key of the keyboard typed into the field (as the window's keyboard does), at the end of
    // the text. A key the field's keyboard has not (a letter on a digit keyboard) is refused
    // with a sign: the field shows a red frame for a moment. On a digit keyboard (NumberPad) a
    // decimal point ends the whole part: zeros after it change nothing and any other digit is
    // refused with the sign, so that "10.00" gives 10 and never 1000. True when the key was
    // taken (a zero after the point included).
    bool typeKey(char32_t c);
    // The backspace key: takes back what typeKey took last (a zero after the point, the point)
    // before the text itself.
    bool backspaceKey();
    // How long the sign of a refused key shows.
    static constexpr Duration kRefusalShown = std::chrono::milliseconds(600);
    bool isShowingRefusal(Instant t) const { return refusedAt_ && t < *refusedAt_ + kRefusalShown; }
    std::optional<Instant> nextChangeByClock(Instant t) const override;

    // What a custom input view types: the text changes at the end without asking the delegate,
    // without the change event and without a notification (the input view posts its own).
    void insertFromInputView(const std::string& text);
    void deleteBackwardFromInputView();

    // Posts the text-change notification of this kind of input, with the input as its object.
    virtual void postTextDidChange() {}

    // What the input shows: the text (a dot for each character of a secure entry), then the
    // composition in progress.
    std::string shownText() const;

  protected:
    // Delegate plumbing for the two kinds of input.
    virtual bool askShouldBeginEditing() { return true; }
    virtual void didBeginEditing() {}
    virtual bool askShouldChange(TextRange, const std::string&) { return true; }
    virtual void didChange() {}
    virtual bool askShouldEndEditing() { return true; }
    virtual void didEndEditing() {}

    // The sign of a refused key around the field, while it shows.
    void drawRefusal(Canvas& canvas) const;

  private:
    std::string text_;
    std::string placeholder_;
    bool secure_ = false;
    KeyboardType keyboard_ = KeyboardType::Default;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    std::shared_ptr<View> inputView_;
    bool editable_ = true;
    std::string marked_;
    std::optional<Instant> refusedAt_;
    // A decimal point typed on a digit keyboard, with the text it ended and the zeros typed
    // after it; forgotten once the text is other than that or editing starts or ends.
    struct PointTyped {
        std::string text;
        std::size_t zeros = 0;
    };
    std::optional<PointTyped> pointTyped_;
};

}  // namespace platform::ui
