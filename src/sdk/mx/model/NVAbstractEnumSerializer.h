// Enum codecs: a small integer value coded as one of a fixed list of byte codes. A concrete
// codec is a class with a constant table of {value, code as hexadecimal text} pairs, so the
// value and code lists always have the same length. Answer values are assigned as integers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mx/model/NVSerializer.h"

namespace mx {

struct EnumEntry {
    std::int32_t value;
    std::string_view hexCmd;  // the code as hexadecimal text, two digits a byte
};

class NVAbstractEnumSerializer : public NVSerializer {
  public:
    static constexpr unsigned kPacks = kKindNumber;
    static constexpr unsigned kUnpacks = kKindNumber;
    static constexpr AssignKind kAssign = AssignKind::Integer;

    // The two parallel lists of the table.
    std::vector<std::int32_t> enums() const;
    std::vector<std::string> hexCmds() const;

    // The code of the first entry equal to the number; nothing for a value that is not a
    // number or not in the table.
    std::optional<Bytes> pack(const Value& value) const override;
    // The value of the first code equal to the `length` bytes at `offset`; no value when they
    // are not all there or match no code (see unmatched()).
    Value unpack(ByteView input, std::size_t offset, std::size_t length) const override;
    AssignKind assignKind() const override { return kAssign; }

  protected:
    explicit NVAbstractEnumSerializer(std::span<const EnumEntry> table) : table_(table) {}
    // What an answer that matches no code reads as; `input` is the whole input.
    virtual Value unmatched(ByteView input) const;

  private:
    std::span<const EnumEntry> table_;
};

// A concrete enum codec over the constant table Self::kTable.
template <class Self>
class NVEnumSerializer : public NVAbstractEnumSerializer {
  public:
    static const Self& instance() {
        static const Self codec;
        return codec;
    }
    // The length of the codes when they all have one (every table has); 0 for an empty table.
    static constexpr int packedWidth(unsigned) {
        std::size_t digits = 0;
        for (const EnumEntry& e : Self::kTable) {
            if (digits != 0 && e.hexCmd.size() != digits) return 0;
            digits = e.hexCmd.size();
        }
        return static_cast<int>(digits / 2);
    }

  protected:
    NVEnumSerializer() : NVAbstractEnumSerializer(Self::kTable) {}
};

}  // namespace mx
