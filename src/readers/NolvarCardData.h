// The card-data texts of the Nolvar MX-series reader: the "FF00" text of a stripe read, built
// from the one-shot read's result, and the "FC00" text of a chip read, cut from the block the
// reader encrypts at its online-request point. Pure functions over the reader's values.
//
// "FF00" (hex upper-case, two digits a byte, unless said otherwise):
//   FF00 LLLL | 00 | t2 len | t3 len | random len | key-serial len | card len (characters / 2) |
//   track 2 | track 3 | random | device number | PSAM number | card number (digits, "f" pad) |
//   expiry (hex of the ASCII "YYMM") | MAC
// "FC00" (lengths upper-case, data lower-case):
//   FC00 LLLL | 55 len (4 digits) | random len | random len | terminal len | card-cipher len |
//   55 cipher | random | terminal part | card cipher | random | card sequence number |
//   expiry | MAC and MAC random
// LLLL is the byte count of the body (its hex text's length / 2).
#pragma once

#include <optional>
#include <string>

#include "platform/text/Bytes.h"
#include "readers/CardInfoModel.h"

namespace readers {

// The values of a stripe read that the adapter uses; none where the reader gave none.
struct NolvarSwipe {
    std::optional<platform::Bytes> ksn;
    std::optional<platform::Bytes> secondTrackData;
    std::optional<platform::Bytes> thirdTrackData;
    std::optional<platform::Bytes> extInfo;  // random (4 bytes) then MAC, when 6 bytes or more
    std::optional<std::string> acctId;       // the account number; may come masked with "*"
    std::optional<std::string> validDate;    // "YYMM"
};

// The record and its "FF00" text. Missing values give empty fields and zero lengths. The key
// serial splits into a device number (its first 20 hex digits) and a PSAM number (all but its
// first 4 digits) only when it has 20 digits or more. `cardNum` is the account number when
// it is plain digits (a masked one counts as none).
CardInfoModel assembleNolvarSwipe(const NolvarSwipe& read);

// The pieces of the reader's encrypted block, as lower-case hex.
struct NolvarIcBlock {
    std::string cardNumber;  // bytes 0–9 with every "f" removed
    std::string random;      // bytes 10–13
    std::string expiry;      // bytes 14–17
    std::string terminal;    // bytes 18–27: terminal and PSAM number
    int field55Length = 0;   // bytes 28–29, four BCD digits
    std::string field55;     // the field-55 cipher, field55Length bytes from byte 30
    std::string mac;         // the 8 bytes after it: MAC and MAC random
    std::string cardCipher;  // the rest
};

// The block cut into its pieces; none when it is shorter than its own layout (under 38
// bytes, or under 38 + the field-55 length) or the length is not four BCD digits.
std::optional<NolvarIcBlock> cutNolvarIcBlock(platform::ByteView encryptData);

// The record and its "FC00" text; `cardNum` is the block's card number when it is one.
CardInfoModel assembleNolvarIc(const NolvarIcBlock& block, const std::string& cardSequenceNumber);

}  // namespace readers
