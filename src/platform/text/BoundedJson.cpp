/*
 * Parses JSON through nlohmann's SAX interface into an ordered value, checking the depth and
 * key-count bounds as containers open and keys arrive. Builder keeps a stack of frames, one per
 * open container. Each value goes into the innermost frame, either appended to an array or written
 * into the slot an ObjectBuilder gives for the pending key. ObjectBuilder appends to the ordered
 * map's underlying vector. It switches from linear search to a hash index once an object holds
 * kIndexFrom keys.
 */
#include "platform/text/BoundedJson.h"

#include <memory>
#include <vector>

namespace platform::text {
namespace {

using Json = nlohmann::ordered_json;

// Below this many keys a search through the object beats an index.
constexpr std::size_t kIndexFrom = 16;

// SAX events into an ordered value, one builder per open object.
class Builder {
  public:
    explicit Builder(const JsonBounds& bounds) : bounds_(bounds) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return put(v); }
    bool string(Json::string_t& v) { return put(std::move(v)); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t& k) {
        // The key waits in the innermost frame until the next value is placed.
        frames_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        // A bound error recorded earlier is kept; only a failure with nothing recorded becomes
        // NotJson.
        if (error_ == JsonError::None) error_ = JsonError::NotJson;
        return false;
    }

    Json& root() { return root_; }
    JsonError error() const { return error_; }

  private:
    // node points into its parent's storage and stays valid because the parent gets no new entries
    // until this frame is popped.
    struct Frame {
        Json* node;
        std::unique_ptr<ObjectBuilder> object;  // for an object
        std::string key;                        // the key of the value to come
    };

    Json* place(Json&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = frames_.back();
        if (!f.object) {
            auto& array = f.node->get_ref<Json::array_t&>();
            array.push_back(std::move(v));
            return &array.back();
        }
        // A repeated key gets its earlier slot, so the later value overwrites the earlier one in
        // place.
        Json* slot = f.object->slot(f.key, bounds_.maxKeys);
        if (!slot) {
            error_ = JsonError::TooManyKeys;
            return nullptr;
        }
        *slot = std::move(v);
        return slot;
    }

    bool put(Json&& v) { return place(std::move(v)) != nullptr; }

    bool open(Json&& container) {
        // frames_ counts the open containers. With maxDepth 64, the 64th nested container opens
        // (63 frames open) and the 65th is refused. With 0, only a bare scalar is accepted.
        if (static_cast<int>(frames_.size()) >= bounds_.maxDepth) {
            error_ = JsonError::TooDeep;
            return false;
        }
        bool isObject = container.is_object();
        Json* node = place(std::move(container));
        if (!node) return false;
        // The container is placed in its parent before the frame is pushed, so the frame points at
        // its final location.
        frames_.push_back({node, isObject ? std::make_unique<ObjectBuilder>(*node) : nullptr, {}});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    JsonBounds bounds_;
    Json root_;
    std::vector<Frame> frames_;
    JsonError error_ = JsonError::None;
};

}  // namespace

ObjectBuilder::ObjectBuilder(nlohmann::ordered_json& object) : map_(object.get_ref<Map&>()) {}

nlohmann::ordered_json* ObjectBuilder::slot(std::string_view key, std::size_t maxKeys) {
    // ordered_map is a vector of pairs underneath; its own insert searches it from the start.
    auto& entries = static_cast<Map::Container&>(map_);
    if (index_.empty()) {
        for (auto& [k, v] : entries)
            if (k == key) return &v;
        // The first miss with at least kIndexFrom entries indexes every existing key once; for
        // example, the 17th distinct key triggers an index over the first 16.
        if (entries.size() >= kIndexFrom) {
            index_.reserve(entries.size() * 2);
            for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].first, i);
        }
    } else if (auto it = index_.find(std::string(key)); it != index_.end()) {
        return &entries[it->second].second;
    }
    // The bound applies only to new keys: with maxKeys 3, a fourth distinct key fails while
    // repeats of the first three still succeed.
    if (entries.size() >= maxKeys) return nullptr;
    // entries.size() before the append is the new pair's position.
    if (!index_.empty()) index_.emplace(std::string(key), entries.size());
    entries.emplace_back(std::string(key), nlohmann::ordered_json());
    return &entries.back().second;
}

std::optional<nlohmann::ordered_json> readBoundedJson(std::string_view text, const JsonBounds& bounds,
                                                      JsonError* error) {
    Builder builder(bounds);
    bool ok = nlohmann::ordered_json::sax_parse(text, &builder);
    // sax_parse can fail without the builder recording why; that case reads as NotJson.
    JsonError why = ok ? JsonError::None : builder.error() == JsonError::None ? JsonError::NotJson : builder.error();
    if (error) *error = why;
    if (why != JsonError::None) return std::nullopt;
    return std::move(builder.root());
}

}  // namespace platform::text
