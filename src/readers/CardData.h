// The card-data texts the Itavo adapters build, and the values they read from the reader
// session's result record. Pure functions: they touch no session and no delegate.
//
// "FF00" (audio IC, mini and BLE adapters), lengths upper-case hex, data lower-case hex:
//   FF00 LLLL | t1 len | t2 len ("18" when 0) | t3 len | random len | KSN len | card len |
//   track 2 | track 3 | random | KSN | card number (hex of its ASCII) | expiry | MAC
// "FD00" / "FE00" (printer reader models, and the second audio IC model, always "FE"):
//   tag 00 LLLL | 1F | card len | card | tracks len | tracks | random | PIN part |
//   PSAM len | PSAM | serial len | serial | 08 | MAC
// LLLL is the byte count of the body (its hex text's length / 2).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "readers/CardInfoModel.h"

namespace itavo {
struct SwiperResult;
}

namespace readers {

// The values of a decoded read that the Itavo adapters use.
struct DecodedRead {
    std::string ksn;        // hex
    std::string encTracks;  // hex: track 2 then track 3
    int track1Length = 0;
    int track2Length = 0;
    int track3Length = 0;
    std::string randomNumber;  // hex
    std::string cardNumber;    // the card number's characters
    std::string expiryDate;    // "YYMM", or other text
    std::string mac;           // hex
    std::string cardserial;
    std::string emvDataInfo;  // hex
};

// The record and its "FF00" text. `hasPassword` is set; `cardNum` is left to the adapter.
CardInfoModel assembleFF00(const DecodedRead& read);

// The values of a card answer as the printer reader's adapter reads them (hex texts).
struct PrinterCardValues {
    std::string card;      // encrypted (printer) or plain (second IC model) card number
    std::string tracks;    // encrypted tracks
    std::string pin;       // length prefix and PIN block
    std::string terminal;  // PSAM length, PSAM, hardware-serial length, hardware serial
    std::string random;
    std::string mac;
    std::string expiry;
    std::string serial;  // card sequence number
    std::string icData;  // field 55
    int track2Length = 0;
    int track3Length = 0;
};

// The record and its "<tag>00" text (tag "FD" or "FE"); `hasPassword` is NO. None when the
// answer holds no track data.
std::optional<CardInfoModel> assemblePrinterCard(const PrinterCardValues& values, std::string_view tag);

// Lower-case hex of the bytes of `text` (the ASCII codes of digits).
std::string hexOfText(std::string_view text);
// A four-character expiry as the hex of its ASCII codes; any other expiry unchanged.
std::string expiryText(const std::string& expiry);
// The plain card number a reader gave, when it is 12 to 19 digits; empty otherwise.
std::string plainCardNumber(std::string_view text);

// A byte field of the record as lower-case hex, its length bounded by the field's size.
std::string recordHex(const char* field, std::size_t capacity, int length);
// The raw answer frame's byte at `index`, or −1 when the frame is shorter.
int rawByte(const itavo::SwiperResult& res, int index);

// The 17 values of a raw card answer, as the audio IC adapter reads them.
DecodedRead decodedReadFromRecord(const itavo::SwiperResult& res);
// The plain card number of the record (`cardPlaintext`), when it is one.
std::string plainCardNumberOfRecord(const itavo::SwiperResult& res);
// The values of a printer-style card answer; the card value is the encrypted card number, or
// the plain one when `plainCard`.
PrinterCardValues printerValuesFromRecord(const itavo::SwiperResult& res, bool plainCard);

}  // namespace readers
