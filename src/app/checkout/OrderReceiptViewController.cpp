/*
 * Builds the receipt shown after a card payment, fills it, and lets the person save it or leave.
 * loadView lays the slip out as fixed rows inside a scroll view of height kReceiptHeight, with the
 * detail table placed under that height. viewDidLoad sets the bar buttons, the heading and the
 * table's source. viewWillAppear fills the labels from the print text, the order, the signature
 * and the session's position. "Save" snapshots the scroll view into the photo album and, once the
 * save succeeds, returns to the root screen as "Complete" does.
 */
#include "app/checkout/OrderReceiptViewController.h"

#include <cstdio>
#include <cstdlib>

#include "app/checkout/CheckoutSupport.h"
#include "app/data/UserBaseData.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/Common.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/store/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {

// One identifier serves as the registered cell name, the nib that is tried first, and the reuse
// key in cellForRow.
constexpr const char* kCellNib = "OrderReceiptCell";

// Splits as the print text is read: every separator splits, so neighbouring separators give
// an empty part between them.
std::vector<std::string> components(const std::string& text, char separator) {
    // Every separator ends a part, so there is always at least one part. For example, "a,,b" gives
    // "a", "" and "b", a trailing comma gives a final empty part, and an empty text gives one
    // empty part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        // substr's length npos takes the rest of the text, which is the last part.
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// The frame and text are given at creation; the font size and colour are the only other settings
// applied here.
std::shared_ptr<ui::Label> receiptLabel(const ui::Rect& frame, double size, const ui::Color& color,
                                        const std::string& text = {}) {
    auto l = std::make_shared<ui::Label>(frame, text);
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    return l;
}

// A value read as single precision and written with six decimals, read back in double.
double positionValue(float value) {
    // The float is widened to double and printed with %f, so it keeps six decimals. For example,
    // 31.2304f (stored as about 31.23040008) prints as "31.230400" and reads back as 31.2304.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return std::strtod(text, nullptr);
}

}  // namespace

OrderReceiptCell::OrderReceiptCell() : ui::TableViewCell(ui::CellStyle::Default, kCellNib) {
    bgview = std::make_shared<ui::View>();
    bgview->setName("bgview");
    descLabel = receiptLabel({}, 15, ui::Color::black());
    descLabel->setName("descLabel");
    resultLabel = receiptLabel({}, 15, ui::Color::black());
    resultLabel->setName("resultLabel");
    resultLabel->setTextAlignment(ui::TextAlignment::Right);
    for (auto& v : std::initializer_list<std::shared_ptr<ui::View>>{bgview, descLabel, resultLabel})
        contentView()->addSubview(v);
}

// With a content width of 320, descLabel gets {15, 0, 145, h} and resultLabel gets {160, 0, 145,
// h}. That leaves a 15-point margin on each outer side and none between the halves.
void OrderReceiptCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::Rect b = contentView()->bounds();
    bgview->setFrame(b);
    descLabel->setFrame({15, 0, b.width / 2 - 15, b.height});
    resultLabel->setFrame({b.width / 2, 0, b.width / 2 - 15, b.height});
}

