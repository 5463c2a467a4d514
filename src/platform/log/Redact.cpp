/*
 * Turns values into the text a log line or a screen may show: plain text as it is, plain bytes as
 * upper-case hex, card numbers masked down to their last four code points, and track data, PIN
 * blocks and secrets replaced by markers. Only the track marker gives a length. The byte overload
 * converts to hex first and then masks the same way, so a card number given as bytes keeps its
 * last four hex digits.
 */
#include "platform/log/Redact.h"

namespace platform::log {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so counting only the other bytes counts code
// points.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Upper-case hex; the log keeps its own copy so it depends on no other platform part.
std::string toHex(ByteView bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

// For example, hidden("track", 37, "chars") gives "<track redacted, 37 chars>".
std::string hidden(const char* what, std::size_t length, const char* unit) {
    return std::string("<") + what + " redacted, " + std::to_string(length) + " " + unit + ">";
}

}  // namespace

std::string maskCardNumber(std::string_view number) {
    std::size_t characters = 0;
    for (char c : number) characters += isContinuationByte(c) ? 0 : 1;
    if (characters <= 4) return std::string(number);
    std::string out(characters - 4, '*');
    // Keep the bytes of the last four code points.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        if (isContinuationByte(number[i])) continue;
        // The first code point kept has index characters - 4. For "4111111111111111" that index is
        // 12, which gives twelve stars followed by "1111".
        if (seen++ == characters - 4) {
            out.append(number.substr(i));
            break;
        }
    }
    return out;
}

std::string redact(std::string_view value, Sensitivity kind) {
    switch (kind) {
        case Sensitivity::plain:
            return std::string(value);
        case Sensitivity::cardNumber:
            return maskCardNumber(value);
        case Sensitivity::track:
            return hidden("track", value.size(), "chars");
        case Sensitivity::pinBlock:
            return "<PIN block redacted>";
        case Sensitivity::secret:
            return "<secret redacted>";
    }
    return "<redacted>";
}

std::string redact(ByteView value, Sensitivity kind) {
    switch (kind) {
        case Sensitivity::plain:
            return toHex(value);
        case Sensitivity::cardNumber:
            return maskCardNumber(toHex(value));
        case Sensitivity::track:
            return hidden("track", value.size(), "bytes");
        case Sensitivity::pinBlock:
        case Sensitivity::secret:
            return redact(std::string_view(), kind);
    }
    return "<redacted>";
}

}  // namespace platform::log
