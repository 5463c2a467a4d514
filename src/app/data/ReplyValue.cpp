// Safe reads of reply dictionaries.
#include "app/data/ReplyValue.h"

namespace app {
namespace {

// Returns null when dict is not an object or has no entry `key`. Otherwise it returns a pointer
// into dict, valid only while dict lives unchanged.
const Dict* entry(const Dict& dict, std::string_view key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

}  // namespace

// The kind check runs on the result of entry(), so a dict that is not an object also gives null.
const Dict* replyObject(const Dict& dict, std::string_view key) {
    const Dict* value = entry(dict, key);
    return value && value->is_object() ? value : nullptr;
}

const Dict* replyArray(const Dict& dict, std::string_view key) {
    const Dict* value = entry(dict, key);
    return value && value->is_array() ? value : nullptr;
}

std::string replyText(const Dict& dict, std::string_view key) { return BaseData::textEntry(dict, key).value_or(""); }

// The comparison is on replyText's result, so an absent respCode counts as failure.
bool replySucceeded(const Dict& reply) { return replyText(reply, "respCode") == "0000"; }

std::string replyMessage(const Dict& reply) {
    std::string text = replyText(reply, "respDesc");
    return text.empty() ? kUnreadableReply : text;
}

}  // namespace app