void OrderReceiptViewController::loadView() {
    auto screen = ui::Application::shared().screenBounds();
    auto v = std::make_shared<ui::View>(screen);
    v->setBackgroundColor(ui::Color::hex("eeeeee"));
    const double w = screen.width, m = 16;
    // The scroll view has the fixed height kReceiptHeight. Every part placed below is sized
    // against that height, and the snapshot in leftBarButtonTapped captures this view.
    scrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, w, kReceiptHeight});
    scrollView->setName("scrollView");
    scrollView->setBackgroundColor(ui::Color::white());
    v->addSubview(scrollView);
    // Each view added this way gets its outlet's name before it joins the scroll view. The rule
    // line and the captions are added without a name.
    auto add = [&](const std::shared_ptr<ui::View>& view, const char* outlet) {
        view->setName(outlet);
        scrollView->addSubview(view);
    };

    const auto dark = ui::Color::hex("333333"), grey = ui::Color::hex("888888");
    orderReceiptTitleLabel = receiptLabel({m, 12, w - 2 * m, 26}, 18, dark);
    orderReceiptTitleLabel->setFont(ui::Font::boldSystem(18));
    orderReceiptTitleLabel->setTextAlignment(ui::TextAlignment::Center);
    add(orderReceiptTitleLabel, "orderReceiptTitleLabel");
    orderReceiptAddLabel = receiptLabel({m, 40, w - 2 * m, 18}, 13, grey);
    orderReceiptAddLabel->setTextAlignment(ui::TextAlignment::Center);
    add(orderReceiptAddLabel, "orderReceiptAddLabel");
    auto rule = std::make_shared<ui::View>(ui::Rect{m, 64, w - 2 * m, 1});
    rule->setBackgroundColor(ui::Color::hex("d5d5d5"));
    scrollView->addSubview(rule);

    // One line per value: its caption, then the value.
    const double captionW = 86, rowH = 24;
    // Rows start under the rule line at 64. Seven rows of 24 leave y at 240 once transSiteNoLabel
    // is placed.
    double y = 72;
    auto line = [&](const char* caption, const char* outlet) {
        scrollView->addSubview(receiptLabel({m, y, captionW, rowH}, 14, grey, caption));
        auto value = receiptLabel({m + captionW, y, w - 2 * m - captionW, rowH}, 14, dark);
        // The font shrinks so long values such as card numbers fit the row's width instead of
        // being cut off.
        value->setAdjustsFontSizeToFitWidth(true);
        add(value, outlet);
        y += rowH;
        return value;
    };
    transTypeLabel = line("交易类型:", "transTypeLabel");
    transTimeLabel = line("交易时间:", "transTimeLabel");
    paymentAccountLabel = line("付款卡号:", "paymentAccountLabel");
    receiveAccountLabel = line("收款信息:", "receiveAccountLabel");
    transAmountLabel = line("交易金额:", "transAmountLabel");
    transSerialLabel = line("交易流水:", "transSerialLabel");
    transSiteNoLabel = line("交易地点:", "transSiteNoLabel");
    // This text is fixed here; viewWillAppear never overwrites this label.
    transSiteNoLabel->setText("见下方地图");

    // With y at 240, the caption sits at 246 and the signature box runs from 268 to 378. The map
    // starts at 386 with a height of 504 - 240 - 154 = 110, so it ends 8 points above
    // kReceiptHeight.
    scrollView->addSubview(receiptLabel({m, y + 6, w - 2 * m, 20}, 14, grey, "持卡人签名:"));
    signImgView = std::make_shared<ui::ImageView>(ui::Rect{m, y + 28, w - 2 * m, 110});
    signImgView->setBorder(0.5, ui::Color::hex("d5d5d5"));
    add(signImgView, "signImgView");
    mapView = std::make_shared<ui::MapView>(ui::Rect{m, y + 146, w - 2 * m, kReceiptHeight - y - 154});
    add(mapView, "mapView");
    // The table starts at the scroll view's full height with zero height, so it lies outside the
    // snapshotted area.
    receiptTbl = std::make_shared<ui::TableView>(ui::Rect{0, kReceiptHeight, w, 0});
    add(receiptTbl, "receiptTbl");
    setView(v);
}

void OrderReceiptViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<OrderReceiptViewController>(shared_from_this());
    setTitle(localizedString("SignTheOrder"));
    std::weak_ptr<OrderReceiptViewController> weak = self;
    auto right = std::make_shared<ui::BarButtonItem>();
    right->title = localizedString("Complete");
    // The buttons hold only a weak reference, so the navigation item does not keep the controller
    // alive. A tap after the controller is gone does nothing.
    right->action = [weak] {
        if (auto me = weak.lock()) me->showInfo();
    };
    navigationItem().rightBarButtonItem = right;
    auto left = std::make_shared<ui::BarButtonItem>();
    left->title = localizedString("Save");
    left->action = [weak] {
        if (auto me = weak.lock()) me->leftBarButtonTapped();
    };
    navigationItem().leftBarButtonItem = left;
    navigationItem().hidesBackButton = true;

    layoutReceipt();
    std::string product = platform::store::Bundle::main().infoString("CFBundleDisplayName");
    const std::string edition = localizedString("CommercialVersion");
    // Every occurrence of the edition text is removed from the displayed product name. The empty
    // check matters: find("") matches at 0 every time and would loop forever.
    for (std::size_t at; !edition.empty() && (at = product.find(edition)) != std::string::npos;)
        product.erase(at, edition.size());
    orderReceiptTitleLabel->setText(checkout::formatText(localizedString("TransactionSlip"), product));
    orderReceiptAddLabel->setText(checkout::formatText(localizedString("MobilePaymentTerminal"), product));

    receiptTbl->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    receiptTbl->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    receiptTbl->setRowHeight(kRowHeight);
    receiptTbl->registerCell(kCellNib, [] {
        auto nib = std::dynamic_pointer_cast<ui::TableViewCell>(ui::Storyboard::loadNib(kCellNib));
        // A cell from the nib is preferred; if the nib is missing or is not a table cell, the cell
        // is built in code instead.
        return nib ? nib : std::make_shared<OrderReceiptCell>();
    });
    receiptTbl->reloadData();
}

