/*
 * Builds and runs the quick-pay code popup. showVersionView builds the card, picks display or
 * input mode from the text it is given, and shows it over its owner. In input mode the confirm
 * button checks the typed code and sends the bind request with the popup as the reply delegate,
 * and responseWithDict turns that reply into a message for the owner. In display mode both buttons
 * only close the popup.
 */
#include "app/account/CodeView.h"

#include <regex>

#include "app/account/AccountSupport.h"
#include "app/gateway/Request.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace app {

namespace ui = platform::ui;

CodeView::CodeView() = default;

// Creates the controls in display mode (textType 1, field read-only). showVersionView switches to
// input mode afterwards, so build must run before any field is touched. The button actions capture
// a weak pointer, so the buttons do not keep the popup alive.
void CodeView::build() {
    backview = makeCard({300, 200}, "backview");
    codeLbl =
        makeLabel({20, 18, 260, 24}, "快捷支付码", 17, ui::Color::hex("333333"), "codeLbl", ui::TextAlignment::Center);
    backview->addSubview(codeLbl);
    codeTextF = std::make_shared<ui::TextField>(ui::Rect{20, 62, 260, 44});
    codeTextF->setName("codeTextF");
    codeTextF->setBorder(0.5, ui::Color::hex("d5d5d5"));
    codeTextF->setFont(ui::Font::system(15));
    codeTextF->setKeyboardType(ui::KeyboardType::NumberPad);
    codeTextF->setEditable(false);
    backview->addSubview(codeTextF);
    binding = makeButton({20, 126, 120, 40}, "确定", "binding", accentColor(), ui::Color::white());
    auto close =
        makeButton({160, 126, 120, 40}, "关闭", "closeButton", ui::Color::hex("F2F2F2"), ui::Color::hex("8e8e8e"));
    backview->addSubview(binding);
    backview->addSubview(close);
    auto self = std::static_pointer_cast<CodeView>(shared_from_this());
    std::weak_ptr<CodeView> weak = self;
    binding->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->bindingMarovellCode();
    });
    close->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->closeCodeView();
    });
    textType = 1;
    finishCreation(backview);
}

std::shared_ptr<CodeView> CodeView::showVersionView(const std::shared_ptr<ui::ViewController>& owner,
                                                    const std::string& text) {
    auto view = std::make_shared<CodeView>();
    view->build();
    // The cast yields null when the owner does not implement getRespDescProtocol, and tell and the
    // bad-code message then show nothing.
    view->delegate = std::dynamic_pointer_cast<getRespDescProtocol>(owner);
    if (text == localized("NoRecord")) {
        view->textType = 0;
        view->codeTextF->setEditable(true);
        view->codeTextF->setPlaceholder(localized("InputSixteenCode"));
        view->binding->setTitle("绑定");
    } else {
        view->codeTextF->setPlaceholder(text);
    }
    SetupBaseView::show(view, owner);
    return view;
}

bool CodeView::matchStringFormat(const std::string& text, const std::string& regex) {
    return std::regex_match(text, std::regex(regex));
}

void CodeView::tell(const std::string& text) {
    if (delegate) delegate->getRespDesc(text);
}

void CodeView::closeCodeView() {
    platform::log::info("account") << "closeCodeView";
    close();
}

void CodeView::bindingMarovellCode() {
    platform::log::info("account") << "bindingMarovellCode";
    if (textType != 0) {
        close();
        return;
    }
    std::string code = codeTextF->text();
    // Both checks are needed. The regex alone accepts any length, even empty, and the length alone
    // accepts letters. For example, "1234567890123456" passes, while "123456789012345a" fails the
    // regex.
    if (code.size() == kCodeLength && matchStringFormat(code, "^[0-9]*$")) {
        auto self = std::static_pointer_cast<CodeView>(shared_from_this());
        Request::initWithDelegate(self)->quickPayCode(code);
        close();
        return;
    }
    // The owner shows the message once the popup is gone.
    auto owner = delegate;
    close([owner] {
        if (owner) owner->getRespDesc(localized("InputRightCode"));
    });
}

// Any failed reply sends the server's message. A successful reply sends a message only for the
// bind request, so other successful replies show nothing.
void CodeView::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    if (!replySucceeded(dict)) {
        tell(replyMessage(dict));
    } else if (requestType == RequestType::kBindQuickPayPSAM) {
        tell(localized("BindingSuccess"));
    }
}

}  // namespace app
