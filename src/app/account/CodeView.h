// The quick-pay code popup over the account hub: shows the code bound to the merchant, or,
// when none is bound, takes a 16-digit code and binds it. Every message for the person goes to
// the owner, which shows it.
#pragma once

#include <memory>
#include <string>

#include "app/controls/SetupBaseView.h"
#include "app/gateway/ResponseData.h"

namespace platform::ui {
class Button;
class Label;
class TextField;
}  // namespace platform::ui

namespace app {

class Request;

// The owner of the popup: shows a message of the popup to the person.
class getRespDescProtocol {
  public:
    virtual ~getRespDescProtocol() = default;
    virtual void getRespDesc(const std::string& text) = 0;
};

class CodeView : public SetupBaseView, public ResponseData {
  public:
    static constexpr std::size_t kCodeLength = 16;

    std::string kind() const override { return "CodeView"; }

    // Creates the popup over `owner`, its delegate, and fills it from `text`: the localised
    // "NoRecord" opens it for input, anything else is the bound code, shown read-only.
    static std::shared_ptr<CodeView> showVersionView(const std::shared_ptr<platform::ui::ViewController>& owner,
                                                     const std::string& text);

    // The confirm button: binds a typed code of 16 decimal digits (input mode) or only closes.
    void bindingMarovellCode();
    void closeCodeView();
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Whole-text match of `regex`.
    static bool matchStringFormat(const std::string& text, const std::string& regex);

    std::shared_ptr<getRespDescProtocol> delegate;  // retained
    char textType = 1;                              // 1 shows a bound code, 0 takes one
    std::shared_ptr<platform::ui::View> backview;
    std::shared_ptr<platform::ui::Label> codeLbl;
    std::shared_ptr<platform::ui::TextField> codeTextF;
    std::shared_ptr<platform::ui::Button> binding;

    CodeView();

  private:
    void build();
    void tell(const std::string& text);
};

}  // namespace app
