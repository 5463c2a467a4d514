/*
 * Builds the merchant header in code, then chains two server requests. The balance reply fills
 * both amount labels and starts the user-info request for the session's mobile number. The
 * user-info reply sets the name label and stores the picture on the session. Replies whose
 * respCode is not "0000" are dropped, so the labels keep the placeholders set when the view wakes.
 */
#include "app/shell/UserInfoView.h"

#include <cstdio>

#include "app/data/ReplyValue.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Adds a named label in a system font of the given size to parent and returns it, so the caller
// can keep it as an outlet.
std::shared_ptr<ui::Label> makeLabel(ui::View& parent, ui::Rect frame, const std::string& name, double size,
                                     const ui::Color& colour) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setName(name);
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    parent.addSubview(l);
    return l;
}

}  // namespace

UserInfoView::UserInfoView(ui::Rect frame) : View(frame) {}

// Lays out the header for the frame's width: with a 320 wide frame the right column starts at x
// 170 and each column is 140 wide.
std::shared_ptr<UserInfoView> UserInfoView::loadFromNib(ui::Rect frame) {
    auto v = std::make_shared<UserInfoView>(frame);
    v->setName("userInfoView");
    v->setBackgroundColor(ui::Color::hex("47a8ef"));
    double w = frame.width;
    v->userIcon = std::make_shared<ui::ImageView>(ui::Rect{20, 20, 50, 50});
    v->userIcon->setName("userIcon");
    v->addSubview(v->userIcon);
    v->userName = makeLabel(*v, {82, 32, w - 100, 26}, "userName", 17, ui::Color::white());
    auto caption = [&](double x, const std::string& text) {
        auto l = makeLabel(*v, {x, 86, w / 2 - 20, 18}, "", 12, ui::Color::white().withAlpha(0.8));
        l->setText(text);
    };
    caption(20, "账户余额(元)");
    caption(w / 2 + 10, "可提现金额(元)");
    v->userSum = makeLabel(*v, {20, 106, w / 2 - 20, 28}, "userSum", 20, ui::Color::white());
    v->withdrawSum = makeLabel(*v, {w / 2 + 10, 106, w / 2 - 20, 28}, "withdrawSum", 20, ui::Color::white());
    // Woken last because awakeFromNib uses every outlet made above. The view is already held by
    // the shared_ptr, which its shared_from_this needs.
    v->awakeFromNib();
    return v;
}

// The amount is in fen and divided by 100: 1234 or "1234" gives "12.34", and 5 gives "0.05". A
// null or an object gives "0.00".
std::string UserInfoView::yuanText(const nlohmann::ordered_json& amount) {
    double fen = 0;
    if (amount.is_number()) {
        fen = amount.get<double>();
    } else if (amount.is_string()) {
        fen = platform::text::leadingDecimal(amount.get<std::string>()).value_or(0);
    }
    char out[64];
    std::snprintf(out, sizeof out, "%0.2f", fen / 100);
    return out;
}

void UserInfoView::awakeFromNib() {
    userIcon->setImage(ui::Image::named("icon"));
    userIcon->setCornerRadius(25.0);
    userIcon->setClipsToBounds(true);
    // The placeholders stay until the balance reply arrives; that reply, not this call, starts the
    // second request.
    auto session = UserBaseData::current();
    userName->setText(session->userName().value_or(""));
    userSum->setText("0.00");
    withdrawSum->setText("0.00");
    // Each request lives until its reply arrives.
    Request::initWithDelegate(std::static_pointer_cast<UserInfoView>(shared_from_this()))
        ->getVirtualAccountBalance("00", session->token().value_or(""));
}

void UserInfoView::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    if (replyText(dict, "respCode") != "0000") return;
    // A missing key yields a JSON null, which yuanText shows as 0.00 and which leaves bean null
    // below.
    auto entry = [&](const char* key) { return dict.contains(key) ? dict[key] : nlohmann::ordered_json(); };
    if (requestType == RequestType::kMezraAcctEnquiry) {
        userSum->setText(yuanText(entry("availableAmt")));
        withdrawSum->setText(yuanText(entry("cashAvailableAmt")));
        Request::initWithDelegate(std::static_pointer_cast<UserInfoView>(shared_from_this()))
            ->userInfo(UserBaseData::current()->mobileNo().value_or(""));
    } else if (requestType == RequestType::kUserInfoQuery) {
        nlohmann::ordered_json bean;
        // Without data.resultBean the bean stays null and the name label is set to empty text.
        if (auto data = entry("data"); data.is_object() && data.contains("resultBean")) bean = data["resultBean"];
        UserBaseData record(bean);
        userName->setText(BaseData::textEntry(bean, "realName").value_or(""));
        UserBaseData::current()->setPic(record.pic());
    }
}

}  // namespace app
