// One card read as the screens receive it: the packed `cardInfo` text sent to the server,
// with the fields it was built from. Texts are empty where an adapter sets nothing.
#pragma once

#include <string>

namespace readers {

struct CardInfoModel {
    bool hasPassword = false;  // a PIN entry must follow this read
    std::string track;         // encrypted track text, hex: track 2 then track 3
    std::string track2Lenght;  // decimal text of the track-2 length in bytes
    std::string track3Lenght;  // decimal text of the track-3 length in bytes
    std::string deviceNo;      // terminal number
    std::string psamNO;        // PSAM number
    std::string random;        // the random returned with the read, hex
    std::string cardNO;        // the card number as encoded inside `cardInfo`
    std::string expiryDate;    // hex of the ASCII "YYMM", or the expiry as received
    std::string mac;           // the MAC returned with the read, hex
    std::string sequensNo;     // the IC card's sequence number text
    std::string data55;        // the IC card's field-55 data, hex; empty for magnetic reads
    std::string cardType;      // declared; no adapter sets it
    std::string cardInfo;      // the packed card-data text sent to the server
    std::string cardNum;       // the plain card number (digits), where the reader gives one
};

// The record as it may be shown or logged: the plain card number masked to its last four
// digits, tracks, the encoded card number, field 55 and the body of `cardInfo` only by size.
std::string maskedDescription(const CardInfoModel& model);

}  // namespace readers
