/*
 * Builds the random, append data and amount that readInput bundles from a read's start data. Each
 * converter works alone on one field and bounds its input before converting it, so an oversized
 * serial or order id never yields a field longer than its limit.
 */
#include "readers/ReadInput.h"

#include <algorithm>

#include "platform/log/Log.h"
#include "platform/text/Encoding.h"
#include "readers/Log.h"
#include "sdk/itavo/HexCodec.h"

namespace readers {

itavo::Bytes randomFromSerial(std::string_view serial) {
    if (serial.empty()) return {};
    if (!std::all_of(serial.begin(), serial.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        platform::log::warning(kLogModule) << "transaction serial of " << static_cast<long long>(serial.size())
                                           << " characters is not a number: no random sent";
        return {};
    }
    // The reader's random field holds three bytes: six digits (the serial modulo 1,000,000).
    if (serial.size() > 2 * kRandomBytes) serial.remove_prefix(serial.size() - 2 * kRandomBytes);
    // Example: "1234567" keeps "234567" and gives 23 45 67.
    return itavo::hexToBytes(serial);
}

itavo::Bytes appendFromOrderId(std::string_view orderId) {
    // Characters are the order id's UTF-16 code units; text that is not UTF-8 counts byte by byte.
    std::u16string units;
    if (auto utf16 = platform::text::toUtf16(orderId))
        units = std::move(*utf16);
    else
        units.assign(orderId.begin(), orderId.end());
    // Truncating the code units first keeps the decimal text below built from at most 16
    // characters.
    if (units.size() > kAppendBytes) units.resize(kAppendBytes);
    std::string text;
    // Example: '5' has code 53 and gives "35"; 'A' has code 65 and gives "47".
    for (char16_t unit : units) text += std::to_string(static_cast<int>(unit) - 18);
    itavo::Bytes bytes = itavo::hexToBytes(text);
    // Pads or trims to exactly 16 bytes. Example: order id "12" gives text "3132", bytes 31 32,
    // then fourteen zero bytes.
    bytes.resize(kAppendBytes, 0);
    return bytes;
}

std::string amountFromCash(const std::optional<std::string>& cash) {
    if (!cash || cash->empty()) return "0";
    return cash->substr(0, kAmountCharacters);
}

ReadInput readInput(const PosStartData& data) {
    return {randomFromSerial(data.transLogNo), appendFromOrderId(data.orderId), amountFromCash(data.cash)};
}

}  // namespace readers
