// A one-line text field and its delegate.
#pragma once

#include <memory>

#include "platform/ui/TextInput.h"

namespace platform::ui {

class TextField;

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange, const std::string&) { return true; }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
};

// Posted after every change typed into a text field; the object is the input
// (std::shared_ptr<TextField>).
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

class TextField : public TextInput {
  public:
    explicit TextField(Rect frame = {});

    std::string kind() const override { return "TextField"; }

    // Not retained.
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    // A text wider than the field is drawn in a smaller font (down to 8 points) to fit.
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool on) { shrink_ = on; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }

    // The return key: asks the delegate and sends EditingDidEndOnExit.
    void returnKey();
    // The clear button.
    bool clear();

    void draw(Canvas& canvas) const override;

    void postTextDidChange() override;

  protected:
    bool askShouldBeginEditing() override;
    void didBeginEditing() override;
    bool askShouldChange(TextRange range, const std::string& text) override;
    bool askShouldEndEditing() override;
    void didEndEditing() override;

  private:
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool clearsOnBegin_ = false;
    bool shrink_ = false;
};

}  // namespace platform::ui
