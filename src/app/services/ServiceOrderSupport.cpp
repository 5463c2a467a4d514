#include "app/services/ServiceOrderSupport.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "app/checkout/CheckoutSupport.h"
#include "app/checkout/OrderViewController.h"
#include "app/shell/getOrderTypeProtocol.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/store/Bundle.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"

namespace app::services {

namespace ui = platform::ui;

bool matchStringFormat(const std::string& text, const std::string& pattern) {
    try {
        return std::regex_match(text, std::regex(pattern));
    } catch (const std::regex_error&) {
        return false;  // a pattern of our own; a broken one matches nothing
    }
}

AmountCheck rechargeAmount(const std::string& text) {
    // "%.2f" of the text read as a number (non-numeric text reads as zero, "1e3" as 1000).
    double value = platform::text::leadingDecimal(text).value_or(0);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string fixed = buffer;
    if (fixed.size() > 9 || text.empty() || !matchStringFormat(fixed, kAmountPattern) || fixed == "0.00")
        return {{}, kEnterAmountKey};
    if (!matchStringFormat(text, kAmountPattern)) return {{}, kCorrectPriceKey};
    std::erase(fixed, '.');
    return {fixed, {}};
}

AmountCheck transferAmount(const std::string& text) {
    if (!matchStringFormat(text, kAmountPattern)) return {{}, "Highest2bit"};
    // The whole part without its leading zeros: seven digits or more is a million yuan or more,
    // with or without decimals.
    std::string whole = text.substr(0, text.find('.'));
    whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
    if (whole.size() >= 7) return {{}, "Highest"};
    if (text.size() >= 10) return {{}, "InputCorrectAmount"};
    // Nothing to transfer: no digit but zeros ("0", "0.00").
    if (text.find_first_not_of("0.") == std::string::npos) return {{}, "InputCorrectAmount"};
    return {Common::orderAmtFormat(text), {}};
}

std::string refusalText(const Dict& reply) {
    // A success that carries no usable order says so, not its "成功".
    if (BaseData::textEntry(reply, "respCode") == std::optional<std::string>("0000")) return kUnreadableReply;
    return replyMessage(reply);
}

bool joinRemark(const std::vector<std::string>& parts, std::string& remark) {
    remark.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].find_first_of(",|") != std::string::npos) {
            remark.clear();
            return false;
        }
        if (i) remark += ",";
        remark += parts[i];
    }
    return true;
}

std::shared_ptr<OrderViewController> checkoutFor(const std::shared_ptr<OrderData>& order,
                                                 const std::shared_ptr<ui::NavigationController>& nav) {
    auto checkout =
        std::dynamic_pointer_cast<OrderViewController>(ui::Storyboard::instantiate("Main", "OrderViewController"));
    if (!checkout) return nullptr;
    checkout->setOrderData(order);
    if (nav) {
        for (const auto& vc : nav->viewControllers()) {
            if (vc->className() != "MallViewController") continue;
            if (auto mall = std::dynamic_pointer_cast<getOrderTypeProtocol>(vc)) checkout->setDelegate(mall);
        }
    }
    return checkout;
}

void animate(const std::shared_ptr<ui::View>& view, ui::Rect frame, double alpha, platform::Duration duration,
             std::function<void()> done) {
    if (!view) return;
    const ui::Rect from = view->frame();
    const double fromAlpha = view->alpha();
    // The frame is the end state at once (touches and layout read it); only the drawing travels
    // there, on the clock, whatever the rate at which frames are drawn.
    view->setFrame(frame);
    view->animateFrameFrom(from, duration);
    const platform::Instant begin = platform::now();
    std::weak_ptr<ui::View> weak = view;
    // The fade reads the clock at each step; the last step lands the end state and runs `done`.
    auto step = [weak, fromAlpha, alpha, begin, duration, done](platform::Timer& timer) {
        auto v = weak.lock();
        if (!v) return timer.invalidate();
        const platform::Duration passed = platform::now() - begin;
        if (passed < duration) {
            v->setAlpha(fromAlpha + (alpha - fromAlpha) * (std::chrono::duration<double>(passed) /
                                                           std::chrono::duration<double>(duration)));
            return;
        }
        v->setAlpha(alpha);
        timer.invalidate();
        if (done) done();
    };
    if (fromAlpha == alpha || duration <= platform::Duration::zero()) {
        platform::Timer::scheduled(std::max(duration, platform::Duration(1)), false, step);
        return;
    }
    platform::Timer::scheduled(kFadeStep, true, step);
}

std::string text(std::string_view key) { return platform::store::localizedString(key); }

}  // namespace app::services
