// Small pieces the checkout's screens share: texts formatted as the application's strings are
// ("%@" for one text), reply values read as text or numbers, the transaction serial of a card
// read, what the reader roads tell the person, the message box over whatever the person sees,
// and the return to the root after a pause.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/checkout/PayWayViewController.h"
#include "platform/core/Clock.h"

namespace platform::ui {
class ViewController;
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
// The top-level entry `key` of a reply when it is a text, else the empty text.
std::string textOf(const nlohmann::ordered_json& reply, const char* key);
// The top-level entry `key` read as an integer, as a number or as the digits its text starts
// with ("1", 1 and "1.0" give 1); nothing when absent, null or not a number.
std::optional<long long> integerOf(const nlohmann::ordered_json& reply, const char* key);
// The stored serial "transLogNo" as six digits ("000000" when absent).
std::string transactionSerial();

// What the person is told of a reply: its "respDesc", or kUnreadableReply when it has none (a
// reply that could not be read reaches the screens as an empty dictionary).
inline constexpr const char* kUnreadableReply = "服务器返回的数据有误,请稍后重试";
std::string replyMessage(const nlohmann::ordered_json& reply);

// The reader roads. Whether a reply to the reader-binding check lists bound readers
// ("data"/"tsf" holds entries).
bool listsBoundReaders(const nlohmann::ordered_json& reply);
// The message of a failed Itavo Bluetooth search, chosen from its notice's user info.
std::string searchFailureMessage(const nlohmann::ordered_json& userInfo);
// The alert of a reader of the other family bound: "确认" pops `screen`.
void showOtherReaderBound(const std::shared_ptr<platform::ui::ViewController>& screen, const std::string& message);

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
