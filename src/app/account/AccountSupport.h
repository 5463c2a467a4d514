// What the account screens share: a request whose reply goes to a function (for replies that
// must be handled with what their request sent), safe reads of reply dictionaries, a root view
// that lays its screen out whenever it is laid out, and small view builders.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app/data/ReplyValue.h"
#include "app/gateway/Request.h"
#include "app/gateway/ResponseData.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace app {

// A delegate that hands every reply to a function. The function should hold its screen weakly:
// the exchange keeps the block alive until the reply has been handled.
class ReplyBlock : public ResponseData {
  public:
    using Fn = std::function<void(const Dict& reply, RequestTypeCode requestType)>;
    explicit ReplyBlock(Fn fn) : fn_(std::move(fn)) {}
    void responseWithDict(const Dict& dict, RequestTypeCode requestType) override {
        if (fn_) fn_(dict, requestType);
    }

  private:
    Fn fn_;
};

// A new Request whose replies go to `fn`; the caller sends one operation on it and may drop it.
std::shared_ptr<Request> requestWithBlock(ReplyBlock::Fn fn);

// The object reached from `dict` through the object entries `path`; null when one is missing or
// not an object.
const Dict* replyPath(const Dict& dict, std::initializer_list<std::string_view> path);
// The array entry `key` of the object at `path`; null when missing or not an array.
const Dict* replyList(const Dict& dict, std::initializer_list<std::string_view> path, std::string_view key);

// The application's text for a localisation key.
std::string localized(std::string_view key);

// A screen's root view: `onLayout` places its subviews each time it is laid out, so a screen
// follows the frame its container gives it.
class ScreenView : public platform::ui::View {
  public:
    using platform::ui::View::View;
    std::function<void(platform::ui::View&)> onLayout;
    void layoutSubviews() override {
        if (onLayout) onLayout(*this);
    }
};

// A one-line label.
std::shared_ptr<platform::ui::Label> makeLabel(
    platform::ui::Rect frame, const std::string& text, double fontSize, const platform::ui::Color& color,
    const std::string& name = {}, platform::ui::TextAlignment alignment = platform::ui::TextAlignment::Left);
// A button with a coloured background and a title.
std::shared_ptr<platform::ui::Button> makeButton(platform::ui::Rect frame, const std::string& title,
                                                 const std::string& name, const platform::ui::Color& background,
                                                 const platform::ui::Color& titleColor, double cornerRadius = 5);

// The picture and tip a bank-card list shows in `parent` while no card is bound.
struct NoCardNotice {
    std::shared_ptr<platform::ui::ImageView> picture;
    std::shared_ptr<platform::ui::Label> tip;
};
NoCardNotice addNoCardNotice(platform::ui::View& parent);

// The "+" of a bank-card list's navigation bar: a tap on the button or on its item runs `add`.
std::shared_ptr<platform::ui::BarButtonItem> addCardBarItem(const std::function<void()>& add);

// The application's blue of the confirm buttons.
platform::ui::Color accentColor();
// The grey of the screens' backgrounds ("eeeeee").
platform::ui::Color backgroundGrey();

}  // namespace app
