// Serial numbers per key object. The counters live in one process-wide table keyed by the key's
// description, shared by every generator, so two generators drawing under one key continue one
// sequence: the link's request serials (1, 3, …, 253, 1, …) and the executor's connection and
// command serials (1, 2, …, 999999, 1, …).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mx {

// A key object: its description is unique in the process.
class NVSerialKey {
  public:
    NVSerialKey();
    NVSerialKey(const NVSerialKey&) = delete;
    NVSerialKey& operator=(const NVSerialKey&) = delete;
    const std::string& description() const { return description_; }

  private:
    std::string description_;
};

class NVSimIdGenerator {
  public:
    explicit NVSimIdGenerator(long maxValue) : maxValue_(maxValue) {}  // initWithMaxValue:

    long maxValue() const { return maxValue_; }
    // The next value for `key`: the last one plus `plus`, or 1 when that passes maxValue or when
    // the key has no counter yet. One lock serialises every draw of the process.
    long serialId(const NVSerialKey& key, int plus) const;
    long serialId(const NVSerialKey& key) const { return serialId(key, 1); }
    // Resets the key's counter to 0 (when it has one that is not 0): the next value is the step.
    void clear(const NVSerialKey& key) const;
    // Forgets every counter of the process: every key starts again at 1.
    void clearAll() const;

  private:
    long maxValue_;
};

}  // namespace mx
