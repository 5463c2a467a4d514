/*
 * A table-driven enum codec. pack finds the value's entry and turns its hexadecimal text into
 * bytes; unpack turns each entry's text into bytes and compares them with the input slice. Inputs
 * that are short or match nothing go to the virtual unmatched() hook, so a subclass chooses the
 * fallback.
 */
#include "sdk/mx/model/NVAbstractEnumSerializer.h"

#include <algorithm>

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

std::vector<std::int32_t> NVAbstractEnumSerializer::enums() const {
    std::vector<std::int32_t> out;
    for (const auto& e : table_) out.push_back(e.value);
    return out;
}

std::vector<std::string> NVAbstractEnumSerializer::hexCmds() const {
    std::vector<std::string> out;
    for (const auto& e : table_) out.emplace_back(e.hexCmd);
    return out;
}

std::optional<Bytes> NVAbstractEnumSerializer::pack(const Value& value) const {
    const auto* n = std::get_if<std::int64_t>(&value);
    if (n == nullptr) return std::nullopt;
    for (const auto& e : table_) {
        // On duplicate values the first entry wins; with NVFilledTypeSerializer, value 0 packs as
        // the single byte 01.
        if (e.value == *n) return NVISOUtils::hexStr2Data(e.hexCmd);
    }
    return std::nullopt;
}

Value NVAbstractEnumSerializer::unpack(ByteView input, std::size_t offset, std::size_t length) const {
    // The whole input goes to unmatched(), so a subclass can tell empty input from a wrong code.
    if (!holds(input, offset, length)) return unmatched(input);
    ByteView slice = input.subspan(offset, length);
    for (const auto& e : table_) {
        auto code = NVISOUtils::hexStr2Data(e.hexCmd);
        // Comparing two ranges also requires equal length. An entry whose text does not decode is
        // skipped.
        if (code && std::equal(code->begin(), code->end(), slice.begin(), slice.end())) {
            return std::int64_t{e.value};
        }
    }
    return unmatched(input);
}

Value NVAbstractEnumSerializer::unmatched(ByteView) const { return std::monostate{}; }

}  // namespace mx
