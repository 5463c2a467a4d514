// What the Itavo adapters send with a card read, from the read's start data:
//   random       the transaction serial's digits read as hex, two digits a byte: "000123"
//                gives 00 01 23 (3 bytes at most)
//   append data  16 bytes from the order id: each character becomes the decimal text of its
//                code − 18 ('0'…'9' give "30"…"39", the hex of their ASCII codes), the joined
//                text is read as hex; the first 16 bytes are kept, zero-filled when shorter
//   amount       the "cash" text, "0" when absent or empty, 99 characters at most
// Every field is bounded before it is built: a serial is kept to its last six digits (a
// serial holding anything but digits gives no random), and only the first 16 characters of
// the order id are converted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "readers/Pos.h"
#include "sdk/itavo/Bytes.h"

namespace readers {

inline constexpr std::size_t kRandomBytes = 3;
inline constexpr std::size_t kAppendBytes = 16;
inline constexpr std::size_t kAmountCharacters = 99;

struct ReadInput {
    itavo::Bytes random;
    itavo::Bytes appendData;  // always kAppendBytes
    std::string cash;
};

itavo::Bytes randomFromSerial(std::string_view transLogNo);
itavo::Bytes appendFromOrderId(std::string_view orderId);
std::string amountFromCash(const std::optional<std::string>& cash);
ReadInput readInput(const PosStartData& data);

}  // namespace readers
