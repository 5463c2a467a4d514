/*
 * Drives a collection in three steps: the user picks a receiving card, types an amount and picks a
 * wallet, and confirm places an order that opens the scan screen or the payment-code screen,
 * depending on type. A tap on the card area pushes the card chooser; its row comes back to
 * cardChosen, which fetches the card list that showCards reads at that row. moneyTextField limits
 * what the amount field accepts, paywayAction turns on confirm, and comfirtAction sends the order.
 * responseWithDict routes each reply, and orderReplied pushes the next screen. ordering_ stops a
 * second confirm while an order waits.
 */
#include "app/services/JingDongFViewController.h"

#include <cstdio>

#include "app/account/AccountSupport.h"
#include "app/account/BankCardListViewController.h"
#include "app/checkout/QRScanPayViewController.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/services/JingDongCodeViewController.h"
#include "app/services/ServiceOrderSupport.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The disabled confirm's background and title colours; kAccent replaces them once a wallet is
// tapped.
constexpr const char* kGrey = "ebebeb";
constexpr const char* kGreyTitle = "dcdcdc";
constexpr const char* kAccent = "14b9d5";

// A wallet row: the button that picks it and its selection mark.
struct Wallet {
    int tag;
    const char* title;
};
// The rows are built in this order, so index i ties the tag and title here to the i-th outlet in
// viewDidLoad's pointer arrays.
constexpr Wallet kWallets[] = {{JingDongFViewController::kJingDongTag, "京东钱包"},
                               {JingDongFViewController::kWeixinTag, "微信支付"},
                               {JingDongFViewController::kZfbTag, "支付宝"},
                               {JingDongFViewController::kBaiduTag, "百度钱包"}};

}  // namespace

ui::ScanViewStyle JingDongFViewController::scanStyle(ui::Rect screen) {
    // Screens 480 points tall or less get the smaller inset and offset: a 320 × 480 screen gives a
    // 280-point scan square, and a 375 × 667 screen gives 315.
    bool small = screen.height <= 480;
    double inset = small ? 20 : 30;
    ui::ScanViewStyle style;
    style.centerUpOffset = small ? 40 : 60;
    style.scanSide = screen.width - 2 * inset;
    style.outsideColor = ui::Color::gray(0, 0.6);
    style.cornerLength = 16;
    style.cornerLineWidth = 2;
    style.outlined = false;
    style.gridAnimation = true;
    return style;
}

void JingDongFViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<JingDongFViewController>(shared_from_this());
    std::weak_ptr<JingDongFViewController> weak = self;
    requst = Request::initWithDelegate(self);
    setTitle("扫一扫");
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;

    // The card area: the bank's logo, name and the card's description, under a cover until a
    // card is shown; a tap anywhere on it opens the card chooser.
    auto cardArea = std::make_shared<ui::View>(ui::Rect{0, 10, w, 70});
    cardArea->setName("cardArea");
    cardArea->setBackgroundColor(ui::Color::white());
    bankImage = std::make_shared<ui::ImageView>(ui::Rect{15, 15, 40, 40});
    bankImage->setName("bankImage");
    nameLab = makeLabel({70, 12, w - 100, 22}, "", 16, ui::Color::hex("333333"), "nameLab");
    kindLab = makeLabel({70, 38, w - 100, 20}, "", 13, ui::Color::hex("999999"), "kindLab");
    // The cover hides the labels until showCards has a card to show; it takes no touches, so taps
    // reach bankBtn.
    maskView = std::make_shared<ui::View>(ui::Rect{0, 0, w, 70});
    maskView->setName("maskView");
    maskView->setBackgroundColor(ui::Color::white());
    maskView->setUserInteractionEnabled(false);
    maskView->addSubview(makeLabel({15, 24, w - 45, 22}, "请选择收款银行卡", 15, ui::Color::hex("999999")));
    // Added last, so it lies over the logo, labels and cover and takes every tap on the area.
    bankBtn = std::make_shared<ui::Button>(ui::Rect{0, 0, w, 70});
    bankBtn->setName("bankBtn");
    bankBtn->setBackgroundColor(ui::Color::clear());
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{bankImage, nameLab, kindLab, maskView, bankBtn})
        cardArea->addSubview(v);
    view()->addSubview(cardArea);
    bankBtn->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& c) {
        if (auto me = weak.lock()) me->bankBtnClik(c);
    });

    // The amount.
    auto amountRow = std::make_shared<ui::View>(ui::Rect{0, 90, w, 50});
    amountRow->setBackgroundColor(ui::Color::white());
    amountRow->addSubview(makeLabel({15, 15, 80, 20}, "收款金额", 15, ui::Color::hex("333333")));
    money = std::make_shared<ui::TextField>(ui::Rect{100, 0, w - 140, 50});
    money->setName("money");
    money->setFont(ui::Font::system(15));
    money->setKeyboardType(ui::KeyboardType::DecimalPad);
    money->setPlaceholder("10~1000元");
    money->setDelegate(self);
    // Besides this clearing, textFieldDidBeginEditing sets the field to "0".
    money->setClearsOnBeginEditing(true);
    amountRow->addSubview(money);
    amountRow->addSubview(makeLabel({w - 35, 15, 20, 20}, "元", 15, ui::Color::hex("333333")));
    view()->addSubview(amountRow);

    // The wallets: four rows, each a button with its mark; only the first takes taps.
    double y = 150;
    view()->addSubview(makeLabel({15, y, w - 30, 20}, "选择付款钱包", 13, ui::Color::hex("999999")));
    y += 26;
    // Pointers to the outlets let one loop create and store all four rows.
    std::shared_ptr<ui::Button>* buttons[] = {&JingDongbtn, &weixinbtn, &zfbbtn, &baidubtn};
    std::shared_ptr<ui::Button>* marks[] = {&JingDongSelect, &weixinSelect, &zfbSelect, &baiduSelect};
    const char* names[] = {"JingDongbtn", "weixinbtn", "zfbbtn", "baidubtn"};
    const char* markNames[] = {"JingDongSelect", "weixinSelect", "zfbSelect", "baiduSelect"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto row = std::make_shared<ui::View>(ui::Rect{0, y, w, 44});
        row->setBackgroundColor(ui::Color::white());
        auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, w, 44});
        button->setName(names[i]);
        button->setTag(kWallets[i].tag);
        button->setBackgroundColor(ui::Color::clear());
        row->addSubview(
            makeLabel({15, 12, w - 70, 20}, kWallets[i].title, 15, ui::Color::hex(i == 0 ? "333333" : "bbbbbb")));
        auto mark = std::make_shared<ui::Button>(ui::Rect{w - 40, 10, 24, 24});
        mark->setName(markNames[i]);
        mark->setImage(ui::Image::named("yuandian"));
        mark->setImage(ui::Image::named("xuanzeyuandian"), ui::ControlStateSelected);
        // The mark lies over the row button; with touches off, a tap on it reaches the button.
        mark->setUserInteractionEnabled(false);
        row->addSubview(button);
        row->addSubview(mark);
        view()->addSubview(row);
        button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& c) {
            if (auto me = weak.lock()) me->paywayAction(c);
        });
        *buttons[i] = button;
        *marks[i] = mark;
        y += 45;
    }
    weixinbtn->setEnabled(false);
    zfbbtn->setEnabled(false);
    baidubtn->setEnabled(false);

    // type must be set before the view loads; it picks this title here, and the order and next
    // screen at confirm.
    comfirt = makeButton({15, y + 20, w - 30, 44}, type == kCodeType ? "生成付款码" : "扫码收款", "comfirt",
                         Common::hexStringToColor(kGrey), Common::hexStringToColor(kGreyTitle));
    comfirt->setEnabled(false);
    view()->addSubview(comfirt);
    comfirt->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& c) {
        if (auto me = weak.lock()) me->comfirtAction(c);
    });

    nameLab->setText("");
    kindLab->setText("");
    maskView->setHidden(false);
}

void JingDongFViewController::viewWillAppear(bool) {
    auto session = UserBaseData::current();
    std::string mobile = session ? session->mobileNo().value_or("") : "";
    // Sent only when there is a signed-in number; a successful reply sets info in
    // responseWithDict.
    if (!mobile.empty()) requst->userInfo(mobile);
}

void JingDongFViewController::bankBtnClik(ui::Control&) {
    auto chooser = std::dynamic_pointer_cast<chooseBankCardListController>(
        ui::Storyboard::instantiate("Main", "chooseBankCardListController"));
    auto nav = navigationController();
    // A chooser of another class, or a missing navigation controller, leaves the screen as it is.
    if (!chooser || !nav) return;
    chooser->destinationType = 2;
    std::weak_ptr<JingDongFViewController> weak = std::static_pointer_cast<JingDongFViewController>(shared_from_this());
    // The chooser hands back the chosen row as text; the weak capture keeps the block from holding
    // this screen alive.
    chooser->chooseBankCardNumBlock([weak](const std::string& row) {
        if (auto me = weak.lock()) me->cardChosen(row);
    });
    chooser->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(chooser, true);
}

