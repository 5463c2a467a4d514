// The credential blocks as the platform reads them after decryption: their layouts are
// checked field by field, and the secret comes out only when the whole block is well formed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// "00000000", the password's length in an even number of digits, the password, a 14-digit
// time stamp and the account. Returns the password when the block has that layout for `account`.
std::optional<std::string> readPasswordBlock(std::string_view block, std::string_view account);

// "FFFFFFFF", the account's last 16 characters (left-padded with "0"), the PIN and a 14-digit
// time stamp. Returns the PIN when the block has that layout for `account`.
std::optional<std::string> readPinBlock(std::string_view block, std::string_view account);

struct QuickPayData {
    std::string name;  // decoded from its hexadecimal UTF-8 text
    std::string idCard, cardNo, valid, cvv2, phone;
};
// "00000000&<name as hex>&<id>&<card>&<validity>&<cvv2>&<phone>".
std::optional<QuickPayData> readQuickPayBlock(std::string_view block);

}  // namespace sim
