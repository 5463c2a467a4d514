// The older alert view: shown over the key window, buttons by index (the cancel button is
// index 0 when there is one, the others follow), answered through its delegate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class AlertView;
class TextField;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, int) {}
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View {
  public:
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    std::string kind() const override { return "AlertView"; }

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The input fields of the text-input styles; nothing out of range.
    std::shared_ptr<TextField> textFieldAtIndex(std::size_t i) const;

    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
    int firstOtherButtonIndex() const {
        return hasCancel_ ? (buttons_.size() > 1 ? 1 : -1) : (buttons_.empty() ? -1 : 0);
    }
    std::string buttonTitleAtIndex(int i) const;

    // Shows the alert over the key window (nothing without one). It comes into place over
    // kAlertAppearance and takes no tap until it has (a tap meanwhile falls on the dimmed
    // backdrop).
    void show();
    bool isShowing() const { return showing_; }
    // As a tap on button `index`: the delegate hears the click, the alert goes, the delegate
    // hears the dismissal.
    void dismissWithClickedButtonIndex(int index, bool animated = true);
    bool tapButton(const std::string& title);

    // Alert views on screen, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlertViews();

  private:
    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    bool hasCancel_ = false;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> fields_;
    bool showing_ = false;
};

}  // namespace platform::ui
