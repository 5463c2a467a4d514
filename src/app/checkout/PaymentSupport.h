// Small pieces the screens of the other ways to pay share: reply values read as numbers, the
// message box over whatever the person sees, and the return to the root after a pause.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Clock.h"

namespace platform::ui {
class ViewController;
}

namespace app::checkout {

// The top-level entry `key` read as an integer, as a number or as the digits its text starts
// with ("1", 1 and "1.0" give 1); nothing when absent, null or not a number.
std::optional<long long> integerOf(const nlohmann::ordered_json& reply, const char* key);

// What the person is told of a reply: its "respDesc", or kUnreadableReply when it has none (a
// reply that could not be read reaches the screens as an empty dictionary).
inline constexpr const char* kUnreadableReply = "服务器返回的数据有误,请稍后重试";
std::string replyMessage(const nlohmann::ordered_json& reply);

// A one-button message box showing `message`, presented by the controller on top of the key
// window (so a second message after a first still reaches the person), else by `fallback`.
void showMessage(const std::string& message, const std::shared_ptr<platform::ui::ViewController>& fallback);

// Pops `screen`'s navigation controller to its root after `delay` of clock time, unless the
// screen has gone by then.
void popToRootAfter(const std::shared_ptr<platform::ui::ViewController>& screen, platform::Duration delay);

}  // namespace app::checkout
