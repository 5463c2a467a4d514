// The card-reader module (module type 14): what it remembers between operations. The reader
// kinds of its last open are written by the event maker of an asynchronous open on a background
// thread and read by the EMV controller, so they are guarded.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sdk/mx/model/NVDeviceCommand.h"

namespace mx {

class NVMXCardReader {
  public:
    static constexpr std::int32_t kStandardModuleType = 14;

    // The reader kinds that answered the last open, or none (from the start of each open until
    // its answer, and after a failed one).
    std::optional<std::vector<std::int32_t>> lastReaderTypes() const;
    void setLastReaderTypes(std::optional<std::vector<std::int32_t>> types);

    // The command of the last asynchronous open, or none.
    CommandPtr lastCmd() const;
    void setLastCmd(CommandPtr command);

  private:
    mutable std::mutex mutex_;
    std::optional<std::vector<std::int32_t>> lastReaderTypes_;
    CommandPtr lastCmd_;
};

}  // namespace mx
