#include "app/checkout/CheckoutSupport.h"

#include <cstdio>

#include "app/gateway/Request.h"

namespace app::checkout {

std::string formatText(const std::string& format, const std::string& text) {
    std::string out = format;
    if (auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, text);
    return out;
}

std::string describe(const nlohmann::ordered_json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    return value->dump();
}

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
    return entry && entry->is_string() ? entry->get<std::string>() : std::string();
}

std::string textOf(const nlohmann::ordered_json& reply, const char* key) {
    if (!reply.is_object()) return {};
    auto entry = reply.find(key);
    return entry != reply.end() && entry->is_string() ? entry->get<std::string>() : std::string();
}

std::string transactionSerial() {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%06ld", Request::currentSerial());
    return serial;
}

}  // namespace app::checkout
