// What the service order forms share: the amount rules they check before an order, the order
// read from a RequestOrder reply, the remark of an order to a bank card, and the checkout they
// hand the order to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/checkout/CheckoutSupport.h"
#include "app/data/OrderData.h"
#include "app/data/ReplyValue.h"
#include "platform/core/Clock.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class NavigationController;
class View;
class ViewController;
}  // namespace platform::ui

namespace app {

class OrderViewController;
class getOrderTypeProtocol;

namespace services {

// The merchant and product identifiers an order is created under.
struct OrderIds {
    const char* merchantId;
    const char* productId;
};

// The result of an amount rule: the amount in fen as digit text, or the localisation key of
// what is wrong with it.
struct AmountCheck {
    std::string orderAmt;
    std::string errorKey;
    bool ok() const { return errorKey.empty(); }
};

// Whole-text match of `pattern` (the form's matchStringFormat:withRegex:).
bool matchStringFormat(const std::string& text, const std::string& pattern);
// Plain digits with no, one or two decimals ("12", "12.3", "12.34"; also the empty text).
inline constexpr const char* kAmountPattern = "([0-9]+\\.[0-9]{2})|([0-9]+\\.[0-9]{1})|[0-9]*";

// The recharge rule: the text read as a number, written with two decimals, must be positive and
// at most 9 characters (999999.99 yuan); else "请输入充值金额". The text itself must be plain
// digits with at most two decimals; else "CorrectPrice". The amount in fen keeps a leading zero
// below one yuan (0.5 gives "050").
AmountCheck rechargeAmount(const std::string& text);
inline constexpr const char* kEnterAmountKey = "请输入充值金额";
inline constexpr const char* kCorrectPriceKey = "CorrectPrice";

// The rule of a transfer to a bank card: plain digits with at most two decimals (a point needs
// digits on both sides), else "Highest2bit"; less than 1,000,000 yuan, else "Highest"; at most 9
// characters, else "InputCorrectAmount".
AmountCheck transferAmount(const std::string& text);

// The order a "0000" RequestOrder reply carries (nothing when the checkout could not pay it).
using checkout::orderFromReply;
// What the person is told about a reply that carries no usable order: its "respDesc" (the
// gateway's text for a time-out or a lost connection), or, for a "0000" reply without the order
// or any reply without a text, that the reply could not be read.
std::string refusalText(const Dict& reply);

// The remark of an order paying a bank card: the parts joined by ",", each part free of "," and
// "|" (false when one holds either: the remark could not be read back as the parts it was made of).
bool joinRemark(const std::vector<std::string>& parts, std::string& remark);

// The checkout of "Main" with `order` handed over; when the navigation stack holds a
// MallViewController, the last one found is told of the paid order.
std::shared_ptr<OrderViewController> checkoutFor(const std::shared_ptr<OrderData>& order,
                                                 const std::shared_ptr<platform::ui::NavigationController>& nav);

// Moves `view` to `frame` and fades it to `alpha` over `duration` of clock time: the frame is the
// end state at once and the view is drawn on its way there; the fade steps every kFadeStep at
// the share of `duration` the clock says has passed. `done` runs once the end state is drawn
// (not when the view has gone).
inline constexpr platform::Duration kFadeStep = std::chrono::nanoseconds(1'000'000'000 / 60);
void animate(const std::shared_ptr<platform::ui::View>& view, platform::ui::Rect frame, double alpha,
             platform::Duration duration, std::function<void()> done = {});

// The localised text of `key`.
std::string text(std::string_view key);

}  // namespace services
}  // namespace app
