/*
 * Shows the merchant's bound quick-pay cards in a table and lets a card be chosen to pay the
 * order, unbound, or added. viewDidLoad builds the table and the empty-state views, then asks for
 * the card list through `request_`; the reply reaches responseWithDict, which builds `bankData_`
 * and reloads the table. Choosing a row copies its card into `bankItem_` and starts the pay segue,
 * and prepareForSegue hands the order and that card to the next screen. Deleting a row sends its
 * own unbind request, and an UnbindReply routes that answer to unbound, which removes the named
 * card. Every reply first passes through common.
 */
#include "app/checkout/MyBankListViewController.h"

#include <algorithm>

#include "app/checkout/BankCardBindViewController.h"
#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/QuickPayOrderViewController.h"
#include "app/gateway/Request.h"
#include "app/util/Common.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

// Hands the reply to one unbinding back to the screen with the card it named. The request in
// flight keeps it alive; it holds the screen weakly.
class MyBankListViewController::UnbindReply final : public ResponseData {
  public:
    UnbindReply(std::weak_ptr<MyBankListViewController> screen, std::string bindID)
        : screen_(std::move(screen)), bindID_(std::move(bindID)) {}
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode) override {
        // If the screen has gone by the time the answer comes, the answer is dropped.
        if (auto s = screen_.lock()) s->unbound(dict, bindID_);
    }

  private:
    std::weak_ptr<MyBankListViewController> screen_;
    std::string bindID_;
};

namespace {

// Whether the reply's "data"/"resultBean" holds entries.
bool listsCards(const nlohmann::ordered_json& dict) {
    // The reply counts as listing cards only when "data" is an object whose "resultBean" is a
    // non-empty array or object; for example {"data":{"resultBean":[]}} gives false.
    if (!dict.is_object()) return false;
    auto data = dict.find("data");
    if (data == dict.end() || !data->is_object()) return false;
    auto list = data->find("resultBean");
    return list != data->end() && (list->is_array() || list->is_object()) && !list->empty();
}

}  // namespace

// Made on the first call and kept in the member, so every later call returns the same view.
const std::shared_ptr<ui::ImageView>& MyBankListViewController::noBankCark() {
    if (!noBankCark_) {
        noBankCark_ = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("bankcard_card"));
        noBankCark_->setName("noBankCark");
    }
    return noBankCark_;
}

const std::shared_ptr<ui::Label>& MyBankListViewController::noBankCarktip() {
    if (!noBankCarktip_) {
        // The tip carries its text from the start; common only ever hides it and never shows it
        // again.
        noBankCarktip_ = std::make_shared<ui::Label>(ui::Rect{}, kEmptyText);
        noBankCarktip_->setName("noBankCarktip");
        noBankCarktip_->setFont(ui::Font::system(13));
        noBankCarktip_->setTextColor(ui::Color::gray(0.66));
        noBankCarktip_->setTextAlignment(ui::TextAlignment::Center);
    }
    return noBankCarktip_;
}

void MyBankListViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    bankTableView = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width, screen.height});
    bankTableView->setName("bankTableView");
    v->addSubview(bankTableView);
    setView(v);
}

