#include "sdk/mx/link/PolledRead.h"

#include <chrono>

#include "platform/core/Clock.h"
#include "sdk/mx/link/NVDataFramePackage.h"
#include "sdk/mx/link/NVDataQueue.h"

namespace mx {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(350);

}  // namespace

std::optional<Bytes> pollRead(NVDataQueue& queue, std::uint32_t count, std::uint32_t offset, int timeoutSeconds,
                              ErrorPtr* error) {
    const std::int64_t start = wholeSecondsNow();
    const std::size_t target = static_cast<std::size_t>(count) + offset;
    Bytes buffer;
    while (true) {
        if (buffer.size() >= target) return Bytes(buffer.begin() + offset, buffer.begin() + static_cast<long>(target));
        const std::size_t need = target - buffer.size();
        if (queue.size() > 0) {
            const Bytes more = queue.pull(static_cast<std::uint32_t>(need));
            buffer.insert(buffer.end(), more.begin(), more.end());
            if (buffer.size() >= target) continue;
        }
        if (wholeSecondsNow() - start > timeoutSeconds) {
            if (error) *error = makeError("read buffer timeout!", -1);
            return std::nullopt;
        }
        platform::Clock::get().sleepFor(kPoll);
    }
}

}  // namespace mx
