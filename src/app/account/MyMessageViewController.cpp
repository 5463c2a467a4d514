/*
 * Shows the merchant's messages in a table of MessageCell rows, each sized by rowHeight from its
 * body text. viewDidLoad builds the table, the empty-state picture and text, and the refresh
 * header and footer, then loadData asks for the first page. The pull-down header asks for newer
 * messages and the pull-up footer for older ones, all through load, which keeps the load's kind so
 * that its reply merges at the right end of list_. A reply with resultCode "8895" starts a
 * one-shot timer that calls showMBP instead of merging. A successful reply saves the first row's
 * id under the key held in oldMsgId.
 */
#include "app/account/MyMessageViewController.h"

#include "app/account/AccountFormat.h"
#include "app/account/AccountSupport.h"
#include "app/controls/RyRefresh.h"
#include "app/data/UserBaseData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/AccountKeys.h"
#include "app/util/Common.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

MessageCell::MessageCell() : ui::TableViewCell(ui::CellStyle::Default, "messagecell") {
    logoImageView = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("message_logo"));
    logoImageView->setName("logoImageView");
    messageTitleLabel = makeLabel({}, "", 15, ui::Color::hex("333333"), "messageTitleLabel");
    messageTitleLabel->setFont(ui::Font::boldSystem(15));
    messageTitleLabel->setAdjustsFontSizeToFitWidth(true);
    dateLabel = makeLabel({}, "", 12, ui::Color::hex("999999"), "dateLabel", ui::TextAlignment::Right);
    messageTextLabel =
        makeLabel({}, "", MyMessageViewController::kTextFontSize, ui::Color::hex("666666"), "messageTextLabel");
    messageTextLabel->setNumberOfLines(0);
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             logoImageView, messageTitleLabel, dateLabel, messageTextLabel})
        contentView()->addSubview(v);
}

void MessageCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    logoImageView->setFrame({12, 12, 32, 32});
    messageTitleLabel->setFrame({55, 10, w - 55 - 130, 22});
    dateLabel->setFrame({w - 125, 11, 115, 20});
    // The body's height is measured again only when the body changed.
    if (messageTextLabel->text() != measuredText_ || measuredHeight_ < 0) {
        measuredText_ = messageTextLabel->text();
        measuredHeight_ =
            ui::TextMetrics::measure(measuredText_, messageTextLabel->font(), MyMessageViewController::kTextWidth)
                .height;
    }
    // The label is never laid out shorter than 20 points, even when the measured text is smaller.
    messageTextLabel->setFrame({55, 36, MyMessageViewController::kTextWidth, std::max(measuredHeight_, 20.0)});
}

// The measured height is capped at 20000. A body under 30 points tall gets 60, otherwise its
// height plus 30. Rows 0 and 1 add 10, and every row adds a further 10. Example: an 18-point body
// at row 0 gives 60+10+10 = 80, and a 50-point body at row 5 gives 80+10 = 90.
double MyMessageViewController::rowHeight(const std::string& body, std::size_t row) {
    double h = std::min(ui::TextMetrics::measure(body, ui::Font::system(kTextFontSize), kTextWidth).height, 20000.0);
    double height = h < 30 ? 60 : h + 30;
    if (row < 2) height += 10;
    return height + 10;
}

void MyMessageViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    // The closure holds only a weak pointer, so it does nothing once the controller is gone.
    std::weak_ptr<MyMessageViewController> weak = std::static_pointer_cast<MyMessageViewController>(shared_from_this());
    v->onLayout = [weak](ui::View& view) {
        auto me = weak.lock();
        if (!me || !me->messageTableView) return;
        // The table is reloaded only when its frame really changed, so repeated layouts with the
        // same bounds cost nothing. The empty-state picture is centred 150 points down, and its
        // text sits 24 points below the 69-point picture.
        if (me->messageTableView->frame() != view.bounds()) {
            me->messageTableView->setFrame(view.bounds());
            me->messageTableView->reloadData();
        }
        double w = view.bounds().width;
        me->emptyImage->setFrame({(w - 52) / 2, 150, 52, 69});
        me->emptyLabel->setFrame({0, 150 + 69 + 24, w, 15});
    };
    setView(v);
}

void MyMessageViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<MyMessageViewController>(shared_from_this());
    setTitle(localized("MyMessage"));
    messageTableView = std::make_shared<ui::TableView>(view()->bounds());
    messageTableView->setName("messageTableView");
    // Scrolling stays off until a reply (success, failure or the no-records path through showMBP)
    // turns it back on.
    messageTableView->setScrollEnabled(false);
    messageTableView->setSeparatorStyle(ui::SeparatorStyle::None);
    messageTableView->setDataSource(self);
    messageTableView->setDelegate(self);
    messageTableView->registerCell("messagecell", [] { return std::make_shared<MessageCell>(); });
    Common::setExtraCellLineHidden(*messageTableView);
    view()->addSubview(messageTableView);

    emptyImage = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("no_message"));
    emptyImage->setName("emptyImage");
    emptyLabel = makeLabel({}, "你还没有消息哦！", 15, ui::Color::gray(0.6), "emptyLabel", ui::TextAlignment::Center);
    messageTableView->addSubview(emptyImage);
    messageTableView->addSubview(emptyLabel);
    // The empty state starts hidden and is shown only when a no-records reply arrives while the
    // list is empty.
    promptData(true);

    loadData();
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("ListLoading"));
    // The loading HUD hides itself after kLoadingHud (one second) even if no reply has come. A
    // reply hides it sooner through hideHUDForView.
    hud->hide(true, kLoadingHud);
    header = ui::RefreshComponent::create<RyRefreshHeader>(self, &MyMessageViewController::dropDown);
    footer = ui::RefreshComponent::create<RyRefreshAutoStateFooter>(self, &MyMessageViewController::OnPull);
    messageTableView->addSubview(header);
    messageTableView->addSubview(footer);
    // The key is built from the current mobile number, or from an empty string when there is none.
    oldMsgId = AccountKeys::oldMsgId(UserBaseData::current()->mobileNo().value_or(""));
}