void MyBankListViewController::viewDidLoad() {
    // The table's data source and delegate are held weakly, so they are built from this shared
    // pointer; the screen must already be owned by a shared_ptr.
    auto self = std::static_pointer_cast<MyBankListViewController>(shared_from_this());
    setTitle("我的银行卡");
    registerSegue(kPaySegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("QuickPay", "QuickPayOrderViewController"); });
    registerSegue(kAddCardSegue, ui::SegueKind::Push,
                  [] { return ui::Storyboard::instantiate("QuickPay", "BankCardBindViewController"); });
    bankTableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    bankTableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    // Each subview is tagged so cellForRow can find it again. Widths follow the screen: on a
    // screen 375 wide, both labels start at x 82 and are 269 wide.
    bankTableView->registerCell(kCellIdentifier, [] {
        auto cell = std::make_shared<ui::TableViewCell>(ui::CellStyle::Default, kCellIdentifier);
        const double w = ui::Application::shared().screenBounds().width;
        auto& content = *cell->contentView();
        auto card = std::make_shared<ui::View>();
        card->setTag(kBackgroundTag);
        content.addSubview(card);
        auto icon = std::make_shared<ui::ImageView>(ui::Rect{24, 16, 44, 44});
        icon->setTag(kIconTag);
        content.addSubview(icon);
        auto bank = std::make_shared<ui::Label>(ui::Rect{82, 14, w - 106, 24});
        bank->setTag(kBankNameTag);
        bank->setFont(ui::Font::boldSystem(16));
        bank->setTextColor(ui::Color::hex("333333"));
        content.addSubview(bank);
        auto number = std::make_shared<ui::Label>(ui::Rect{82, 40, w - 106, 22});
        number->setTag(kCardNoTag);
        number->setFont(ui::Font::system(15));
        number->setTextColor(ui::Color::hex("666666"));
        number->setAdjustsFontSizeToFitWidth(true);
        content.addSubview(number);
        return cell;
    });
    bankTableView->setBackgroundColor(ui::Color::clear());
    bankTableView->setSeparatorStyle(ui::SeparatorStyle::None);
    view()->setBackgroundColor(ui::Color::white());

    const double w = view()->frame().width;
    // Roughly centred: for w = 375 the card image sits at x 142.5 and is 85 wide, with the tip
    // below it at y 255.
    noBankCark()->setFrame({w / 2 - 45, 200, 85, 55});
    view()->addSubview(noBankCark());
    noBankCarktip()->setFrame({0, 255, w, 55});
    view()->addSubview(noBankCarktip());

    auto add = std::make_shared<ui::Button>(ui::Rect{0, 0, 25, 25});
    add->setName("addBankCardButton");
    add->setImage(ui::Image::named("bankcard_add"));
    // The button holds the screen only weakly, so a press after the screen is gone does nothing.
    std::weak_ptr<MyBankListViewController> weak = self;
    add->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto me = weak.lock()) me->addBankCard();
    });
    navigationItem().rightBarButtonItem = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem{"", nullptr, add, {}});

    // The list request is kept in a member, and its answer comes back through responseWithDict as
    // kGetQuickBankCard.
    request_ = Request::initWithDelegate(self);
    request_->getQuickPayMyCardList();
}

bool MyBankListViewController::shouldPerformSegueWithIdentifier(const std::string& identifier, ui::View*) {
    return identifier != kPaySegue;
}

// `bankItem_` is the copy made in didSelectRow just before the segue is performed.
void MyBankListViewController::prepareForSegue(ui::Segue& segue, ui::View*) {
    if (segue.identifier == kPaySegue) {
        if (auto order = std::dynamic_pointer_cast<QuickPayOrderViewController>(segue.destination)) {
            order->setOrderData(orderData_);
            order->setBankCardItem(bankItem_);
        }
    } else if (segue.identifier == kAddCardSegue) {
        if (auto form = std::dynamic_pointer_cast<BankCardBindViewController>(segue.destination))
            form->setOrderData(orderData_);
    }
}

// Pushes the add-card form directly instead of using its segue; without a navigation controller,
// nothing happens.
void MyBankListViewController::addBankCard() {
    auto form = std::dynamic_pointer_cast<BankCardBindViewController>(
        ui::Storyboard::instantiate("QuickPay", "BankCardBindViewController"));
    if (!form) return;
    form->setHidesBottomBarWhenPushed(true);
    form->setOrderData(orderData_);
    if (auto nav = navigationController()) nav->pushViewController(form, true);
}

std::size_t MyBankListViewController::numberOfRows(ui::TableView&, std::size_t) {
    // Before the first list reply arrives, the table has no rows.
    return bankData_ ? bankData_->bankCardArr().size() : 0;
}

