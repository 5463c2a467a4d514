/*
 * Shows the user's bound cards in a table and routes a chosen card onward. loadView installs a
 * ScreenView whose layout places the optional notice strip, the table below it and the no-card
 * notice. viewDidLoad builds those views and asks for the user's info, and every appearance asks
 * for the card list again. All requests go through send, which attaches a reply block holding the
 * card id, so handle can tell which card an unbind reply answers. Subclasses decide what a chosen
 * row does: WithdrawalViewController pushes the transfer or cash-out screen, while
 * chooseBankCardListController reports the row and pops.
 */
#include "app/account/BankCardListViewController.h"

#include <algorithm>

#include "app/account/AccountSupport.h"
#include "app/account/AddBankcardViewController.h"
#include "app/account/CardScreens.h"
#include "app/account/TakeCashViewController.h"
#include "app/controls/SmallControls.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

// Subviews are created once here, and their frames are set in layoutSubviews. cellBG ignores
// touches so taps reach the cell itself.
BankcardTableViewCell::BankcardTableViewCell() : ui::TableViewCell(ui::CellStyle::Default, "BankcardTableViewCell") {
    cellBG = std::make_shared<ui::View>();
    cellBG->setName("cellBG");
    cellBG->setUserInteractionEnabled(false);
    bankLogoImageView = std::make_shared<ui::ImageView>();
    bankLogoImageView->setName("bankLogoImageView");
    // A radius of 20 on the 40-by-40 frame set in layoutSubviews makes the logo round.
    bankLogoImageView->setCornerRadius(20);
    bankLogoImageView->setClipsToBounds(true);
    bankNameLabel = makeLabel({}, "", 16, ui::Color::hex("333333"), "bankNameLabel");
    cardTypeLabel = makeLabel({}, "", 13, ui::Color::hex("999999"), "cardTypeLabel");
    cardNumberLabel = makeLabel({}, "", 14, ui::Color::hex("666666"), "cardNumberLabel");
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             cellBG, bankLogoImageView, bankNameLabel, cardTypeLabel, cardNumberLabel})
        contentView()->addSubview(v);
}

void BankcardTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    cellBG->setFrame(bounds());
    bankLogoImageView->setFrame({15, 20, 40, 40});
    bankNameLabel->setFrame({70, 12, w - 70 - 120, 22});
    // The card type's right edge sits 40 points in from the cell's edge, at w − 40, for example
    // 335 when w is 375.
    cardTypeLabel->setFrame({w - 140, 13, 100, 20});
    cardNumberLabel->setFrame({70, 44, w - 70 - 40, 22});
}

void BankCardListViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    std::weak_ptr<BankCardListViewController> weak =
        std::static_pointer_cast<BankCardListViewController>(shared_from_this());
    // Returns early until viewDidLoad has built the table. The closure holds the controller
    // weakly, so the view does not keep it alive.
    v->onLayout = [weak](ui::View& view) {
        auto me = weak.lock();
        if (!me || !me->withdrawalTableView) return;
        ui::Rect b = view.bounds();
        // The strip takes its own height only while shown. When it is hidden, the table starts at
        // 0.
        double top = me->Notes->isHidden() ? 0 : me->Notes->frame().height;
        me->Notes->setFrame({0, 0, b.width, me->Notes->frame().height});
        ui::Rect table{0, top, b.width, std::max(0.0, b.height - top)};
        // Reloads only when the frame actually changes, so repeated layouts at the same size do
        // not reload the rows.
        if (me->withdrawalTableView->frame() != table) {
            me->withdrawalTableView->setFrame(table);
            me->withdrawalTableView->reloadData();
        }
        me->noBankCark->setFrame({b.width / 2 - 45, 200, 85, 55});
        me->noBankCarktip->setFrame({0, 255, b.width, 55});
    };
    setView(v);
}

void BankCardListViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<BankCardListViewController>(shared_from_this());
    double w = view()->frame().width;
    Notes = std::make_shared<ui::View>(ui::Rect{0, 0, w, 40});
    Notes->setName("Notes");
    Notes->setBackgroundColor(ui::Color::hex("f0a030"));
    Notes->setClipsToBounds(true);
    // Only type 1 takes its title and announcement from the `item` dictionary. Other types hide
    // the strip, so the layout gives the table the full height.
    if (destinationType == 1) {
        setTitle(replyText(item, "title"));
        ROllLabel::rollLabelTitle(replyText(item, "announce"), ui::Color::white(), ui::Color::clear(),
                                  ui::Font::system(17), Notes, Notes->bounds());
    } else {
        setTitle(localized("Withdrawal"));
        Notes->setHidden(true);
    }
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    view()->setBackgroundColor(backgroundGrey());
    view()->addSubview(Notes);

    // The table is created at full size. The layout closure then moves it under the strip when the
    // strip is visible.
    withdrawalTableView = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    withdrawalTableView->setName("withdrawalTableView");
    withdrawalTableView->setSeparatorStyle(ui::SeparatorStyle::None);
    withdrawalTableView->registerCell("BankcardTableViewCell",
                                      [] { return std::make_shared<BankcardTableViewCell>(); });
    withdrawalTableView->setDataSource(self);
    withdrawalTableView->setDelegate(self);
    view()->addSubview(withdrawalTableView);

    // Added after the table, so the notice is drawn above it.
    auto notice = addNoCardNotice(*view());
    noBankCark = notice.picture;
    noBankCarktip = notice.tip;

    std::weak_ptr<BankCardListViewController> weak = self;
    navigationItem().rightBarButtonItem = addCardBarItem([weak] {
        if (auto me = weak.lock()) me->addBankCard();
    });

    // The user info is fetched once per load. Its customer name is passed to the add-card form.
    send(RequestType::kUserInfoQuery, "");
}

void BankCardListViewController::viewWillAppear(bool) {
    // Asks for the list on every appearance, so a card bound in the add form shows when the user
    // comes back.
    send(RequestType::kGetBankCardList2, "");
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("MBPLoading"));
    hud->hide(true, kLoadingHud);
}

void BankCardListViewController::send(RequestTypeCode code, const std::string& cardIdx) {
    std::weak_ptr<BankCardListViewController> weak =
        std::static_pointer_cast<BankCardListViewController>(shared_from_this());
    // The card id is captured by value, so each reply is tied to the card it was sent for. The
    // weak reference makes replies to a closed screen do nothing.
    auto request = requestWithBlock([weak, cardIdx](const Dict& reply, RequestTypeCode c) {
        if (auto me = weak.lock()) me->handle(reply, c, cardIdx);
    });
    // Only these three codes send anything. The list kind sent depends only on whether
    // destinationType is 2.
    if (code == RequestType::kUserInfoQuery)
        request->userInfo(UserBaseData::current()->mobileNo().value_or(""));
    else if (code == RequestType::kGetBankCardList2)
        request->bankListAndbindType(destinationType == 2 ? "01" : "02");
    else if (code == RequestType::kBankCardUnBind)
        request->BankCardUnBind(cardIdx);
}

void BankCardListViewController::handle(const Dict& reply, RequestTypeCode code, const std::string& unboundCardIdx) {
    using namespace RequestType;
    // The pending unbind is removed before the success check, so a failed unbind can be tried
    // again.
    if (code == kBankCardUnBind) std::erase(unbinding_, unboundCardIdx);
    if (code == kGetBankCardList2) {
        const Dict* list = replyList(reply, {"data"}, "resultBean");
        // An empty or missing list leaves hasCards_ unchanged. The notice visibility is updated
        // even when the reply reports failure.
        if (list && !list->empty()) hasCards_ = true;
        noBankCark->setHidden(hasCards_);
        noBankCarktip->setHidden(hasCards_);
    }
    if (!replySucceeded(reply)) {
        Common::showMsgBox("", replyMessage(reply), shared_from_this());
        return;
    }
    if (code == kGetBankCardList2) {
        bankCardData = std::make_shared<BankCardData>(reply);
        withdrawalTableView->reloadData();
    } else if (code == kBankCardUnBind) {
        // The card whose unbind this reply answers, wherever its row is now.
        if (bankCardData) {
            auto& cards = bankCardData->bankCardArr();
            // Removes by card id rather than by row, so a list refreshed since the swipe still
            // loses the right card.
            std::erase_if(cards, [&](const BankCardItem& c) { return c.cardIdx().value_or("") == unboundCardIdx; });
        }
        withdrawalTableView->reloadData();
    } else if (code == kUserInfoQuery) {
        const Dict* bean = replyPath(reply, {"data", "resultBean"});
        // The name changes only when the reply carries a resultBean object.
        if (bean) name = replyText(*bean, "customerName");
    }
}

