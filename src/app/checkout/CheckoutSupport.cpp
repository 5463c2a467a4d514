/*
 * Helpers shared by the checkout screens. They read values out of gateway JSON replies, turn an
 * order reply into OrderData, move work onto the main thread, and run the alerts and checks of the
 * reader flows (audio jack, Bluetooth binding, PIN entry, the embedded pay-way chooser). Callbacks
 * that outlive the call hold the screen or alert weakly, so a closed screen is neither kept alive
 * nor reached. The only outside state read is the stored reader serial, the request serial and the
 * current reader adapter.
 */
#include "app/checkout/CheckoutSupport.h"

#include <cstdio>

#include "app/data/OrderData.h"
#include "app/gateway/Request.h"
#include "app/shell/FeedbackHUD.h"
#include "app/util/AccountKeys.h"
#include "app/util/Common.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/net/UrlOpener.h"
#include "platform/store/Bundle.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/LeadingNumber.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "readers/PosManager.h"

namespace app::checkout {

namespace ui = platform::ui;
using platform::store::localizedString;

namespace {
constexpr const char* kBluetoothSettingsURL = "prefs:root=Bluetooth";
}  // namespace

std::string formatText(const std::string& format, const std::string& text) {
    std::string out = format;
    // Only the first "%@" is replaced: "Pay %@ of %@" with "12.00" gives "Pay 12.00 of %@".
    if (auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, text);
    return out;
}

std::string describe(const nlohmann::ordered_json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    // Other kinds print as compact JSON: 5 gives "5", true gives "true", [1,2] gives "[1,2]".
    return value->dump();
}

// Each level must be an object, so "data":[…] or "result":"x" gives null rather than a match. The
// returned pointer points into `reply` and is only valid while `reply` lives unchanged.
const nlohmann::ordered_json* dataResult(const nlohmann::ordered_json& reply, const char* key) {
    if (!reply.is_object()) return nullptr;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return nullptr;
    auto result = data->find("result");
    if (result == data->end() || !result->is_object()) return nullptr;
    auto entry = result->find(key);
    return entry == result->end() ? nullptr : &*entry;
}

std::string dataResultText(const nlohmann::ordered_json& reply, const char* key) {
    const auto* entry = dataResult(reply, key);
    // A numeric code such as 0 gives the empty text, not "0".
    return entry && entry->is_string() ? entry->get<std::string>() : std::string();
}

std::optional<long long> integerOf(const nlohmann::ordered_json& reply, const char* key) {
    if (!reply.is_object()) return std::nullopt;
    auto entry = reply.find(key);
    if (entry == reply.end()) return std::nullopt;
    if (entry->is_number_integer()) return entry->get<long long>();
    if (entry->is_number_float()) {
        double v = entry->get<double>();
        // The bounds keep the cast inside long long's range. The cast truncates toward zero, so
        // 3.9 gives 3 and -3.9 gives -3. NaN fails both comparisons and gives nothing.
        if (v > -9.2e18 && v < 9.2e18) return static_cast<long long>(v);
        return std::nullopt;
    }
    if (entry->is_string()) return platform::text::leadingInteger(entry->get<std::string>());
    // Booleans, arrays, objects and null all end here with nothing.
    return std::nullopt;
}

std::string transactionSerial() {
    char serial[16];
    // Pads to at least six digits, so serial 42 gives "000042".
    std::snprintf(serial, sizeof serial, "%06ld", Request::currentSerial());
    return serial;
}

std::shared_ptr<OrderData> orderFromReply(const nlohmann::ordered_json& reply) {
    auto order = std::make_shared<OrderData>(reply);
    // Presence and emptiness are checked before the digit loop, so the loop never sees an empty
    // amount.
    if (!order->orderId() || order->orderId()->empty() || !order->orderAmt() || order->orderAmt()->empty())
        return nullptr;
    // An amount the checkout cannot read as fen is no order either.
    for (char c : *order->orderAmt())
        if (c < '0' || c > '9') return nullptr;
    return order;
}

void onMain(const std::weak_ptr<const void>& owner, std::function<void()> work) {
    if (platform::RunLoop::isMainThread()) {
        // On the main thread `work` runs before onMain returns, whether or not `owner` still
        // lives.
        work();
        return;
    }
    platform::postMain([owner, work = std::move(work)] {
        // `owner` is checked when the queued block runs, not when it was queued. Holding the lock
        // keeps the owner alive for the whole of `work`.
        if (auto alive = owner.lock()) work();
    });
}

std::string boundReaderSerial() {
    // A missing key and a stored empty serial both give "", and callers treat both as no reader
    // chosen.
    return platform::store::UserDefaults::standard().stringForKey(AccountKeys::kSerialNumber).value_or("");
}

void remindToCloseBluetooth(const std::shared_ptr<ui::ViewController>& screen) {
    auto alert = ui::AlertController::create("", "使用音频前,请关闭系统蓝牙");
    alert->addAction({"关闭", ui::AlertActionStyle::Default, [](const ui::AlertAction&) {
                          auto& opener = platform::UrlOpener::shared();
                          // When the opener reports it cannot open the URL, the button only closes
                          // the alert.
                          if (opener.canOpenURL(kBluetoothSettingsURL)) opener.openURL(kBluetoothSettingsURL);
                      }});
    alert->addAction({"取消", ui::AlertActionStyle::Cancel, {}});
    screen->presentViewController(alert, true);
}

bool bluetoothReaderReady(const std::shared_ptr<ui::ViewController>& screen, const char* prefix,
                          const std::string& otherFamily) {
    // The current adapter is asked quietly: it may be an audio one left from an earlier read or
    // from start-up's search, and with the jack empty its own answer would bring up its alert
    // about the missing reader over this Bluetooth payment.
    auto pos = readers::PosManager::current()->pos();
    // The jack is checked first, so a plugged-in audio reader stops the read before the serial is
    // looked at. With no adapter, `pos` is null and only the serial decides.
    if (pos && pos->readerInJack()) {
        Common::showMsgBox("您选择了蓝牙刷卡方式", "检测到您插入了音频,请拔出音频重试", screen);
        return false;
    }
    // An empty serial never starts with a non-empty prefix, so having no reader chosen also ends
    // in the other-family alert.
    if (!boundReaderSerial().starts_with(prefix)) {
        showOtherReaderBound(screen, otherFamily);
        return false;
    }
    return true;
}

void bindingChecked(const std::shared_ptr<ui::ViewController>& screen, const nlohmann::ordered_json& reply,
                    std::function<void()> toReaderList) {
    // The HUD goes before any branch, so every early return below leaves it hidden.
    ui::ProgressHUD::hideHUDForView(screen->view(), true);
    // The check did not go through: the screen says so, and nothing is known of the readers.
    const std::string code = replyText(reply, "respCode");
    // The order matters: a failed transport stays silent, no listed readers gives a message, a
    // reader already chosen gives nothing, and only the last case brings the alert.
    if (code == Request::kTimeoutCode || code == Request::kTransportFailureCode) return;
    if (!listsBoundReaders(reply)) {
        showMessage("您还未绑定蓝牙,请至'我的账户'绑定", screen);
        return;
    }
    if (!boundReaderSerial().empty()) return;
    auto alert = ui::AlertController::create("", "您还未选择蓝牙,请前往'我的刷卡器选择'");
    std::function<void(const ui::AlertAction&)> handler;
    // Without `toReaderList` the handler stays empty and "确认" only closes the alert.
    if (toReaderList) handler = [toReaderList](const ui::AlertAction&) { toReaderList(); };
    alert->addAction({"确认", ui::AlertActionStyle::Cancel, std::move(handler)});
    screen->presentViewController(alert, true);
}

std::optional<bool> swipePromptShown(const platform::events::Notification& n) {
    // A user info that is not an object gives the empty text, which maps to nothing like any value
    // other than "yes" or "no".
    std::string show = n.userInfo.is_object() ? replyText(n.userInfo, "showSwipe") : std::string();
    if (show == "yes") return true;
    if (show == "no") return false;
    return std::nullopt;
}

bool listsBoundReaders(const nlohmann::ordered_json& reply) {
    if (!reply.is_object()) return false;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return false;
    auto tsf = data->find("tsf");
    // Either a list or an object counts, but it needs at least one entry; "tsf":[], {} or a text
    // mean no bound readers.
    return tsf != data->end() && (tsf->is_array() || tsf->is_object()) && !tsf->empty();
}

std::string searchFailureMessage(const nlohmann::ordered_json& userInfo) {
    if (userInfo.is_object()) {
        // These are exact text matches; any other value, or no user info, falls through to the
        // generic connection-failure message.
        if (replyText(userInfo, "pipiNo") == "未搜索到匹配的蓝牙") return "未搜索到匹配的蓝牙,请重新搜索";
        if (replyText(userInfo, "pipiTimeOut") == "超时") return "蓝牙链接超时";
    }
    return "搜索到设备,但蓝牙连接失败,请重试";
}

void showOtherReaderBound(const std::shared_ptr<ui::ViewController>& screen, const std::string& message) {
    auto alert = ui::AlertController::create("请更改已绑定蓝牙", message);
    std::weak_ptr<ui::ViewController> weak = screen;
    alert->addAction({"确认", ui::AlertActionStyle::Default, [weak](const ui::AlertAction&) {
                          auto me = weak.lock();
                          // If the screen has gone or has no navigation controller, the button
                          // only closes the alert.
                          if (auto nav = me ? me->navigationController() : nullptr) nav->popViewController(true);
                      }});
    screen->presentViewController(alert, true);
}

std::shared_ptr<PayWayViewController> embedPayWayChooser(const std::shared_ptr<ui::ViewController>& host,
                                                         PayWayViewController::Receiver receiver) {
    auto chooser =
        std::dynamic_pointer_cast<PayWayViewController>(ui::Storyboard::instantiate("Main", "PayWayViewController"));
    // The cast yields null both when the scene cannot be built and when it builds another type; in
    // either case `host` is left untouched.
    if (!chooser) return nullptr;
    host->addChildViewController(chooser);
    // The chooser becomes a child controller and its view a subview of the host's view. The
    // returned pointer lets the caller keep it or take it away later.
    host->view()->addSubview(chooser->view());
    chooser->view()->setHidden(false);
    chooser->getpayWayTypeWithBlock(std::move(receiver));
    return chooser;
}

void presentPinPrompt(const std::shared_ptr<ui::ViewController>& screen,
                      std::function<void(const std::string&)> confirmed, std::function<void()> cancelled) {
    auto alert = ui::AlertController::create(localizedString("EnterBankCardPassword"), "");
    alert->addTextField([](ui::TextField& field) {
        field.setPlaceholder("密码");
        field.setSecureTextEntry(true);
        field.setKeyboardType(ui::KeyboardType::NumberPad);
    });
    // The confirm action holds the alert weakly so the alert does not own itself through its own
    // button. The entry is read from its single text field when the button is tapped.
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction({localizedString("Confirm"), ui::AlertActionStyle::Default,
                      [weakAlert, confirmed = std::move(confirmed)](const ui::AlertAction&) {
                          if (auto a = weakAlert.lock()) confirmed(a->textFields().front()->text());
                      }});
    // The cancel button keeps its place and look whether or not it has work of its own.
    std::function<void(const ui::AlertAction&)> onCancel;
    if (cancelled) onCancel = [cancelled = std::move(cancelled)](const ui::AlertAction&) { cancelled(); };
    alert->addAction({localizedString("cancel"), ui::AlertActionStyle::Cancel, std::move(onCancel)});
    screen->presentViewController(alert, true);
}

void showMessage(const std::string& message, const std::shared_ptr<ui::ViewController>& fallback) {
    auto window = ui::Application::shared().keyWindow();
    // With no key window or no top controller, `fallback` presents the message.
    std::shared_ptr<ui::ViewController> top = window ? window->topViewController() : nullptr;
    Common::showMsgBox("", message, top ? top : fallback);
}

bool sayReadEnded(const std::shared_ptr<ui::ViewController>& screen, ui::View& prompt, ReadEnd how) {
    // A hidden prompt means no read is waiting, so nothing is shown and false tells the caller the
    // end was ignored.
    if (prompt.isHidden()) return false;
    prompt.setHidden(true);
    // An unplugged reader gets a modal message through showMessage; a read with no card gets a
    // brief toast on the screen's own view.
    if (how == ReadEnd::unplugged)
        showMessage(kNoReaderInJack, screen);
    else
        FeedbackHUD::showHUDAddedTo(screen->view(), kNoCardNumber);
    return true;
}

void popToRootAfter(const std::shared_ptr<ui::ViewController>& screen, platform::Duration delay) {
    std::weak_ptr<ui::ViewController> weak = screen;
    // A one-shot timer whose weak capture never keeps the screen alive; the pop is not animated.
    platform::Timer::scheduled(delay, false, [weak](platform::Timer&) {
        auto me = weak.lock();
        if (auto nav = me ? me->navigationController() : nullptr) nav->popToRootViewController(false);
    });
}

}  // namespace app::checkout
