/*
 * Sends the buzzer and light commands to the reader and discards their answers. The buzzer waits
 * for a time derived from its own beep pattern. The light uses the module's default wait.
 */
#include "sdk/mx/device/NVMXSignals.h"

#include <algorithm>
#include <limits>

#include "sdk/mx/device/SignalCommands.h"

namespace mx {

int NVMXBuzzer::waitSeconds(std::int32_t times, std::int32_t pertime, std::int32_t interval) {
    // The sum is done in 64 bits so large arguments cannot overflow int32. For example, times 3,
    // pertime 2 and interval 1 give 3 × (2 + 1) + 3 = 12 seconds.
    const std::int64_t wait = std::int64_t{times} * (std::int64_t{pertime} + interval) + 3;
    // Clamping keeps an out-of-range product inside int. Negative arguments can still give a
    // negative wait.
    return static_cast<int>(
        std::clamp<std::int64_t>(wait, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void NVMXBuzzer::callWithTimes(std::int32_t times, std::int32_t frequence, std::int32_t pertime,
                               std::int32_t interval) {
    (void)invoke(std::make_shared<NVCmdBuzzer>(times, frequence, pertime, interval),
                 waitSeconds(times, pertime, interval));
}

// The light name is unused, and the answer is discarded like the buzzer's.
void NVMXLight::operateLight(const std::string&, std::int32_t times, const NVColor& color, std::int32_t interval) {
    (void)invoke(std::make_shared<NVCmdoperateLight>(times, color, interval));
}

}  // namespace mx
