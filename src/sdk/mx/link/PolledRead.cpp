/*
 * Gathers bytes from the queue into a local buffer until it holds offset plus count, then returns
 * only the part after the offset. Each pass pulls just what is still missing, checks the
 * whole-second deadline and sleeps one poll interval. The buffer and every pulled chunk are wiped
 * once copied.
 */
#include "sdk/mx/link/PolledRead.h"

#include <chrono>

#include "platform/core/Clock.h"
#include "sdk/mx/link/NVDataFramePackage.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(350);

}  // namespace

std::optional<Bytes> pollRead(NVDataQueue& queue, std::uint32_t count, std::uint32_t offset, int timeoutSeconds,
                              ErrorPtr* error) {
    const std::int64_t start = wholeSecondsNow();
    // Bytes to collect before returning: count 4 at offset 2 gathers 6 and returns bytes 2..5.
    const std::size_t target = static_cast<std::size_t>(count) + offset;
    // What it reads may be a typed password: its own copies are wiped before they go.
    Bytes buffer;
    buffer.reserve(target);
    while (true) {
        if (buffer.size() >= target) {
            Bytes read(buffer.begin() + offset, buffer.begin() + static_cast<long>(target));
            wipeBytes(buffer);
            return read;
        }
        const std::size_t need = target - buffer.size();
        if (queue.size() > 0) {
            Bytes more = queue.pull(static_cast<std::uint32_t>(need));
            appendWiping(buffer, more);
            wipeBytes(more);
            // A pull that completes the read goes straight back to the size check, with no
            // deadline test and no sleep.
            if (buffer.size() >= target) continue;
        }
        // The deadline is tested after a pull, so bytes arriving on the last pass still count. The
        // comparison is strict, so 1 s fails only once 2 whole seconds differ.
        if (wholeSecondsNow() - start > timeoutSeconds) {
            if (error) *error = makeError("read buffer timeout!", -1);
            wipeBytes(buffer);  // bytes taken before a time-out are lost
            return std::nullopt;
        }
        platform::Clock::get().sleepFor(kPoll);
    }
}

}  // namespace mx
