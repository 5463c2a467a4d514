#include "app/gateway/LogRedaction.h"

#include <array>
#include <limits>
#include <string_view>

#include "platform/log/Redact.h"
#include "platform/text/BoundedJson.h"

namespace app {
namespace {

using platform::log::Sensitivity;

// Keys whose values are secrets or card data, and how each is shown.
std::optional<Sensitivity> sensitivityOf(std::string_view key) {
    // "payAcc" is a scanned wallet code: whoever holds it can pay with it. An order's remark
    // carries the card holder's name and bank details, and its description the card number of a
    // transfer or repayment (a mobile number otherwise, shown masked all the same). A card's
    // expiry and sequence number go with its number; a card holder's name and phone number are
    // the holder's own.
    static constexpr std::array<std::string_view, 19> kSecrets = {
        "token",           "password",     "newPassword", "cardPassword", "payInfo", "cardInfo", "ICCardInfo",
        "ICCardValidDate", "ICCardSerial", "mobileMac",   "validateCode", "img",     "headPic",  "signPicAscii",
        "imgSign",         "sign",         "payAcc",      "orderRemark",  "realName"};
    static constexpr std::array<std::string_view, 6> kCardNumbers = {"cardNo",  "accountNo", "cardNum",
                                                                     "certPid", "orderDesc", "fourPhone"};
    for (auto k : kSecrets)
        if (k == key) return Sensitivity::secret;
    for (auto k : kCardNumbers)
        if (k == key) return Sensitivity::cardNumber;
    return std::nullopt;
}

nlohmann::ordered_json redactValue(const nlohmann::ordered_json& value, int depth) {
    if (depth > 16) return "…";
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        platform::text::ObjectBuilder entries(out);  // a reply may hold tens of thousands of keys
        constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
        for (const auto& [key, item] : value.items()) {
            auto kind = sensitivityOf(key);
            auto& slot = *entries.slot(key, kAny);
            if (kind && item.is_string())
                slot = platform::log::redact(item.get<std::string>(), *kind);
            else if (kind && *kind == Sensitivity::secret)
                slot = platform::log::redact(item.dump(), Sensitivity::secret);
            else
                slot = redactValue(item, depth + 1);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& item : value) out.push_back(redactValue(item, depth + 1));
        return out;
    }
    return value;
}

std::string cut(std::string text, std::size_t maxLength) {
    if (text.size() > maxLength) {
        while (maxLength > 0 && (static_cast<unsigned char>(text[maxLength]) & 0xC0) == 0x80) --maxLength;
        text.resize(maxLength);
        text += "…";
    }
    return text;
}

}  // namespace

std::string redactedForLog(const nlohmann::ordered_json& dict, std::size_t maxLength) {
    return cut(redactValue(dict, 0).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), maxLength);
}

std::string redactedForLog(const RequestDict& dict, std::size_t maxLength) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : dict.entries()) json[key] = value;
    return redactedForLog(json, maxLength);
}

}  // namespace app