void MyMessageViewController::loadData() { load(LoadKind::FirstPage); }
void MyMessageViewController::dropDown() { load(LoadKind::Newer); }
void MyMessageViewController::OnPull() { load(LoadKind::Older); }

void MyMessageViewController::load(LoadKind kind) {
    // The request is built from the list's end ids as they are now, and the kind is captured so
    // the reply is merged as that kind even if other loads overlap it.
    PageRequest p = list_.request(kind);
    std::weak_ptr<MyMessageViewController> weak = std::static_pointer_cast<MyMessageViewController>(shared_from_this());
    requestWithBlock([weak, kind](const Dict& dict, RequestTypeCode) {
        if (auto me = weak.lock()) me->reply(kind, dict);
    })->msgList(p.firstMsgID, p.lastMsgID, p.requestType);
}

void MyMessageViewController::promptData(bool hidden) {
    emptyImage->setHidden(hidden);
    emptyLabel->setHidden(hidden);
}

void MyMessageViewController::showMBP() {
    // Ends both refresh controls, because this path is not tied to one load kind. It also drops
    // the timer that scheduled it.
    header->endRefreshing();
    footer->endRefreshing();
    FeedbackHUD::showHUDAddedTo(view(), localized("NOmessage"));
    if (timer) timer->invalidate();
    timer.reset();
    messageTableView->setScrollEnabled(true);
}

void MyMessageViewController::reply(LoadKind kind, const Dict& dict) {
    const Dict* result = replyPath(dict, {"data", "result"});
    // This reply leaves the list untouched. Any earlier timer is invalidated, so only one showMBP
    // fires, 1.2 s after the latest such reply.
    if (result && replyText(*result, "resultCode") == "8895") {
        if (timer) timer->invalidate();
        std::weak_ptr<MyMessageViewController> weak =
            std::static_pointer_cast<MyMessageViewController>(shared_from_this());
        timer = platform::Timer::scheduled(kNoRecordsDelay, false, [weak](platform::Timer&) {
            if (auto me = weak.lock()) me->showMBP();
        });
        if (list_.rows().empty()) promptData(false);
        return;
    }
    if (!replySucceeded(dict)) {
        // A failed load ends its own control, so the list can be pulled again.
        if (kind == LoadKind::Newer) header->endRefreshing();
        if (kind == LoadKind::Older) footer->endRefreshing();
        ui::ProgressHUD::hideHUDForView(view(), true);
        messageTableView->setScrollEnabled(true);
        return;
    }
    ui::ProgressHUD::hideHUDForView(view(), true);
    messageTableView->setScrollEnabled(true);
    promptData(true);
    // firstPageReplaces is false, so even a first page is appended, and rows already listed are
    // skipped rather than doubled.
    list_.merge(replyList(dict, {"data"}, "msgList"), kind, false);
    if (kind == LoadKind::Older) footer->endRefreshing();
    if (kind == LoadKind::Newer) header->endRefreshing();
    // Saves the newest listed id, which is the first row, under the oldMsgId key, but only when
    // the list has rows.
    if (!list_.rows().empty() && list_.firstId())
        platform::store::UserDefaults::standard().setObject(*list_.firstId(), oldMsgId);
    messageTableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> MyMessageViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    // The cast relies on "messagecell" being registered with a MessageCell factory in viewDidLoad.
    auto cell = std::static_pointer_cast<MessageCell>(table.dequeueReusableCell("messagecell"));
    const Dict& row = list_.rows()[ip.row];
    std::string title = replyText(row, "msgTitle");
    std::string body = replyText(row, "msgDetial");
    cell->messageTitleLabel->setText(title.empty() ? localized("NoTitle") : title);
    // An empty title or body is shown as the localised "NoTitle" text.
    cell->messageTextLabel->setText(body.empty() ? localized("NoTitle") : body);
    cell->dateLabel->setText(AccountFormat::messageDate(replyText(row, "sendTime")));
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    return cell;
}

std::optional<double> MyMessageViewController::heightForRow(ui::TableView&, const ui::IndexPath& ip) {
    // The height is measured from the raw body. An empty body therefore measures short and gets
    // the 60-point base, even though the cell shows "NoTitle" in its place.
    return rowHeight(replyText(list_.rows()[ip.row], "msgDetial"), ip.row);
}

}  // namespace app
