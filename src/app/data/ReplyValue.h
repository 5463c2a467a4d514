// Safe reads of reply dictionaries for the records: a missing entry, or one of an unexpected
// kind, reads as absent instead of throwing.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/data/BaseData.h"

namespace app {

using Dict = nlohmann::ordered_json;

// The entry `key` when it is an object, else null.
const Dict* replyObject(const Dict& dict, std::string_view key);
// The entry `key` when it is an array, else null.
const Dict* replyArray(const Dict& dict, std::string_view key);

// The text entry `key` of `dict` (a number gives its text); empty when absent or of another kind.
std::string replyText(const Dict& dict, std::string_view key);
// True when the reply's respCode is "0000".
bool replySucceeded(const Dict& reply);
// What the person is told of a refused or failed reply: its "respDesc", or kUnreadableReply
// when it has none (a reply that could not be read reaches the screens as an empty dictionary).
inline constexpr const char* kUnreadableReply = "服务器返回的数据有误,请稍后重试";
std::string replyMessage(const Dict& reply);

// Copies each listed text entry of `data` into its member (absent unless it is text).
template <class Record, std::size_t N>
void copyTexts(Record& record, const Dict& data, const std::pair<const char*, Text Record::*> (&table)[N]) {
    for (const auto& [key, member] : table) record.*member = BaseData::textEntry(data, key);
}

// Declares `name()` and `setter(value)` for the member `name##_`.
#define MPOS_PROPERTY(Type, name, setter)        \
    const Type& name() const { return name##_; } \
    void setter(Type value) { name##_ = std::move(value); }

}  // namespace app
