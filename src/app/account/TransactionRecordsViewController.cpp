/*
 * Shows the transaction records as four paged lists under a segment control. Each
 * RecordListViewController asks RecordList with its own filter. PagedList turns each load kind
 * into the ids and request type sent, and merges the reply's rows. The header pull and the footer
 * pull load the other two kinds. Only the all list loads itself when its view loads. Every choice
 * of a segment reloads the chosen list's first page. Tapping a row pushes the storyboard's details
 * screen on the parent's navigation controller.
 */
#include "app/account/TransactionRecordsViewController.h"

#include "app/account/AccountFormat.h"
#include "app/account/AccountSupport.h"
#include "app/account/TransactionDetailsViewController.h"
#include "app/controls/RyRefresh.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

// The subviews start with empty frames; layoutSubviews places them once the cell has its width.
TransactionRecordsTableViewCell::TransactionRecordsTableViewCell()
    : ui::TableViewCell(ui::CellStyle::Default, "TransactionRecordsTableViewCell") {
    typeimage = std::make_shared<ui::ImageView>();
    typeimage->setName("typeimage");
    titleNameLabel = makeLabel({}, "", 15, ui::Color::hex("333333"), "titleNameLabel");
    titleNameLabel->setAdjustsFontSizeToFitWidth(true);
    dataLabel = makeLabel({}, "", 12, ui::Color::hex("999999"), "dataLabel");
    weekend = makeLabel({}, "", 12, ui::Color::hex("999999"), "weekend");
    amountLabel = makeLabel({}, "", 16, ui::Color::hex("333333"), "amountLabel", ui::TextAlignment::Right);
    amountLabel->setAdjustsFontSizeToFitWidth(true);
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{typeimage, titleNameLabel, dataLabel, weekend, amountLabel})
        contentView()->addSubview(v);
}

// A fixed left column holds the date and weekday, then the icon, then a title that takes the room
// the right-hand amount leaves. At width 375 the title runs 133 points from x = 107, and the
// amount runs 115 points from x = 245, ending 15 points from the edge.
void TransactionRecordsTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    double w = bounds().width;
    dataLabel->setFrame({12, 8, 50, 18});
    weekend->setFrame({12, 29, 50, 18});
    typeimage->setFrame({66, 12, 31, 31});
    titleNameLabel->setFrame({107, 16, w - 107 - 135, 22});
    amountLabel->setFrame({w - 130, 16, 115, 22});
}

RecordListViewController::RecordListViewController(std::string className, std::string filter, bool loadsItself)
    : className_(std::move(className)), filter_(std::move(filter)), loadsItself_(loadsItself) {}

void RecordListViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    std::weak_ptr<RecordListViewController> weak =
        std::static_pointer_cast<RecordListViewController>(shared_from_this());
    // The closure holds the controller weakly, because the controller owns the view that owns the
    // closure. The table is resized and reloaded only when its frame changed, so a layout pass
    // with the same bounds reloads nothing.
    v->onLayout = [weak](ui::View& view) {
        auto me = weak.lock();
        if (!me || !me->tableView) return;
        if (me->tableView->frame() != view.bounds()) {
            me->tableView->setFrame(view.bounds());
            me->tableView->reloadData();
        }
        double w = view.bounds().width;
        // The no-records picture is centred 150 points down, and its text sits 24 points below the
        // picture's foot, at y = 227.
        me->promptImage->setFrame({(w - 42) / 2, 150, 42, 53});
        me->promptLabel->setFrame({0, 150 + 53 + 24, w, 15});
    };
    setView(v);
}

void RecordListViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<RecordListViewController>(shared_from_this());
    tableView = std::make_shared<ui::TableView>(view()->bounds());
    tableView->setName("recordsTableView");
    // Scrolling stays off until the first reply arrives; reply turns it on.
    tableView->setScrollEnabled(false);
    tableView->registerCell("TransactionRecordsTableViewCell",
                            [] { return std::make_shared<TransactionRecordsTableViewCell>(); });
    tableView->setDataSource(self);
    tableView->setDelegate(self);
    // Both controls call back into this screen's load methods, and reply ends each one when its
    // load is answered.
    header = ui::RefreshComponent::create<RyRefreshHeader>(self, &RecordListViewController::dropDown);
    footer = ui::RefreshComponent::create<RyRefreshAutoStateFooter>(self, &RecordListViewController::OnPull);
    tableView->addSubview(header);
    tableView->addSubview(footer);
    Common::setExtraCellLineHidden(*tableView);
    tableView->setSeparatorStyle(ui::SeparatorStyle::SingleLine);
    view()->addSubview(tableView);

    // The picture and text sit inside the table, and promptData(true) keeps them hidden until a
    // reply says there are no records.
    promptImage = std::make_shared<ui::ImageView>(ui::Rect{}, ui::Image::named("no_tradingrecord"));
    promptImage->setName("promptImage");
    promptLabel = makeLabel({}, "暂无交易记录！", 15, ui::Color::gray(0.6), "promptLabel", ui::TextAlignment::Center);
    tableView->addSubview(promptImage);
    tableView->addSubview(promptLabel);
    promptData(true);

    // Only a list built with loadsItself, the all list, fetches here; the others wait for
    // segmentACT.
    if (loadsItself_) {
        loadData();
        auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("ListLoading"));
        hud->hide(true, kLoadingHud);
    }
}

void RecordListViewController::loadData() { load(LoadKind::FirstPage); }
void RecordListViewController::dropDown() { load(LoadKind::Newer); }
void RecordListViewController::OnPull() { load(LoadKind::Older); }

void RecordListViewController::load(LoadKind kind) {
    // PagedList decides from the kind and the rows it holds which ids and request type go out. The
    // reply is handed over through a weak reference, so a list that is gone ignores it.
    PageRequest p = list_.request(kind);
    std::weak_ptr<RecordListViewController> weak =
        std::static_pointer_cast<RecordListViewController>(shared_from_this());
    requestWithBlock([weak, kind](const Dict& dict, RequestTypeCode) {
        if (auto me = weak.lock()) me->reply(kind, dict);
    })->recordList(filter_, p.firstMsgID, p.lastMsgID, p.requestType);
}

void RecordListViewController::promptData(bool hidden) {
    promptImage->setHidden(hidden);
    promptLabel->setHidden(hidden);
}

// Runs late, after an "8895" reply: it ends both pulls, says there are no records and drops the
// timer that called it.
void RecordListViewController::showMBP() {
    header->endRefreshing();
    footer->endRefreshing();
    FeedbackHUD::showHUDAddedTo(view(), localized("NoRecord"));
    if (timer) timer->invalidate();
    timer.reset();
}

void RecordListViewController::reply(LoadKind kind, const Dict& dict) {
    // Every reply, whatever its code, shows a loading HUD timed to hide after kLoadingHud.
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("ListLoading"));
    hud->hide(true, kLoadingHud);
    tableView->setScrollEnabled(true);
    std::string code = replyText(dict, "respCode");
    // "8895" leaves the rows as they are and shows the no-records prompt. The message and the end
    // of the pulls come kNoRecordsDelay later, and a second such reply replaces the pending timer
    // instead of adding one.
    if (code == "8895") {
        if (timer) timer->invalidate();
        std::weak_ptr<RecordListViewController> weak =
            std::static_pointer_cast<RecordListViewController>(shared_from_this());
        timer = platform::Timer::scheduled(kNoRecordsDelay, false, [weak](platform::Timer&) {
            if (auto me = weak.lock()) me->showMBP();
        });
        promptData(false);
        return;
    }
    if (code != "0000") {
        // A failed load ends its own control, so the list can be pulled again.
        if (kind == LoadKind::Newer) header->endRefreshing();
        if (kind == LoadKind::Older) footer->endRefreshing();
        return;
    }
    // This also removes the HUD shown at the top of this reply.
    ui::ProgressHUD::hideAllHUDsForView(view(), true);
    promptData(true);
    // The rows come from data.resultBean, and PagedList, keyed on recordID, merges them according
    // to the kind.
    list_.merge(replyList(dict, {"data"}, "resultBean"), kind, true);
    if (kind == LoadKind::Newer) header->endRefreshing();
    if (kind == LoadKind::Older) footer->endRefreshing();
    tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> RecordListViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<TransactionRecordsTableViewCell>(
        table.dequeueReusableCell("TransactionRecordsTableViewCell"));
    // numberOfRows reports rows().size(), so the table asks only for rows the list holds.
    const Dict& row = list_.rows()[ip.row];
    // An empty title shows 无标题, a missing amount shows as zero, and the date text is split into a
    // day label and a weekday label.
    std::string title = replyText(row, "title");
    cell->titleNameLabel->setText(title.empty() ? "无标题" : title);
    auto date = AccountFormat::recordDate(replyText(row, "date"));
    cell->dataLabel->setText(date.date);
    cell->weekend->setText(date.weekday);
    cell->amountLabel->setText("￥" + AccountFormat::yuan(AccountFormat::number(row, "amount").value_or(0)));
    // Cleared first because the cell is reused; without it, a row with no icon would keep an
    // earlier row's picture.
    cell->typeimage->setImage(nullptr);
    std::string icon = replyText(row, "icon");
    if (!icon.empty()) ui::RemoteImage::shared().setImageWithURL(cell->typeimage, icon);
    return cell;
}

void RecordListViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    // A row index past the list's end does nothing.
    if (ip.row >= list_.rows().size()) return;
    auto details =
        std::dynamic_pointer_cast<TransactionDetailsViewController>(ui::Storyboard::instantiate("Main", "detailsVC"));
    // The lists are children of the records screen, so its navigation controller pushes the
    // details, and a list with no parent uses its own. If the cast fails or there is no navigation
    // controller, nothing opens.
    auto parent = parentViewController();
    auto nav = parent ? parent->navigationController() : navigationController();
    if (!details || !nav) return;
    const Dict& row = list_.rows()[ip.row];
    details->recordID = replyText(row, "recordID");
    details->time = replyText(row, "time");
    nav->pushViewController(details, true);
}

void TransactionRecordsViewController::loadView() {
    auto v = std::make_shared<ScreenView>(ui::Application::shared().screenBounds());
    std::weak_ptr<TransactionRecordsViewController> weak =
        std::static_pointer_cast<TransactionRecordsViewController>(shared_from_this());
    // Lays out the segment 5 points in and every list whose view has loaded below kListTop; the
    // isViewLoaded test keeps layout from loading a list's view. On a 600-point screen a list gets
    // 554 points, and a screen shorter than 46 points gives height 0.
    v->onLayout = [weak](ui::View& view) {
        auto me = weak.lock();
        if (!me || !me->segment) return;
        ui::Rect b = view.bounds();
        me->segment->setFrame({5, 5, b.width - 10, 30});
        for (auto& list : {me->alltableView, me->incometableView, me->spendingtableView, me->withdrawaltableView})
            if (list && list->isViewLoaded())
                list->view()->setFrame({0, kListTop, b.width, std::max(0.0, b.height - kListTop)});
    };
    setView(v);
}

void TransactionRecordsViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<TransactionRecordsViewController>(shared_from_this());
    setTitle("交易记录");
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
    double w = view()->frame().width;
    segment = ui::SegmentedControl::create({"全部", "收入", "支出", "理财"}, {5, 5, w - 10, 30});
    segment->setName("segment");
    segment->setTintColor(Common::hexStringToColor("#4c5864"));
    segment->setSelectedSegmentIndex(0);
    segment->addAction(ui::ControlEvent::ValueChanged, [weak = std::weak_ptr(self)](ui::Control&) {
        if (auto me = weak.lock()) me->segmentACT();
    });
    view()->addSubview(segment);

    // All four lists are children from the start, stacked in the same frame, with only the all
    // list visible.
    alltableView = std::make_shared<AllTransactionViewController>();
    incometableView = std::make_shared<IncomedataViewController>();
    spendingtableView = std::make_shared<SpendingViewController>();
    withdrawaltableView = std::make_shared<WithdrawalOfRecordViewController>();
    for (auto& list : {alltableView, incometableView, spendingtableView, withdrawaltableView}) {
        addChildViewController(list);
        list->view()->setFrame({0, kListTop, w, std::max(0.0, view()->frame().height - kListTop)});
        list->view()->setHidden(list != alltableView);
        view()->addSubview(list->view());
    }
}

std::shared_ptr<RecordListViewController> TransactionRecordsViewController::listAt(int index) const {
    // Maps a segment index to its list; any index outside 0 to 3 gives null.
    switch (index) {
        case 0:
            return alltableView;
        case 1:
            return spendingtableView;
        case 2:
            return incometableView;
        case 3:
            return withdrawaltableView;
        default:
            return nullptr;
    }
}

void TransactionRecordsViewController::segmentACT() {
    int index = segment->selectedSegmentIndex();
    platform::log::info("account") << "segment " << index;
    auto shown = listAt(index);
    // An index with no list hides all four lists and loads nothing.
    for (int i = 0; i < 4; ++i) listAt(i)->view()->setHidden(listAt(i) != shown);
    if (shown) shown->loadData();
}

}  // namespace app