void JingDongFViewController::cardChosen(const std::string& row) {
    // The row is the whole number the text begins with, or 0 when there is none; showCards checks
    // it against the list it receives.
    index = static_cast<int>(platform::text::leadingInteger(row).value_or(0));
    requst->bankListAndbindType("01");
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, services::text("MBPLoading"));
    hud->hide(true, kLoadingHud);
}

void JingDongFViewController::paywayAction(ui::Control& sender) {
    // Any wallet tap turns on confirm; only the first row can be tapped, since the others are
    // disabled.
    comfirt->setEnabled(true);
    comfirt->setBackgroundColor(Common::hexStringToColor(kAccent));
    comfirt->setTitleColor(ui::Color::white());
    // The tag is compared as decimal text, so a mark is selected only when the tapped tag prints
    // as that mark's fixed string.
    std::string tag = std::to_string(sender.tag());
    JingDongSelect->setSelected(tag == "11");
    weixinSelect->setSelected(tag == "22");
    zfbSelect->setSelected(tag == "33");
    baiduSelect->setSelected(tag == "44");
}

// The amount restarts from "0", which moneyTextField replaces with the first digit typed.
void JingDongFViewController::textFieldDidBeginEditing(ui::TextField& field) { field.setText("0"); }

bool JingDongFViewController::moneyTextField(ui::TextField& field, ui::TextRange range, const std::string& replacement,
                                             double max) {
    // Spaces in the replacement are dropped before any rule is applied.
    std::string typed;
    for (char c : replacement)
        if (c != ' ') typed += c;
    if (typed.empty()) return true;  // a deletion
    // Any character other than digits, '.' and '\b' refuses the whole replacement.
    for (char c : typed)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '\b')) return false;
    // Only the first character decides which rule below applies.
    const char ch = typed.front();
    const bool digit = ch >= '0' && ch <= '9';
    std::string before = field.text();
    const auto point = before.find('.');
    std::size_t at = std::min(range.location, before.size());

    if (!before.empty() && before.front() == '0') {
        if (ch == '0') {
            if (point == std::string::npos) return false;  // no "00"
            // After a leading "0" with a point, a '0' goes in only before index 3: in "0.5" it may
            // go at 2 to make "0.05", but not at the end.
            return at < 3;
        }
        if (digit && before.size() == 1) {
            // The digit takes the lone "0"'s place.
            before.clear();
            // The field is set directly and the edit refused, so typing "5" over "0" gives "5",
            // not "05".
            field.setText(typed);
            return false;
        }
    }
    if (ch == '.') {
        if (before.empty()) {
            // A point typed into an empty field becomes "0."; a point typed later goes in only if
            // there is none yet.
            field.setText("0.");
            return false;
        }
        return point == std::string::npos;
    }
    if (digit && point == std::string::npos) {
        std::string after = before;
        // The edit is tested on a copy. With max 1000, "100" plus "0" gives 1000 and is kept,
        // while "1000" plus "1" gives 10001, so the field is set to "1000" and the range message
        // is shown.
        after.replace(at, std::min(range.length, after.size() - at), typed);
        if (platform::text::leadingDecimal(after).value_or(0) > max) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", max);
            field.setText(text);
            Common::showMsgBox("", kAmountRange, shared_from_this());
            return false;
        }
        return true;
    }
    // Past the point, a digit goes in only fewer than three places after it, keeping two decimals:
    // in "12.3" the point is at 2, so a digit at 4 is kept and one at 5 is refused.
    if (digit) return at - point < 3;
    return true;
}

