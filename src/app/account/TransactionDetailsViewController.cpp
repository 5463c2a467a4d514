/*
 * Shows one transaction record. viewDidLoad lays out a white header with the picture, name and
 * amount, and a panel of six title and value rows, then asks for the record named by recordID and
 * time, with a loading HUD that hides itself after kLoadingHud. responseWithDict wraps
 * data.resultBean in TransactionDetailsData, fills every label through AccountFormat, and loads
 * the picture from its address when one is given.
 */
#include "app/account/TransactionDetailsViewController.h"

#include "app/account/AccountFormat.h"
#include "app/account/AccountSupport.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"

namespace app {

namespace ui = platform::ui;

void TransactionDetailsViewController::viewDidLoad() {
    auto self = std::static_pointer_cast<TransactionDetailsViewController>(shared_from_this());
    setTitle(localized("TransactionDetails"));
    view()->setBackgroundColor(backgroundGrey());
    double w = view()->frame().width;

    auto top = std::make_shared<ui::View>(ui::Rect{0, 0, w, 130});
    top->setBackgroundColor(ui::Color::white());
    typeimage = std::make_shared<ui::ImageView>(ui::Rect{(w - 44) / 2, 14, 44, 44});
    typeimage->setName("typeimage");
    tradeNameLabel =
        makeLabel({15, 64, w - 30, 24}, "", 16, ui::Color::hex("333333"), "tradeNameLabel", ui::TextAlignment::Center);
    transactionAmountLabel = makeLabel({15, 92, w - 30, 30}, "", 24, ui::Color::hex("333333"), "transactionAmountLabel",
                                       ui::TextAlignment::Center);
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{typeimage, tradeNameLabel, transactionAmountLabel})
        top->addSubview(v);
    view()->addSubview(top);

    // Title on the left, value on the right, one line each.
    auto box = std::make_shared<ui::View>(ui::Rect{0, 140, w, 6 * 44});
    box->setBackgroundColor(ui::Color::white());
    // Each row is 44 points tall, with its labels 12 points down: row 5, the trading time, sits at
    // y = 232, inside the panel's 264 points. The value label takes the width left after the
    // 90-point title and shrinks its font rather than cutting long text.
    auto row = [&](int i, const char* title, const char* name) {
        box->addSubview(makeLabel({15, 44.0 * i + 12, 90, 20}, title, 14, ui::Color::hex("999999")));
        auto value = makeLabel({110, 44.0 * i + 12, w - 125, 20}, "", 14, ui::Color::hex("333333"), name,
                               ui::TextAlignment::Right);
        value->setAdjustsFontSizeToFitWidth(true);
        box->addSubview(value);
        return value;
    };
    payerNameLabel = row(0, "付款方", "payerNameLabel");
    payeeNameLabel = row(1, "收款方", "payeeNameLabel");
    poundageLabel = row(2, "手续费", "poundageLabel");
    transactionStatusLabel = row(3, "交易状态", "transactionStatusLabel");
    methodOfPaymentLabel = row(4, "支付方式", "methodOfPaymentLabel");
    tradingTimeLabel = row(5, "交易时间", "tradingTimeLabel");
    view()->addSubview(box);

    // The reply comes back to responseWithDict because this screen is the request's delegate, so
    // recordID and time must be set before the screen loads.
    request = Request::initWithDelegate(self);
    request->recordDetail(recordID, time);
    auto hud = FeedbackHUD::showHUDAddedTo(view(), true, localized("MBPLoading"));
    hud->hide(true, kLoadingHud);
}

void TransactionDetailsViewController::responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode) {
    // A failed reply changes nothing, and the loading HUD stays until its own timed hide.
    if (!replySucceeded(dict)) return;
    ui::ProgressHUD::hideHUDForView(view(), true);
    const Dict* bean = replyPath(dict, {"data", "resultBean"});
    // A reply without resultBean still yields a data object, built on an empty object, so the
    // labels below are still set.
    detailsData = std::make_shared<TransactionDetailsData>(bean ? *bean : Dict::object());
    const auto& d = *detailsData;
    // A name that is present but empty shows the localized placeholder, while an absent one shows
    // nothing.
    auto orKey = [](const Text& t, const char* key) { return t && t->empty() ? localized(key) : t.value_or(""); };
    tradeNameLabel->setText(orKey(d.tradeName(), "NoTitle"));
    payerNameLabel->setText(d.payerName().value_or(""));
    payeeNameLabel->setText(orKey(d.payeeName(), "NoAccountOfThePayee"));
    transactionAmountLabel->setText(AccountFormat::detailAmount(d.transactionAmount()));
    poundageLabel->setText(AccountFormat::detailFee(d.poundage()));
    transactionStatusLabel->setText(d.transactionStatus().value_or(""));
    methodOfPaymentLabel->setText(d.methodOfPayment().value_or(""));
    tradingTimeLabel->setText(AccountFormat::detailDateTime(d.tradingDate(), d.tradingTime()));
    // Cleared first, so no earlier picture remains when the record has no address.
    typeimage->setImage(nullptr);
    if (d.typeimage() && !d.typeimage()->empty()) ui::RemoteImage::shared().setImageWithURL(typeimage, *d.typeimage());
}

}  // namespace app
