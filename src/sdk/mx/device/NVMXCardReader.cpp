#include "sdk/mx/device/NVMXCardReader.h"

namespace mx {

std::optional<std::vector<std::int32_t>> NVMXCardReader::lastReaderTypes() const {
    std::lock_guard lock(mutex_);
    return lastReaderTypes_;
}

void NVMXCardReader::setLastReaderTypes(std::optional<std::vector<std::int32_t>> types) {
    std::lock_guard lock(mutex_);
    lastReaderTypes_ = std::move(types);
}

CommandPtr NVMXCardReader::lastCmd() const {
    std::lock_guard lock(mutex_);
    return lastCmd_;
}

void NVMXCardReader::setLastCmd(CommandPtr command) {
    std::lock_guard lock(mutex_);
    lastCmd_ = std::move(command);
}

}  // namespace mx
