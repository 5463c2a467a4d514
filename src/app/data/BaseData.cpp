#include "app/data/BaseData.h"

namespace app {

BaseData::BaseData(const nlohmann::ordered_json& dict)
    : respCode_(textEntry(dict, "respCode")), respDesc_(textEntry(dict, "respDesc")) {}

Text BaseData::textEntry(const nlohmann::ordered_json& dict, std::string_view key) {
    if (!dict.is_object()) return std::nullopt;
    auto it = dict.find(key);
    if (it == dict.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace app
