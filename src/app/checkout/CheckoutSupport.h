// Small pieces the checkout's screens share: texts formatted as the application's strings are
// ("%@" for one text), reply values read as text, and the transaction serial of a card read.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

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
// The stored serial "transLogNo" as six digits ("000000" when absent).
std::string transactionSerial();

}  // namespace app::checkout
