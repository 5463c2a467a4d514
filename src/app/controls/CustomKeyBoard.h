// What the application's two keyboards share: binding to a text field or text view as its
// input view, typing on the touch's beginning (the keys leave their touches to the keyboard,
// which finds the touched key by the keys' frames), the touched key's highlight, the
// dotted-circle rule, input clicks, the text-change notifications and the dismissing tap on
// the owning screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform::ui {
class TextInput;
class ViewController;
}  // namespace platform::ui

namespace app {

class CustomKeyBoard : public platform::ui::View, public platform::ui::GestureRecognizerDelegate {
  public:
    // The colour of a touched key.
    static platform::ui::Color keyColor() { return platform::ui::Color::rgb(104, 213, 163); }
    // The frame by the device's orientation: 480 x 162 in landscape, else 320 x 216.
    static platform::ui::Rect frameForOrientation();

    // Binds the keyboard: a text field or text view shows it as its input view; anything else
    // is only kept. The input is not retained (it keeps the keyboard as its input view).
    void setTextView(const std::shared_ptr<platform::ui::View>& input);
    std::shared_ptr<platform::ui::View> textView() const { return textView_.lock(); }

    // Titles the character keys, the i-th key the i-th text.
    void loadCharactersWithArray(const std::vector<std::string>& titles);
    // Types the key's title (a leading, else a trailing, dotted circle U+25CC dropped).
    virtual void characterPressed(platform::ui::Button& key);
    void deletePressed(platform::ui::Control& sender);
    void returnPressed(platform::ui::Control& sender);
    // Ends the editing of the bound input (the dismissing tap's action).
    virtual void remove();
    void remove(platform::ui::GestureRecognizer& sender);
    bool enableInputClicksWhenVisible() const { return true; }
    bool isShifted() const { return shifted_; }

    // The controller that owns the bound input: the first view up from its superview that is
    // a controller's root view gives it; nothing at the top of the chain.
    std::shared_ptr<platform::ui::ViewController> getParent() const;
    // Installs the dismissing tap (on the first placement into a superview).
    virtual void setSuperViewClickRemove();
    // The dismissing tap installed last.
    const std::shared_ptr<platform::ui::GestureRecognizer>& tap() const { return tap_; }

    const std::vector<std::shared_ptr<platform::ui::Button>>& characterKeys() const { return characterKeys_; }
    const std::shared_ptr<platform::ui::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<platform::ui::Button>& returnButton() const { return returnButton_; }

    void didMoveToSuperview() override;
    bool touchesBegan(platform::ui::Point location) override;
    void touchesEnded(platform::ui::Point location) override;
    // The dismissing tap ignores touches on a navigation bar, a button or a text field of
    // exactly those classes (not of a subclass).
    bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&, platform::ui::View& touched) override;

  protected:
    explicit CustomKeyBoard(platform::ui::Rect frame);
    // The text a key types: its title, a leading (else a trailing) dotted circle dropped.
    static std::string keyText(const platform::ui::Button& key);
    // Inserts `text` into the bound input as a key would.
    void insert(const std::string& text);
    // Posts the bound input's text-change notification (nothing for other inputs).
    void postChange();
    // A key of the keyboard's look: white, corner radius 3 for character keys.
    std::shared_ptr<platform::ui::Button> makeKey(const platform::ui::Rect& frame, const std::string& name);
    std::shared_ptr<platform::ui::GestureRecognizer> makeDismissTap();

    std::shared_ptr<platform::ui::GestureRecognizer> tap_;
    std::vector<std::shared_ptr<platform::ui::Button>> characterKeys_;
    std::shared_ptr<platform::ui::Button> returnButton_;
    std::shared_ptr<platform::ui::Button> deleteButton_;
    bool shifted_ = false;

  private:
    std::weak_ptr<platform::ui::View> textView_;
};

}  // namespace app
