// Small pieces the checkout's screens share: texts formatted as the application's strings are
// ("%@" for one text), reply values read as text or numbers, the transaction serial of a card
// read, the order an order reply carries, the steps the checkout and the balance enquiry take
// alike on their reader roads, the message box over whatever the person sees, and the return to
// the root after a pause.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/checkout/PayWayViewController.h"
#include "app/data/ReplyValue.h"
#include "platform/core/Clock.h"
#include "platform/events/NotificationCenter.h"
#include "readers/PosResponse.h"

namespace platform::ui {
class ViewController;
}

namespace app {
class OrderData;
}

namespace app::checkout {

// `format` with its first "%@" replaced by `text` (the format unchanged when it has none).
std::string formatText(const std::string& format, const std::string& text);
// A reply entry as text: a text as it stands, a number or boolean by its digits or word, a
// list or object as JSON; an absent entry or null gives the empty text.
std::string describe(const nlohmann::ordered_json* value);
// The entry at data/result/<key> of a reply: null when any step is missing.
const nlohmann::ordered_json* dataResult(const nlohmann::ordered_json& reply, const char* key);
// That entry when it is a text (a result code), else the empty text.
std::string dataResultText(const nlohmann::ordered_json& reply, const char* key);
// The top-level entry `key` read as an integer, as a number or as the digits its text starts
// with ("1", 1 and "1.0" give 1); nothing when absent, null or not a number.
std::optional<long long> integerOf(const nlohmann::ordered_json& reply, const char* key);
// The stored serial "transLogNo" as six digits ("000000" when absent).
std::string transactionSerial();

// The order a "0000" RequestOrder reply carries; nothing when its order id or amount is missing,
// empty or not text, or the amount is not fen as digits (such a reply must not reach the checkout).
std::shared_ptr<OrderData> orderFromReply(const nlohmann::ordered_json& reply);

// The reader roads.

// The checkout's words for a read that gave no card number and for a card read with no reader
// in the jack.
inline constexpr const char* kNoCardNumber = "卡号没有获取的，请重新刷";
inline constexpr const char* kNoReaderInJack = "未检测到刷卡头,请插入重试";

// How a read ended without a card: the reader's time-out or error (kind -1), or the reader
// pulled out of the jack.
enum class ReadEnd { noCard, unplugged };

// What the reader manager's adapter reports to for a screen: it holds the screen weakly, so a
// reader never keeps a closed screen alive or reaches it. A read that ends without a card (the
// reader's time-out or error, reported as kind -1, or the reader unplugged) is the screen's
// `readEnded`.
template <class Screen>
class ReaderLink final : public readers::PosResponse {
  public:
    explicit ReaderLink(std::weak_ptr<Screen> screen) : screen_(std::move(screen)) {}
    void posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model) override {
        if (auto s = screen_.lock()) s->posResponseDataWithCardInfoModel(std::move(model));
    }
    void onDeviceKind(int kind) override {
        if (kind != -1) return;
        if (auto s = screen_.lock()) s->readEnded(ReadEnd::noCard);
    }
    void onDeviceUnPlugged() override {
        if (auto s = screen_.lock()) s->readEnded(ReadEnd::unplugged);
    }

  private:
    std::weak_ptr<Screen> screen_;
};

// A read that ended without a card while `screen`'s card prompt waited for it: the prompt goes,
// and the person is told (the toast on the screen, or the message for a reader no longer in the
// jack). False, and nothing is shown, when the prompt is not up: a read that has given its card,
// or a reader unplugged after it, leaves the screen as it is.
bool sayReadEnded(const std::shared_ptr<platform::ui::ViewController>& screen, platform::ui::View& prompt, ReadEnd how);

// Runs `work` at once on the main thread; from any other thread it is queued to the main loop
// and runs there only if `owner` still lives.
void onMain(const std::weak_ptr<const void>& owner, std::function<void()> work);

