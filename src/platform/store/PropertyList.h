// XML property lists (the resource files a bundle may carry): dict, array, string, integer,
// real, true, false, date and data, read into JSON (dict → object, array → array, date and
// data as their text), and JSON written back as one. Network access, DTD loading and entity expansion are off; nesting
// deeper than 64 levels is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::store {

// The root value of the property list in `text`, or nothing when it is not one.
std::optional<nlohmann::ordered_json> parsePropertyList(std::string_view text);
// The same for a file; nothing when it cannot be read.
std::optional<nlohmann::ordered_json> readPropertyList(const std::filesystem::path& file);
// The XML property list of `root`: objects as dict, arrays as array, texts as string, whole
// numbers as integer, other numbers as real, true and false; a null is an empty string.
std::string propertyListText(const nlohmann::ordered_json& root);

}  // namespace platform::store
