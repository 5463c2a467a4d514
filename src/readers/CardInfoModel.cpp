/*
 * Renders a card record as text for logs or display, one "name: value" line per field. It masks
 * the plain card number and reduces the encoded fields to their byte counts; only the track
 * lengths, random and MAC appear in full.
 */
#include "readers/CardInfoModel.h"

#include "platform/log/Redact.h"

namespace readers {
namespace {

// "a1b2c3" gives "(3 bytes, hidden)"; an empty text gives "(empty)" rather than a zero count.
std::string hidden(const std::string& hex, const char* unit) {
    if (hex.empty()) return "(empty)";
    return "(" + std::to_string(hex.size() / 2) + " " + unit + ", hidden)";
}

}  // namespace

std::string maskedDescription(const CardInfoModel& m) {
    std::string out;
    auto line = [&out](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += value;
        out += "\n";
    };
    line("cardNum", m.cardNum.empty() ? "(none)" : platform::log::maskCardNumber(m.cardNum));
    line("hasPassword", m.hasPassword ? "YES" : "NO");
    // The tag and byte count of `cardInfo` say which layout it is; its body holds the
    // encoded card number and tracks.
    line("cardInfo", m.cardInfo.size() >= 8 ? m.cardInfo.substr(0, 8) + "… " + hidden(m.cardInfo.substr(8), "bytes")
                                            : hidden(m.cardInfo, "bytes"));
    line("cardNO", hidden(m.cardNO, "bytes"));
    line("track", hidden(m.track, "bytes"));
    line("track2Lenght / track3Lenght", m.track2Lenght + " / " + m.track3Lenght);
    line("expiryDate", hidden(m.expiryDate, "bytes"));
    line("random", m.random.empty() ? "(empty)" : m.random);
    line("mac", m.mac.empty() ? "(empty)" : m.mac);
    line("sequensNo", hidden(m.sequensNo, "bytes"));
    line("data55", hidden(m.data55, "bytes"));
    return out;
}

}  // namespace readers