std::size_t BankCardListViewController::numberOfRows(ui::TableView&, std::size_t) {
    // The table shows zero rows until the first successful list reply.
    return bankCardData ? bankCardData->bankCardArr().size() : 0;
}

std::shared_ptr<ui::TableViewCell> BankCardListViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<BankcardTableViewCell>(table.dequeueReusableCell("BankcardTableViewCell"));
    // Falls back to a new cell when the table has none to reuse.
    if (!cell) cell = std::make_shared<BankcardTableViewCell>();
    const BankCardItem& card = bankCardData->bankCardArr()[ip.row];
    cell->bankNameLabel->setText(card.bankName().value_or(""));
    cell->cardTypeLabel->setText(card.remark().value_or(""));
    cell->cardNumberLabel->setText("尾号" + Common::cardNumberTail(card.accountNo().value_or("")) + "储蓄卡");
    // Clears the image before loading, so a reused cell does not keep the previous card's logo.
    cell->bankLogoImageView->setImage(nullptr);
    if (card.iconUrl() && !card.iconUrl()->empty())
        ui::RemoteImage::shared().setImageWithURL(cell->bankLogoImageView, *card.iconUrl());
    cell->setBackgroundColor(ui::Color::white());
    cell->setAccessoryType(ui::CellAccessory::DisclosureIndicator);
    return cell;
}

void BankCardListViewController::commitEditingStyle(ui::TableView&, ui::EditingStyle style, const ui::IndexPath& ip) {
    // Only delete edits on existing rows are handled.
    if (style != ui::EditingStyle::Delete || !bankCardData || ip.row >= bankCardData->bankCardArr().size()) return;
    const BankCardItem& card = bankCardData->bankCardArr()[ip.row];
    cardNumber = card.accountNo().value_or("");
    cardIdx = card.cardIdx().value_or("");
    // One unbind per card at a time.
    if (std::find(unbinding_.begin(), unbinding_.end(), cardIdx) != unbinding_.end()) return;
    unbinding_.push_back(cardIdx);
    send(RequestType::kBankCardUnBind, cardIdx);
}

void BankCardListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    if (!bankCardData || ip.row >= bankCardData->bankCardArr().size()) return;
    const BankCardItem& card = bankCardData->bankCardArr()[ip.row];
    cardNumber = card.accountNo().value_or("");
    cardIdx = card.cardIdx().value_or("");
    chose(ip.row);
}

void BankCardListViewController::addBankCard() {
    // The form comes from this screen's storyboard, or from "Main" when this screen has none.
    std::string storyboard = storyboardName().empty() ? "Main" : storyboardName();
    auto form =
        std::dynamic_pointer_cast<AddBankcardViewController>(ui::Storyboard::instantiate(storyboard, "AddBankcardVC"));
    auto nav = navigationController();
    if (!form || !nav) return;
    form->setHidesBottomBarWhenPushed(true);
    // The name is the one from the user-info reply, or empty if that reply has not arrived.
    form->name = name;
    form->destinationType = destinationType;
    nav->pushViewController(form, true);
}

void WithdrawalViewController::chose(std::size_t row) {
    std::string storyboard = storyboardName().empty() ? "Main" : storyboardName();
    auto nav = navigationController();
    if (!nav) return;
    if (destinationType == 1) {
        auto vc = ui::Storyboard::instantiate(storyboard, "TransferViewController");
        auto receiver = std::dynamic_pointer_cast<BankCardItemReceiver>(vc);
        if (!receiver) return;
        // The row is already range-checked in didSelectRow against the current array.
        receiver->setBankCardItem(bankCardData->bankCardArr()[row]);
        vc->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(vc, true);
    } else if (destinationType == 2) {
        auto vc =
            std::dynamic_pointer_cast<TakeCashViewController>(ui::Storyboard::instantiate(storyboard, "takecashVC"));
        if (!vc) return;
        // These are the number and id that didSelectRow stored just before calling chose.
        vc->cardNumber = cardNumber;
        vc->cardIdx = cardIdx;
        vc->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(vc, true);
    }
}

void chooseBankCardListController::chose(std::size_t row) {
    // The row goes back as a decimal string, for example "2" for the third row.
    if (chooseBankCardNumBlock_) chooseBankCardNumBlock_(std::to_string(row));
    if (auto nav = navigationController()) nav->popViewController(true);
}

}  // namespace app
