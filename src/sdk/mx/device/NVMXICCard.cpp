/*
 * Sends the IC-card commands of the module's device one at a time and waits for each answer. Each
 * query returns the answer's field, or none when no answer of the expected type came. Only the
 * APDU exchange sets its own wait, derived from the caller's time-out.
 */
#include "sdk/mx/device/NVMXICCard.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mx {

void NVMXICCard::setICCardType(std::int32_t type, std::int32_t slot) {
    (void)invoke(std::make_shared<NVCmdSetICCardType>(slot, type));
}

std::optional<std::map<std::uint32_t, std::uint32_t>> NVMXICCard::checkSlotState() {
    auto answer = std::dynamic_pointer_cast<NVCmdICCardTestResponse>(invoke(std::make_shared<NVCmdICCardTest>()));
    if (!answer) return std::nullopt;
    return answer->iccardState();
}

std::optional<Bytes> NVMXICCard::powerOnWithSlot(std::int32_t slot, std::int32_t cardType) {
    auto answer = std::dynamic_pointer_cast<NVCmdICCardEnableResponse>(
        invoke(std::make_shared<NVCmdICCardEnable>(slot, cardType)));
    if (!answer) return std::nullopt;
    return answer->atr;
}

void NVMXICCard::powerOffWithSlot(std::int32_t slot, std::int32_t cardType) {
    (void)invoke(std::make_shared<NVCmdICCardDisable>(slot, cardType));
}

std::optional<Bytes> NVMXICCard::callWithSlot(std::int32_t slot, std::int32_t cardType, const Bytes& req,
                                              double timeout) {
    // The truncated time-out plus the margin; none of it left (a time-out of -3 or less, or no
    // number) means the link's own limit.
    const double truncated = std::isnan(timeout) ? -kHostMargin : std::trunc(std::max(timeout, -1e9));
    // NaN maps to -3, which leaves 0 and so -1. For example, 2.7 truncates to 2 and gives
    // hostWait(2, 3); -2.9 truncates to -2, leaving 1, so hostWait(-2, 3); -3.5 gives -1. The max
    // and min keep the value within int32 before the cast, so an infinite time-out is clamped.
    const int wait = truncated + kHostMargin > 0
                         ? hostWait(static_cast<std::int32_t>(std::min(truncated, 2147483647.0)), kHostMargin)
                         : -1;
    auto answer = std::dynamic_pointer_cast<NVCmdICCardCallResponse>(
        invoke(std::make_shared<NVCmdICCardCall>(slot, cardType, req), wait));
    if (!answer) return std::nullopt;
    return answer->response;
}

}  // namespace mx
