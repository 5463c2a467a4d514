// One request of the emulated reader that waits for the card-holder (a key, a menu pick, a card
// in the field): held until something answers it, the reader's own time-out ends it, or a cancel
// and reset drops it. Every hold has a token, so a time-out set for one request never ends a
// later one. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

class MxWaitingRequest : public std::enable_shared_from_this<MxWaitingRequest> {
  public:
    // Holds `request` (replacing one held before) and returns its token.
    std::uint64_t hold(const MxRequest& request);
    // The held request, taken; none when none waits.
    std::optional<MxRequest> take();
    // The held request, taken only when it is the one of `token`.
    std::optional<MxRequest> takeIf(std::uint64_t token);
    bool isWaiting() const;
    // Waits (in real time, at most `limit`) until a request waits (or, with `waiting` false,
    // until none does).
    bool waitFor(bool waiting, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Answers the request `slot` holds with "07" when it is still the one of `token`, `seconds`
    // of clock time from now (nothing for 0 or less, or once the slot or reader has gone).
    static void expireAfter(const std::shared_ptr<MxWaitingRequest>& slot,
                            const std::shared_ptr<MxReaderEmulator>& reader, std::uint64_t token, int seconds);

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<MxRequest> request_;
    std::uint64_t token_ = 0;
};

}  // namespace sim
