// A multi-line, scrollable text input and its delegate.
#pragma once

#include <memory>

#include "platform/ui/TextInput.h"

namespace platform::ui {

class TextView;

// Each should hook allows by default and each did hook does nothing, so a delegate overrides only
// what it needs.
class TextViewDelegate {
  public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, TextRange, const std::string&) { return true; }
    virtual void textViewDidChange(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
};

// Posted after every change typed into a text view; the object is the input
// (std::shared_ptr<TextView>).
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

// Its ask and did overrides route TextInput's editing steps through the delegate.
class TextView : public TextInput {
  public:
    explicit TextView(Rect frame = {});

    std::string kind() const override { return "TextView"; }

    // Not retained.
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
    // Null once the delegate is destroyed, and callers then behave as if none was set.
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

    void draw(Canvas& canvas) const override;

    void postTextDidChange() override;

  protected:
    bool askShouldBeginEditing() override;
    void didBeginEditing() override;
    bool askShouldChange(TextRange range, const std::string& text) override;
    void didChange() override;
    bool askShouldEndEditing() override;
    void didEndEditing() override;

  private:
    // Weak, so the view never keeps its delegate alive.
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace platform::ui
