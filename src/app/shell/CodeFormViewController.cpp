/*
 * Builds and runs the form that registration and recovery share. A subclass first adds the code
 * button with addCodeButton, then calls setUpCodeForm from viewDidLoad, which needs that button,
 * the fields and the eye to exist already. The eye toggles through showpasswordChangeTag_, where 1
 * means hidden and 2 means shown. Each appearance forces a countdown tick, and the countdown stops
 * once the form has left its navigation stack.
 */
#include "app/shell/CodeFormViewController.h"

#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/FormLayout.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"

namespace app {

namespace ui = platform::ui;

void CodeFormViewController::addCodeButton(ui::View& codeBox) {
    double w = codeBox.frame().width;
    // The button sits 122 points in from the box's right edge and 6 down. For a 335-point box it
    // spans x 213 to 327, which leaves 8 points at the right.
    verificationCodeButton = std::make_shared<ui::Button>(ui::Rect{w - 122, 6, 114, 34});
    verificationCodeButton->setName("verificationCodeButton");
    verificationCodeButton->setBackgroundColor(ui::Color::hex("47a8ef"));
    verificationCodeButton->setTitleColor(ui::Color::white());
    // The button is disabled while the countdown runs, so this grey title marks the waiting
    // seconds.
    verificationCodeButton->setTitleColor(ui::Color::hex("dddddd"), ui::ControlStateDisabled);
    verificationCodeButton->setTitleFont(ui::Font::system(14));
    codeBox.addSubview(verificationCodeButton);
}

void CodeFormViewController::setUpCodeForm() {
    auto self = std::static_pointer_cast<CodeFormViewController>(shared_from_this());
    // The request reports back to this form through responseWithDict.
    requst_ = Request::initWithDelegate(self);
    showpasswordChangeTag_ = 1;
    // A box that is missing is skipped. The code and confirm fields are rounded through their
    // superviews, which are their boxes.
    for (auto& box : {accountTextFieldBg, passwordTextFieldBg, verificationCodeTextField->superview(),
                      comfirtPwdTextField->superview()})
        if (box) box->setCornerRadius(5);
    verificationCodeButton->setCornerRadius(5);
    verificationCodeButton->setTitle(platform::store::localizedString("GetVerificationCode"));
    passwordTextField->setSecureTextEntry(true);
    switchImage->setUserInteractionEnabled(true);
    switchImage->addGestureRecognizer(ui::GestureRecognizer::tap(self, &CodeFormViewController::tapOn));
    verificationCodeButton->addTarget(self, &CodeFormViewController::getcode, ui::ControlEvent::TouchUpInside);
    // The back item holds the form weakly, so it never keeps a popped form alive.
    std::weak_ptr<CodeFormViewController> weak = self;
    navigationItem().leftBarButtonItem =
        std::make_shared<ui::BarButtonItem>(ui::BarButtonItem{"返回", nullptr, nullptr, [weak] {
                                                                  if (auto me = weak.lock()) me->goBackPop();
                                                              }});
}

void CodeFormViewController::viewWillAppear(bool) {
    // The bar shows while the screen does (the layout after loading shows it again).
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    // An immediate tick brings the button's title and state up to date at once, without waiting up
    // to a second.
    countdown_.fireNow();
}

void CodeFormViewController::viewWillDisappear(bool) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
}

// A form covered by a pushed screen still has its navigation controller, so its countdown keeps
// running.
void CodeFormViewController::viewDidDisappear(bool) {
    // Popped: nothing is left for the countdown to update.
    if (!navigationController()) countdown_.stop();
}

void CodeFormViewController::goBackPop() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void CodeFormViewController::tapOn(ui::GestureRecognizer&) {
    // Tag 1 means hidden, so a tap shows the password and stores 2; the next tap hides it and
    // stores 1 again.
    const bool show = showpasswordChangeTag_ == 1;
    form::showPassword(*switchImage, *passwordTextField, show);
    showpasswordChangeTag_ = show ? 2 : 1;
}

void CodeFormViewController::toast(const std::string& text) { FeedbackHUD::showHUDAddedTo(view(), text); }

}  // namespace app