std::shared_ptr<ui::TableViewCell> MyBankListViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    // A cell made here has none of the factory's tagged subviews, so the lookups below have
    // nothing to fill.
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::CellStyle::Default, kCellIdentifier);
    // Guards against a row index beyond the current list, for example while rows are being
    // removed.
    if (!bankData_ || ip.row >= bankData_->bankCardArr().size()) return cell;
    const QuickBankItem& item = bankData_->bankCardArr()[ip.row];
    auto& content = *cell->contentView();
    if (auto icon = std::dynamic_pointer_cast<ui::ImageView>(content.viewWithTag(kIconTag))) {
        icon->setClipsToBounds(true);
        icon->setCornerRadius(10.0);
        // When the URL is absent or empty, the bundled icon is shown; otherwise the image is
        // fetched remotely into the view.
        std::string url = item.iconUrl().value_or("");
        if (url.empty())
            icon->setImage(ui::Image::named("icon"));
        else
            ui::RemoteImage::shared().setImageWithURL(icon, url);
    }
    if (auto bank = std::dynamic_pointer_cast<ui::Label>(content.viewWithTag(kBankNameTag)))
        bank->setText(item.bankName().value_or(""));
    if (auto number = std::dynamic_pointer_cast<ui::Label>(content.viewWithTag(kCardNoTag)))
        number->setText(Common::bankCardNumSecret(item.cardNo().value_or("")));
    if (auto card = content.viewWithTag(kBackgroundTag)) {
        // The row's face, behind its texts: the cell's whole area once laid out.
        card->setFrame({0, 0, table.frame().width, kRowHeight});
        card->setBackgroundColor(ui::Color::hex("f7f9fc"));
        card->setBorder(0.5, ui::Color::hex("e3e8ee"));
    }
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

void MyBankListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    if (!bankData_ || ip.row >= bankData_->bankCardArr().size()) return;
    auto& item = bankData_->bankCardArr()[ip.row];
    // The card is marked bound in the list itself before it is copied, so the copy handed on
    // carries the flag, and later list changes do not touch it.
    item.setIsBind(true);
    bankItem_ = std::make_shared<QuickBankItem>(item);
    performSegueWithIdentifier(kPaySegue, table.cellForRow(ip).get());
}

void MyBankListViewController::commitEditingStyle(ui::TableView&, ui::EditingStyle style, const ui::IndexPath& ip) {
    if (style != ui::EditingStyle::Delete || !bankData_ || ip.row >= bankData_->bankCardArr().size()) return;
    // `bankItem_` is overwritten by a deletion as well. The reply gets its own copy of the bindID,
    // so it does not depend on `bankItem_` staying the same.
    bankItem_ = std::make_shared<QuickBankItem>(bankData_->bankCardArr()[ip.row]);
    std::string bindID = bankItem_->bindID().value_or("");
    auto reply =
        std::make_shared<UnbindReply>(std::static_pointer_cast<MyBankListViewController>(shared_from_this()), bindID);
    Request::initWithDelegate(reply)->quickPayBankCardUnbind(bindID);
}

bool MyBankListViewController::common(const nlohmann::ordered_json& dict) {
    // This runs before the respCode check, so a refused reply that still lists cards also hides
    // the empty state.
    if (listsCards(dict)) {
        noBankCark()->setHidden(true);
        noBankCarktip()->setHidden(true);
    }
    // Any respCode other than "0000" is shown to the user, and the caller stops there.
    if (replyText(dict, "respCode") != "0000") {
        checkout::showMessage(replyMessage(dict), shared_from_this());
        return false;
    }
    return true;
}

void MyBankListViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) {
    // common runs for every reply type, so a refusal of any request is shown. Only a card-list
    // reply replaces the data, which is rebuilt whole from the reply.
    if (!common(dict) || requestType != RequestType::kGetQuickBankCard) return;
    bankData_ = std::make_shared<QuickBankData>(dict);
    bankTableView->reloadData();
}

void MyBankListViewController::unbound(const nlohmann::ordered_json& dict, const std::string& bindID) {
    if (!common(dict) || !bankData_) return;
    // The card this reply answers for, wherever it stands now: other unbindings may have
    // removed rows above it since it was asked for.
    auto& cards = bankData_->bankCardArr();
    auto it = std::find_if(cards.begin(), cards.end(),
                           [&](const QuickBankItem& c) { return c.bindID().value_or("") == bindID; });
    // When no card with this bindID is left, for example after a newer list replaced the data,
    // there is nothing to remove.
    if (it == cards.end()) return;
    // The row is taken before the erase, while the iterator still points into the list; the table
    // then deletes that row and reloads from the shortened list.
    std::size_t row = std::size_t(it - cards.begin());
    cards.erase(it);
    bankTableView->deleteRows({{0, row}}, true);
    bankTableView->reloadData();
}

}  // namespace app
