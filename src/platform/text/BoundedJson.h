// JSON from outside read in time linear in its size: objects keep their keys in document order
// and find them through an index while they are built, and the nesting depth and the keys of
// one object are bounded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace platform::text {

struct JsonBounds {
    int maxDepth = 64;             // objects and arrays nested in one another
    std::size_t maxKeys = 65'536;  // distinct keys of one object
};

enum class JsonError {
    None,
    NotJson,
    TooDeep,
    TooManyKeys,
};

// The value of `text` (a bare string, number or literal included). Nothing when the text is
// not JSON or passes a bound; `error`, when given, says which. A repeated key replaces the
// earlier value in the earlier place.
std::optional<nlohmann::ordered_json> readBoundedJson(std::string_view text, const JsonBounds& bounds = {},
                                                      JsonError* error = nullptr);

// Fills an ordered object in linear time: a key seen before gives its earlier slot, a new one
// a slot at the end. The object must be one and must not change through other hands meanwhile.
class ObjectBuilder {
  public:
    explicit ObjectBuilder(nlohmann::ordered_json& object);

    // The slot of `key`, or null when a new key would pass `maxKeys`.
    nlohmann::ordered_json* slot(std::string_view key, std::size_t maxKeys);
    std::size_t size() const { return map_.size(); }

  private:
    using Map = nlohmann::ordered_json::object_t;
    Map& map_;
    // Built once the object passes a few keys; small objects are searched in place.
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace platform::text