void JingDongFViewController::comfirtAction(ui::Control&) {
    // While an order waits, confirm does nothing; responseWithDict clears the flag when the order
    // reply comes.
    if (ordering_) return;
    double amount = platform::text::leadingDecimal(money->text()).value_or(0);
    // A field that does not start with a number reads as 0; it is refused with the range message
    // and emptied.
    if (amount == 0 || amount > kMaxAmount || amount < kMinAmount) {
        FeedbackHUD::showHUDAddedTo(view(), kAmountRange);
        money->setText("");
        return;
    }
    const char* payTool = nullptr;
    // Each type sends its own fixed merchant, product and pay tool; any other type sends nothing.
    if (type == kScanType) {
        merchantId = "0008000001";
        productId = "0000000000";
        payTool = "11";
    } else if (type == kCodeType) {
        merchantId = "0008000002";
        productId = "0000000000";
        payTool = "12";
    } else {
        return;
    }
    char fixed[64];
    // The amount is sent in fen: 12.5 prints as "12.50", and removing the point gives "1250".
    std::snprintf(fixed, sizeof fixed, "%.2f", amount);
    std::string fen = fixed;
    std::erase(fen, '.');
    std::string mobile = UserBaseData::current()->mobileNo().value_or("");
    ordering_ = true;
    // The typed text is kept for the code screen, whatever the field holds when the reply arrives.
    orderedMoney_ = money->text();
    requst->applyOrderMobileNo({.mobileNo = mobile,
                                .merchantId = merchantId,
                                .productId = productId,
                                .orderAmt = fen,
                                .orderDesc = mobile,
                                .orderRemark = "",
                                .commodityIDs = "",
                                .payTool = payTool});
}

void JingDongFViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    switch (requestType) {
        case RequestType::kUserInfoQuery:
            // info is replaced only by a successful reply holding data.resultBean; otherwise the
            // old info stays.
            if (replySucceeded(dict))
                if (const Dict* bean = replyPath(dict, {"data", "resultBean"}))
                    info = std::make_shared<UserInfo>(*bean);
            return;
        case RequestType::kGetBankCardList2:
            // Every card list reply is shown, refused ones included.
            showCards(dict);
            return;
        case RequestType::kRequestOrder:
            // Cleared before the reply is read, so a refused order still allows another confirm.
            ordering_ = false;
            orderReplied(dict);
            return;
        default:
            return;
    }
}

void JingDongFViewController::showCards(const nlohmann::ordered_json& dict) {
    // A refused list shows as an empty one.
    bankCardData = std::make_shared<BankCardData>(dict);
    const auto& cards = bankCardData->bankCardArr();
    // The cover is lifted for any list; a row out of range puts it back below.
    maskView->setHidden(true);
    if (cards.empty()) {
        nameLab->setText(kNoCards);
        kindLab->setText("");
        bankImage->setImage(ui::Image::named("22"));
        return;
    }
    // The row chosen in a list that has changed since may be gone.
    if (index < 0 || static_cast<std::size_t>(index) >= cards.size()) {
        nameLab->setText("");
        kindLab->setText("");
        bankImage->setImage(nullptr);
        maskView->setHidden(false);
        return;
    }
    const BankCardItem& card = cards[static_cast<std::size_t>(index)];
    nameLab->setText(card.bankName().value_or(""));
    kindLab->setText("尾号" + Common::cardNumberTail(card.accountNo().value_or("")) + "储蓄卡");
    // The old logo is cleared first, so a card without a logo URL shows none; with a URL, the new
    // logo loads into the view.
    bankImage->setImage(nullptr);
    if (card.iconUrl() && !card.iconUrl()->empty())
        ui::RemoteImage::shared().setImageWithURL(bankImage, *card.iconUrl());
}

void JingDongFViewController::orderReplied(const nlohmann::ordered_json& dict) {
    // A refused order (or one without its id and amount) opens nothing: the screens after this
    // one need the order to pay it.
    auto order = replySucceeded(dict) ? services::orderFromReply(dict) : nullptr;
    if (!order) {
        FeedbackHUD::showHUDAddedTo(view(), services::refusalText(dict));
        return;
    }
    orderData = order;
    auto nav = navigationController();
    if (!nav) return;
    // kScanType pushes the scanner, styled to the screen size; kCodeType pushes the code screen;
    // any other type pushes nothing, though orderData is still kept.
    if (type == kScanType) {
        auto scan = std::make_shared<QRScanPayViewController>();
        scan->setStyle(scanStyle(ui::Application::shared().screenBounds()));
        scan->setOrderData(orderData);
        scan->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(scan, true);
    } else if (type == kCodeType) {
        auto code = std::make_shared<JingDongCodeViewController>();
        // The amount ordered, whatever the field was changed to while the order was made.
        code->money = orderedMoney_;
        code->orderData = orderData;
        code->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(code, true);
    }
}

}  // namespace app
