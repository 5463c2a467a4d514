// What the emulated reader keeps under tags in the payment-company mode: a value typed on the
// keypad (B104), a swiped card's account and tracks (D106). A MAC over tagged data (1A08) names
// tags in its indication content, each with two numbers; the reader reads them as an offset and a
// length into the value kept under the tag. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "sim/readers/mx/MxFrame.h"

namespace sim {

class MxTagStore {
  public:
    // Keeps `value` under `tag` (its one to three bytes); an empty tag keeps nothing.
    void save(const Bytes& tag, Bytes value);
    std::optional<Bytes> value(const Bytes& tag) const;
    std::map<Bytes, Bytes> all() const;
    void clear();

    // The data a MAC with this indication content covers after the host's own data: for each
    // TLV entry (tag, 4-byte value: offset and length, two bytes each, big-endian) the bytes of
    // the kept value from the offset, at most the length. None when the content is not such TLV
    // or names a tag nothing is kept under.
    std::optional<Bytes> indicated(ByteView indicationContent) const;

  private:
    mutable std::mutex mutex_;
    std::map<Bytes, Bytes> values_;
};

}  // namespace sim