// The bound reader's serial number as the account area stored it ("SerialNumber"; empty when
// none). Its first two letters name the family: "KT" Itavo, "RW" Dacoria.
std::string boundReaderSerial();
// Before an audio-jack read: the reminder to switch the system's Bluetooth off ("关闭" opens its
// settings, "取消" only closes it).
void remindToCloseBluetooth(const std::shared_ptr<platform::ui::ViewController>& screen);
// Whether a Bluetooth read may start: no reader in the headset jack and a bound reader whose
// serial begins with `prefix`. When not, the person is told (`otherFamily` is the message of the
// alert that leaves the screen) and nothing starts.
bool bluetoothReaderReady(const std::shared_ptr<platform::ui::ViewController>& screen, const char* prefix,
                          const std::string& otherFamily);
// Whether a reply to the reader-binding check lists bound readers ("data"/"tsf" holds entries).
bool listsBoundReaders(const nlohmann::ordered_json& reply);
// The reply to the reader-binding check: the check's HUD over `screen` goes; a check that did not
// go through (time-out, no connection) says nothing more here, as the screen shows why; no bound reader is
// said in a message box; bound readers but none chosen on this device ("SerialNumber") bring
// the alert that points to the reader list, whose "确认" runs `toReaderList` (none: it only
// closes).
void bindingChecked(const std::shared_ptr<platform::ui::ViewController>& screen, const nlohmann::ordered_json& reply,
                    std::function<void()> toReaderList);
// What a "startswipe" notice asks of the card prompt: shown (true) or hidden (false) for the
// Dacoria manager's "showSwipe" of "yes" or "no"; nothing for any other notice.
std::optional<bool> swipePromptShown(const platform::events::Notification& n);
// The message of a failed Itavo Bluetooth search, chosen from its notice's user info.
std::string searchFailureMessage(const nlohmann::ordered_json& userInfo);
// The alert of a reader of the other family bound: "确认" pops `screen`.
void showOtherReaderBound(const std::shared_ptr<platform::ui::ViewController>& screen, const std::string& message);
// The card PIN prompt over `screen` (a secure number field): "确定" hands the entry to
// `confirmed`; "取消" only closes it or, given `cancelled`, runs that (a Dacoria read ends so).
void presentPinPrompt(const std::shared_ptr<platform::ui::ViewController>& screen,
                      std::function<void(const std::string&)> confirmed, std::function<void()> cancelled);
// The same prompt for a screen's own steps, which run only while the screen lives.
template <class Screen>
void showPinPrompt(const std::shared_ptr<Screen>& screen, void (Screen::*confirmed)(const std::string&),
                   void (Screen::*cancelled)() = nullptr) {
    std::weak_ptr<Screen> weak = screen;
    std::function<void()> cancel;
    if (cancelled)
        cancel = [weak, cancelled] {
            if (auto me = weak.lock()) ((*me).*cancelled)();
        };
    presentPinPrompt(
        screen,
        [weak, confirmed](const std::string& entry) {
            if (auto me = weak.lock()) ((*me).*confirmed)(entry);
        },
        std::move(cancel));
}

// The reader-kind chooser laid over `host`'s view as its child controller, shown, with `receiver`
// installed; none when the storyboard has no chooser.
std::shared_ptr<PayWayViewController> embedPayWayChooser(const std::shared_ptr<platform::ui::ViewController>& host,
                                                         PayWayViewController::Receiver receiver);

// A one-button message box showing `message`, presented by the controller on top of the key
// window (a screen that has just left its stack, or an alert already up, still lets the
// message reach the person), else by `fallback`.
void showMessage(const std::string& message, const std::shared_ptr<platform::ui::ViewController>& fallback);

// Pops `screen`'s navigation controller to its root after `delay` of clock time, unless the
// screen has gone by then.
void popToRootAfter(const std::shared_ptr<platform::ui::ViewController>& screen, platform::Duration delay);

}  // namespace app::checkout