// Only the height is reset; the origin and width are kept. leftBarButtonTapped calls this again
// before snapshotting, so the picture covers exactly kReceiptHeight.
void OrderReceiptViewController::layoutReceipt() {
    ui::Rect f = scrollView->frame();
    scrollView->setFrame({f.x, f.y, f.width, kReceiptHeight});
    scrollView->setContentSize({f.width, kReceiptHeight});
}

void OrderReceiptViewController::viewWillAppear(bool) {
    transTypeLabel->setText(getValueFromPrintInfoByKey(localizedString("TransactionType")));
    // The date and time are looked up separately and joined with a space; when both are missing
    // the label shows a single space.
    transTimeLabel->setText(getValueFromPrintInfoByKey(localizedString("Date")) + " " +
                            getValueFromPrintInfoByKey(localizedString("Time")));
    paymentAccountLabel->setText(getValueFromPrintInfoByKey(localizedString("ThePersonThatHoldCardCardNumber")));
    transSerialLabel->setText(getValueFromPrintInfoByKey(localizedString("TransactionSerialNumber")));
    // A missing order or a missing field shows as empty text.
    receiveAccountLabel->setText(order_ && order_->orderDesc() ? *order_->orderDesc() : std::string());
    transAmountLabel->setText(
        Common::rerverseOrderAmtFormat(order_ && order_->orderAmt() ? *order_->orderAmt() : std::string()));
    signImgView->setImage(signImg_);

    auto session = UserBaseData::current();
    // The session's single-precision coordinates go through positionValue, which rounds them to
    // six decimals before the map uses them.
    ui::Coordinate center{positionValue(session->lat()), positionValue(session->lon())};
    auto region = ui::coordinateRegionMakeWithDistance(center, kMapSpanMeters, kMapSpanMeters);
    mapView->setRegion(mapView->regionThatFits(region), true);
    // Scrolling and zooming are turned off so the map stays fixed on the region set just above.
    mapView->setScrollEnabled(false);
    mapView->setZoomEnabled(false);
}

std::string OrderReceiptViewController::getValueFromPrintInfoByKey(const std::string& key) const {
    // The print text is split into items at commas, then each item at spaces. Only the first two
    // words of an item count, and the first item whose first word contains `key` wins. For
    // example, "Type Sale,Card 6222" with key "Card" gives "6222". Two spaces in "Card  6222" make
    // the second word empty, so the result is empty.
    if (printInfo_.empty() || key.empty()) return {};
    for (const auto& item : components(printInfo_, ',')) {
        auto parts = components(item, ' ');
        // Items with no space carry no value and are skipped.
        if (parts.size() < 2) continue;
        if (parts[0].find(key) != std::string::npos) return parts[1];
    }
    return {};
}

void OrderReceiptViewController::showInfo() {
    if (auto nav = navigationController()) nav->popToRootViewController(false);
}

void OrderReceiptViewController::leftBarButtonTapped() {
    layoutReceipt();
    ui::Image picture = ui::Renderer::snapshot(*scrollView);
    std::weak_ptr<OrderReceiptViewController> weak =
        std::static_pointer_cast<OrderReceiptViewController>(shared_from_this());
    // The weak capture means a save that finishes after the controller is gone is dropped.
    platform::device::PhotoAlbum::writeImageToSavedPhotosAlbum(picture, [weak](const std::optional<std::string>& e) {
        if (auto me = weak.lock()) me->imageDidFinishSaving(e);
    });
}

void OrderReceiptViewController::imageDidFinishSaving(const std::optional<std::string>& error) {
    // On failure the person stays on the receipt to try again; only a successful save leaves the
    // screen.
    if (error) {
        FeedbackHUD::showHUDAddedTo(view(), localizedString("SaveFailed"));
        return;
    }
    showInfo();
}

std::shared_ptr<ui::TableViewCell> OrderReceiptViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<OrderReceiptCell>(table.dequeueReusableCell(kCellNib));
    if (!cell) cell = std::make_shared<OrderReceiptCell>();
    // Rows past tableData_ keep whatever text the reused cell already held.
    if (ip.row < tableData_.size()) {
        cell->descLabel->setText(tableData_[ip.row].first);
        cell->resultLabel->setText(tableData_[ip.row].second);
    }
    // Row 0 is clear, row 1 is white, and so on in turn. The colour is set on every pass because
    // cells are reused.
    cell->bgview->setBackgroundColor(ip.row % 2 == 1 ? ui::Color::white() : ui::Color::clear());
    cell->setSelectionStyle(ui::CellSelectionStyle::None);
    return cell;
}

}  // namespace app
