#include "app/data/BaseData.h"

namespace app {

BaseData::BaseData(const nlohmann::ordered_json& dict)
    : respCode_(textEntry(dict, "respCode")), respDesc_(textEntry(dict, "respDesc")) {}

Text BaseData::textEntry(const nlohmann::ordered_json& dict, std::string_view key) {
    if (!dict.is_object()) return std::nullopt;
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // Servers send some fields as JSON numbers ("cardIdx": 7); they are kept as their text
    // rather than lost.
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

}  // namespace app
