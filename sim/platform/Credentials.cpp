/*
 * Unpacks decrypted credential blocks, and each reader returns nothing unless every part of the
 * block fits. The password block is peeled from both ends (prefix, account, time stamp) before its
 * length field is matched against the password's character count. The PIN block's account field is
 * compared with the account cut or padded to 16 characters. The quick-pay block is split on "&"
 * into exactly seven fields, and its name field is hex-decoded.
 */
#include "sim/platform/Credentials.h"

#include <vector>

#include "platform/text/Hex.h"

namespace sim {
namespace {

constexpr std::size_t kStampDigits = 14;

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::size_t> number(std::string_view digits) {
    if (digits.empty() || !allDigits(digits)) return std::nullopt;
    std::size_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::size_t>(c - '0');
    return n;
}

// Characters of a UTF-8 text, and the byte offset where character `count` starts.
std::optional<std::size_t> byteOffsetOfCharacter(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return i;
        ++seen;
    }
    if (seen == count) return text.size();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readPasswordBlock(std::string_view block, std::string_view account) {
    if (!block.starts_with("00000000")) return std::nullopt;
    block.remove_prefix(8);
    // The block must still hold the account and a full stamp, and it must end with the account.
    // Only then are the suffixes cut.
    if (block.size() < account.size() + kStampDigits || !block.ends_with(account)) return std::nullopt;
    block.remove_suffix(account.size());
    if (!allDigits(block.substr(block.size() - kStampDigits))) return std::nullopt;
    block.remove_suffix(kStampDigits);
    // The length takes the fewest even number of digits that holds it.
    for (std::size_t digits = 2; digits <= 4 && digits <= block.size(); digits += 2) {
        auto length = number(block.substr(0, digits));
        if (!length) return std::nullopt;
        std::string_view password = block.substr(digits);
        auto end = byteOffsetOfCharacter(password, *length);
        // The length must need this width: width 2 allows 0 to 99, and width 4 allows 100 to 9999.
        bool shortest = std::to_string(*length).size() <= digits && std::to_string(*length).size() > digits - 2;
        if (end && *end == password.size() && shortest) return std::string(password);
    }
    return std::nullopt;
}

std::optional<std::string> readPinBlock(std::string_view block, std::string_view account) {
    // An account longer than 16 keeps its last 16 characters. A shorter one is zero-padded on the
    // left, so "12345" becomes "0000000000012345".
    std::string tail(account.size() > 16 ? account.substr(account.size() - 16) : account);
    tail.insert(0, 16 - tail.size(), '0');
    // starts_with is tested first, so substr(8, 16) never starts past the end. A block too short
    // for the whole account field gives a shorter piece that cannot match.
    if (!block.starts_with("FFFFFFFF") || block.substr(8, 16) != tail) return std::nullopt;
    block.remove_prefix(24);
    if (block.size() < kStampDigits || !allDigits(block.substr(block.size() - kStampDigits))) return std::nullopt;
    // The PIN is whatever lies between the account field and the stamp, and it may be empty.
    return std::string(block.substr(0, block.size() - kStampDigits));
}

std::optional<QuickPayData> readQuickPayBlock(std::string_view block) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        std::size_t amp = block.find('&', start);
        // Empty fields are kept, so "a&&b" gives three fields. A trailing "&" adds an empty last
        // field.
        fields.push_back(block.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    if (fields.size() != 7 || fields[0] != "00000000") return std::nullopt;
    auto name = platform::text::fromHex(fields[1]);
    if (!name) return std::nullopt;
    return QuickPayData{std::string(name->begin(), name->end()),
                        std::string(fields[2]),
                        std::string(fields[3]),
                        std::string(fields[4]),
                        std::string(fields[5]),
                        std::string(fields[6])};
}

}  // namespace sim
