// The EMV tag dictionary: the 93 tags this SDK knows, each with its length rule and value form,
// in the dictionary's own order. Two tags appear twice (DF01, 9F35, 9F1E); the later row is the
// one found by tag. Built once, read-only afterwards, safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "sdk/mx/emv/NVEmvTag.h"

namespace mx {

class NVEmvTagDictionary {
  public:
    static const NVEmvTagDictionary& shared();

    // The entries in dictionary order.
    std::span<const NVEmvTag> entries() const { return entries_; }
    // The entry found by (normalised) tag, the later one where a tag appears twice; none for a
    // tag the dictionary does not hold.
    const NVEmvTag* find(std::int32_t tag) const;
    // The row number (1-based) of the entry `find` gives, 0 for none.
    std::size_t rowOf(std::int32_t tag) const;
    const std::map<std::int32_t, const NVEmvTag*>& tagMap() const { return tagMap_; }

  private:
    NVEmvTagDictionary();

    std::vector<NVEmvTag> entries_;
    std::map<std::int32_t, const NVEmvTag*> tagMap_;
};

}  // namespace mx
