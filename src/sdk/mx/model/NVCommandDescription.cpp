/*
 * Binds each declared field to its codec instance and puts the fields in layout order.
 */
#include "sdk/mx/model/NVCommandDescription.h"

#include <algorithm>

namespace mx {

NVFieldDescription::NVFieldDescription(const NVInstructionField& declared, const NVSerializer& serializer)
    : declared_(&declared),
      field_(declared.property),
      name_(declared.name != nullptr ? declared.name : ""),
      type_{declared.type},
      serializer_(&serializer) {}

std::vector<NVFieldDescription> fieldDescriptions(std::span<const NVInstructionField> table) {
    std::vector<NVFieldDescription> out;
    out.reserve(table.size());
    for (const auto& declared : table) out.emplace_back(declared, declared.serializer());
    // A stable sort keeps declaration order among equal indexes: indexes 2, 1a, 1b come out as 1a,
    // 1b, 2.
    std::stable_sort(out.begin(), out.end(),
                     [](const NVFieldDescription& a, const NVFieldDescription& b) { return a.index() < b.index(); });
    return out;
}

}  // namespace mx
