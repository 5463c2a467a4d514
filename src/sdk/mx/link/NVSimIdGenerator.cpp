/*
 * Keeps every serial counter in one heap table that is never freed, keyed by key descriptions.
 * Each NVSerialKey takes a distinct number from a process-wide atomic counter for its description.
 * Every draw, reset and clear takes the table's single mutex.
 */
#include "sdk/mx/link/NVSimIdGenerator.h"

#include <atomic>
#include <map>
#include <mutex>

namespace mx {

namespace {

struct ValueMap {
    std::mutex mutex;
    std::map<std::string, long> values;
};

ValueMap& valueMap() {
    static ValueMap* map = new ValueMap();  // never destroyed: serials may be drawn during exit
    return *map;
}

}  // namespace

NVSerialKey::NVSerialKey() {
    static std::atomic<std::uint64_t> next{1};
    description_ = "<NVSerialKey: " + std::to_string(next.fetch_add(1)) + ">";
}

long NVSimIdGenerator::serialId(const NVSerialKey& key, int plus) const {
    ValueMap& map = valueMap();
    std::lock_guard lock(map.mutex);
    auto it = map.values.find(key.description());
    long value = 1;
    if (it != map.values.end()) {
        // With maxValue 253 and plus 2: last 251 gives 253, which stays; last 253 gives 255, past
        // the maximum, so the value is 1.
        value = it->second + plus;
        if (value > maxValue_) value = 1;
    }
    map.values[key.description()] = value;
    return value;
}

void NVSimIdGenerator::clear(const NVSerialKey& key) const {
    ValueMap& map = valueMap();
    std::lock_guard lock(map.mutex);
    auto it = map.values.find(key.description());
    // A key without an entry stays absent, so its next draw is 1 rather than the step.
    if (it != map.values.end() && it->second != 0) it->second = 0;
}

void NVSimIdGenerator::clearAll() const {
    ValueMap& map = valueMap();
    std::lock_guard lock(map.mutex);
    map.values.clear();
}

}  // namespace mx
