/*
 * Implements the account screens' shared helpers: a Request whose replies go to a function, safe
 * path reads into reply dictionaries, and builders for labels, buttons, the no-card notice and the
 * add-card bar item. requestWithBlock creates the reply block and its Request together, so the
 * block lives as long as the Request does. replyList builds on replyPath, which stops at the first
 * missing or non-object step and returns null.
 */
#include "app/account/AccountSupport.h"

#include "platform/store/Bundle.h"

namespace app {

namespace ui = platform::ui;

namespace {

// A Request that owns its block: nobody else holds it, and the exchange keeps the Request.
class BlockRequest : public Request {
  public:
    // The block is given to the Request base as its delegate and is also kept in block_, so it
    // stays alive at least as long as this Request.
    explicit BlockRequest(std::shared_ptr<ReplyBlock> block) : Request(block), block_(std::move(block)) {}

  private:
    std::shared_ptr<ReplyBlock> block_;
};

}  // namespace

std::shared_ptr<Request> requestWithBlock(ReplyBlock::Fn fn) {
    // The returned pointer is the only outside reference to the Request, and through it to the
    // block.
    return std::make_shared<BlockRequest>(std::make_shared<ReplyBlock>(std::move(fn)));
}

const Dict* replyPath(const Dict& dict, std::initializer_list<std::string_view> path) {
    // A non-object root gives null even for an empty path. An object root with an empty path gives
    // the root itself. For {"data":{"resultBean":{…}}} and the path {"data","resultBean"}, the
    // result is the inner object.
    const Dict* at = dict.is_object() ? &dict : nullptr;
    for (auto key : path) {
        // The check comes before the lookup, so a missing middle key ends the walk instead of
        // looking up keys in a null object.
        if (!at) return nullptr;
        at = replyObject(*at, key);
    }
    return at;
}

const Dict* replyList(const Dict& dict, std::initializer_list<std::string_view> path, std::string_view key) {
    const Dict* at = replyPath(dict, path);
    return at ? replyArray(*at, key) : nullptr;
}

std::string localized(std::string_view key) { return platform::store::localizedString(key); }

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, const std::string& text, double fontSize, const ui::Color& color,
                                     const std::string& name, ui::TextAlignment alignment) {
    auto l = std::make_shared<ui::Label>(frame, text);
    l->setFont(ui::Font::system(fontSize));
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    // An empty name leaves the label's default name in place.
    if (!name.empty()) l->setName(name);
    return l;
}

std::shared_ptr<ui::Button> makeButton(ui::Rect frame, const std::string& title, const std::string& name,
                                       const ui::Color& background, const ui::Color& titleColor, double cornerRadius) {
    auto b = std::make_shared<ui::Button>(frame, title);
    b->setName(name);
    b->setBackgroundColor(background);
    b->setTitleColor(titleColor);
    b->setCornerRadius(cornerRadius);
    return b;
}

ui::Color accentColor() { return ui::Color::hex("14b9d5"); }
ui::Color backgroundGrey() { return ui::Color::hex("eeeeee"); }

NoCardNotice addNoCardNotice(ui::View& parent) {
    double w = parent.frame().width;
    NoCardNotice notice;
    notice.picture =
        std::make_shared<ui::ImageView>(ui::Rect{w / 2 - 45, 200, 85, 55}, ui::Image::named("bankcard_card"));
    notice.picture->setName("noBankCark");
    notice.tip = makeLabel({0, 255, w, 55}, "你还没有绑定过银行卡哦", 13, ui::Color::gray(0.66), "noBankCarktip",
                           ui::TextAlignment::Center);
    parent.addSubview(notice.picture);
    parent.addSubview(notice.tip);
    return notice;
}

std::shared_ptr<ui::BarButtonItem> addCardBarItem(const std::function<void()>& add) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 25, 25});
    button->setName("addBankCardButton");
    button->setImage(ui::Image::named("bankcard_add"));
    // The button and the item's action each hold their own copy of `add`, so a tap through either
    // one runs it.
    button->addAction(ui::ControlEvent::TouchUpInside, [add](ui::Control&) { add(); });
    auto item = std::make_shared<ui::BarButtonItem>();
    item->customView = button;
    item->action = add;
    return item;
}

}  // namespace app
