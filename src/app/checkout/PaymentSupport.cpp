/*
 * Helpers the payment screens share. integerOf and replyMessage read fields of a gateway reply,
 * showMessage puts a message box over the topmost screen, and popToRootAfter returns a screen's
 * navigation stack to its root after a delay.
 */
#include "app/checkout/PaymentSupport.h"

#include "app/checkout/CheckoutSupport.h"
#include "app/util/Common.h"
#include "platform/core/Timer.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace app::checkout {

namespace ui = platform::ui;

std::optional<long long> integerOf(const nlohmann::ordered_json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto entry = reply.find(key);
    if (entry == reply.end()) return std::nullopt;
    if (entry->is_number_integer()) return entry->get<long long>();
    // A float is cut toward zero, so 12.9 gives 12; values beyond about ±9.2e18 would not fit a
    // long long and give no value.
    if (entry->is_number_float()) {
        double v = entry->get<double>();
        if (v > -9.2e18 && v < 9.2e18) return static_cast<long long>(v);
        return std::nullopt;
    }
    // Text goes through the leading-integer reader. Booleans, null, arrays and objects give no
    // value.
    if (entry->is_string()) return platform::text::leadingInteger(entry->get<std::string>());
    return std::nullopt;
}

std::string replyMessage(const nlohmann::ordered_json& reply) {
    std::string text = textOf(reply, "respDesc");
    return text.empty() ? kUnreadableReply : text;
}

void showMessage(const std::string& message, const std::shared_ptr<ui::ViewController>& fallback) {
    auto window = ui::Application::shared().keyWindow();
    // With no key window or no top controller, the box goes over fallback instead.
    std::shared_ptr<ui::ViewController> top = window ? window->topViewController() : nullptr;
    Common::showMsgBox("", message, top ? top : fallback);
}

void popToRootAfter(const std::shared_ptr<ui::ViewController>& screen, platform::Duration delay) {
    std::weak_ptr<ui::ViewController> weak = screen;
    // The timer holds the screen only weakly: a screen gone before the delay ends, or one without
    // a navigation controller, leaves the stack alone.
    platform::Timer::scheduled(delay, false, [weak](platform::Timer&) {
        auto me = weak.lock();
        if (auto nav = me ? me->navigationController() : nullptr) nav->popToRootViewController(false);
    });
}

}  // namespace app::checkout
