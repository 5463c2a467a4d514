#include "app/gateway/LogRedaction.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/log/Redact.h"

namespace app {
namespace {

using platform::log::Sensitivity;

// Keys whose values are secrets or card data, and how each is shown.
std::optional<Sensitivity> sensitivityOf(std::string_view key) {
    // "payAcc" is a scanned wallet code: whoever holds it can pay with it. An order's remark
    // carries the card holder's name and bank details, and its description the card number of a
    // transfer or repayment (a mobile number otherwise, shown masked all the same). A card's
    // expiry and sequence number go with its number; a card holder's name and phone number are
    // the holder's own, and so are the names the card list, the profile and the records carry
    // ("name", "customerName", the payer's and the payee's) and the profile's e-mail and street
    // address.
    static constexpr std::array<std::string_view, 25> kSecrets = {
        "token",        "password",    "newPassword",      "cardPassword", "payInfo",
        "cardInfo",     "ICCardInfo",  "ICCardValidDate",  "ICCardSerial", "mobileMac",
        "validateCode", "img",         "headPic",          "signPicAscii", "imgSign",
        "sign",         "payAcc",      "orderRemark",      "realName",     "name",
        "customerName", "payUserName", "receiptsUserName", "email",        "customerAddr"};
    static constexpr std::array<std::string_view, 6> kCardNumbers = {"cardNo",  "accountNo", "cardNum",
                                                                     "certPid", "orderDesc", "fourPhone"};
    for (auto k : kSecrets)
        if (k == key) return Sensitivity::secret;
    for (auto k : kCardNumbers)
        if (k == key) return Sensitivity::cardNumber;
    return std::nullopt;
}

constexpr auto kReplaceInvalid = nlohmann::ordered_json::error_handler_t::replace;

void append(const nlohmann::ordered_json& value, std::string& line) {
    line += value.dump(-1, ' ', false, kReplaceInvalid);
}

// Writes `value` onto the line as one compact JSON text, sensitive values redacted, until the
// line passes `limit` characters: what follows would be cut, so a long reply is written only as
// far as the line shows it. False once the line has passed the limit.
bool write(const nlohmann::ordered_json& value, int depth, std::string& line, std::size_t limit) {
    if (depth > 16) {
        append("…", line);
    } else if (value.is_object()) {
        line += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) line += ',';
            first = false;
            append(key, line);
            line += ':';
            auto kind = sensitivityOf(key);
            if (kind && item.is_string())
                append(platform::log::redact(item.get_ref<const std::string&>(), *kind), line);
            else if (kind && item.is_number())  // a card number sent as a JSON number: masked all the same
                append(platform::log::redact(item.dump(), *kind), line);
            else if (kind && *kind == Sensitivity::secret)  // whatever it holds: its text is never shown
                append(platform::log::redact(std::string_view(), Sensitivity::secret), line);
            else if (!write(item, depth + 1, line, limit))
                return false;
            if (line.size() > limit) return false;
        }
        line += '}';
    } else if (value.is_array()) {
        line += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) line += ',';
            first = false;
            if (!write(item, depth + 1, line, limit)) return false;
        }
        line += ']';
    } else {
        append(value, line);
    }
    return line.size() <= limit;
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
    std::string line;
    write(dict, 0, line, maxLength);
    return cut(std::move(line), maxLength);
}

std::string redactedForLog(const RequestDict& dict, std::size_t maxLength) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, value] : dict.entries()) json[key] = value;
    return redactedForLog(json, maxLength);
}

}  // namespace app
