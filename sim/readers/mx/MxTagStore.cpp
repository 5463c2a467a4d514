/*
 * Keeps values under tag bytes in a map guarded by one mutex, and builds the data a tagged MAC
 * covers by parsing the indication content as TLV and slicing the kept values.
 */
#include "sim/readers/mx/MxTagStore.h"

#include <algorithm>

#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// A tag number as the bytes the commands carry it in (1 to 3, most significant first).
Bytes tagBytes(std::uint32_t tag) {
    Bytes out;
    // Leading zero bytes are dropped, so 0x9F02 gives 9F 02 and 0x5A gives 5A.
    for (int shift = 16; shift >= 0; shift -= 8) {
        const auto b = static_cast<std::uint8_t>(tag >> shift);
        if (!out.empty() || b != 0) out.push_back(b);
    }
    return out;
}

}  // namespace

void MxTagStore::save(const Bytes& tag, Bytes value) {
    // An empty tag is ignored; a repeated tag replaces the earlier value.
    if (tag.empty()) return;
    std::lock_guard lock(mutex_);
    values_[tag] = std::move(value);
}

std::optional<Bytes> MxTagStore::value(const Bytes& tag) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(tag);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::map<Bytes, Bytes> MxTagStore::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void MxTagStore::clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
}

std::optional<Bytes> MxTagStore::indicated(ByteView indicationContent) const {
    auto entries = mxTlvParse(indicationContent);
    if (!entries) return std::nullopt;
    Bytes out;
    std::lock_guard lock(mutex_);
    for (const auto& [tag, numbers] : *entries) {
        // Each entry must carry exactly four bytes; one bad entry or unknown tag voids the whole
        // result. Empty content gives empty data, not none.
        if (numbers.size() != 4) return std::nullopt;
        auto kept = values_.find(tagBytes(tag));
        if (kept == values_.end()) return std::nullopt;
        const std::size_t offset = std::size_t{numbers[0]} << 8 | numbers[1];
        const std::size_t length = std::size_t{numbers[2]} << 8 | numbers[3];
        const Bytes& value = kept->second;
        // Clamped to the value: offset 4, length 16 on a 10-byte value takes bytes 4 to 9, and an
        // offset past the end takes nothing.
        const std::size_t from = std::min(offset, value.size());
        const std::size_t to = from + std::min(length, value.size() - from);
        out.insert(out.end(), value.begin() + static_cast<long>(from), value.begin() + static_cast<long>(to));
    }
    return out;
}

}  // namespace sim
