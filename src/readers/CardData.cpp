/*
 * Builds the card-data texts the Itavo adapters send, and reads their inputs out of the reader's
 * result record. Record fields are char arrays with separate int lengths, and every read goes
 * through boundedLength, so a negative or oversized length never reaches outside the array;
 * one-byte lengths pass through byteLength first. decodedReadFromRecord feeds assembleFF00, and
 * printerValuesFromRecord feeds assemblePrinterCard. The assemblers only join hex texts and put
 * the body's byte count in front.
 */
#include "readers/CardData.h"

#include <algorithm>

#include "readers/Pos.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperResult.h"

namespace readers {
namespace {

// Turns a hex text's digit count into its byte count as two hex digits: 6 digits give 3, which is
// "03"; an odd count is rounded down.
std::string hex2(std::size_t hexDigits) { return Pos::intToHexString(static_cast<int>(hexDigits / 2), 2); }

// The text in front of a field: its byte count as two upper-case hex digits.
std::string prefixed(const std::string& hex) { return hex2(hex.size()) + hex; }

// Clamps a length into [0, capacity]: with capacity 256, a length of 300 gives 256 and a length of
// −1 gives 0.
int boundedLength(int length, std::size_t capacity) { return std::clamp(length, 0, static_cast<int>(capacity)); }

// One-byte lengths are stored in a char: read as unsigned.
int byteLength(char length) { return static_cast<unsigned char>(length); }

}  // namespace

// Only the first n bytes are encoded, so a field of 8 bytes with length 3 gives 6 hex digits.
std::string recordHex(const char* field, std::size_t capacity, int length) {
    const int n = boundedLength(length, capacity);
    return itavo::bytesToHex(
        itavo::ByteView(reinterpret_cast<const std::uint8_t*>(field), static_cast<std::size_t>(n)));
}

namespace {

// N comes from the array's type, so the capacity passed on always matches the field itself.
template <std::size_t N>
std::string fieldHex(const char (&field)[N], int length) {
    return recordHex(field, N, length);
}

}  // namespace

// Encodes every byte of the text, not just digits; an empty text gives an empty result.
std::string hexOfText(std::string_view text) {
    return itavo::bytesToHex(itavo::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// "2512" becomes the hex of its four characters (8 digits); a text of any other length, empty
// included, passes unchanged.
std::string expiryText(const std::string& expiry) { return expiry.size() == 4 ? hexOfText(expiry) : expiry; }

// The length test runs first, so an empty text is rejected before any digit check.
std::string plainCardNumber(std::string_view text) {
    if (text.size() < 12 || text.size() > 19) return {};
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
    return std::string(text);
}

// Example: with track2Length 19 and a 80-digit encTracks, the split falls at 38, so track 2 is the
// first 38 digits and track 3 the other 42. A zero or negative length splits at 0, and all of
// encTracks goes to track 3.
CardInfoModel assembleFF00(const DecodedRead& r) {
    const std::string t1 = Pos::intToHexString(r.track1Length, 2);
    const std::string t2 = r.track2Length == 0 ? "18" : Pos::intToHexString(r.track2Length, 2);
    const std::string t3 = Pos::intToHexString(r.track3Length, 2);
    const std::string card = hexOfText(r.cardNumber);
    const std::string expiry = expiryText(r.expiryDate);
    // The split uses the real track-2 length, bounded by the text.
    const std::size_t split = std::min(static_cast<std::size_t>(std::max(r.track2Length, 0)) * 2, r.encTracks.size());
    const std::string track2 = r.encTracks.substr(0, split);
    const std::string track3 = r.encTracks.substr(split);

    // A two-character serial gets a leading "0" and is then hex-encoded: "01" becomes the hex of
    // "001", 6 digits. An empty serial with field-55 data gets the fixed text. In every other case
    // the serial is kept as it is, and an empty one stays empty.
    std::string sequence = r.cardserial;
    if (r.cardserial.size() == 2)
        sequence = hexOfText("0" + r.cardserial);
    else if (r.cardserial.empty() && !r.emvDataInfo.empty())
        sequence = "303030";

    CardInfoModel m;
    m.hasPassword = true;
    m.track = r.encTracks;
    m.track2Lenght = std::to_string(r.track2Length);
    m.track3Lenght = std::to_string(r.track3Length);
    m.random = r.randomNumber;
    m.mac = r.mac;
    m.cardNO = card;
    m.expiryDate = expiry;
    m.sequensNo = sequence;
    m.data55 = r.emvDataInfo;

    // Random, KSN and card number each carry a byte-count prefix from hex2; expiry and MAC are
    // appended with none.
    const std::string body = t1 + t2 + t3 + hex2(r.randomNumber.size()) + hex2(r.ksn.size()) + hex2(card.size()) +
                             track2 + track3 + r.randomNumber + r.ksn + card + expiry + r.mac;
    // LLLL is half the body's digit count in four hex digits: a body of 120 digits gives 60, which
    // is "003C".
    m.cardInfo = "FF00" + Pos::intToHexString(static_cast<int>(body.size() / 2), 4) + body;
    return m;
}

// Unlike assembleFF00, a serial of any length other than 2 is kept unchanged, and the fixed text
// is used only when the serial is empty and chip data is present.
std::optional<CardInfoModel> assemblePrinterCard(const PrinterCardValues& v, std::string_view tag) {
    if (v.tracks.empty()) return std::nullopt;
    std::string sequence;
    if (v.serial.size() == 2)
        sequence = hexOfText("0" + v.serial);
    else if (!v.serial.empty())
        sequence = v.serial;
    else if (!v.icData.empty())
        sequence = "303030";

    CardInfoModel m;
    m.hasPassword = false;  // the reader took the PIN: its block is inside `cardInfo`
    m.track = v.tracks;
    m.track2Lenght = std::to_string(v.track2Length);
    m.track3Lenght = std::to_string(v.track3Length);
    m.random = v.random;
    m.cardNO = v.card;
    m.expiryDate = expiryText(v.expiry);
    m.mac = v.mac;
    m.sequensNo = sequence;
    m.data55 = v.icData;

    // The PIN and terminal parts already carry their own length prefixes from
    // printerValuesFromRecord; random goes in without one.
    const std::string body =
        "1F" + prefixed(v.card) + prefixed(v.tracks) + v.random + v.pin + v.terminal + "08" + v.mac;
    // For example, the tag "FD" gives "FD00" followed by LLLL and then the body.
    m.cardInfo = std::string(tag) + "00" + Pos::intToHexString(static_cast<int>(body.size() / 2), 4) + body;
    return m;
}

// Returns the byte as 0 to 255. A negative index, or one at or beyond the bounded rawLen (0 when
// rawLen is negative), gives −1.
int rawByte(const itavo::SwiperResult& res, int index) {
    const int available = boundedLength(res.rawLen, sizeof res.raw);
    if (index < 0 || index >= available) return -1;
    return static_cast<unsigned char>(res.raw[index]);
}

// KSN is the PSAM and then the hardware serial, each preceded by its byte count. track1Length is
// always 0. The track lengths are clamped to the sizes of TrackA and TrackB. Each text value is
// the hex of its field's bytes.
DecodedRead decodedReadFromRecord(const itavo::SwiperResult& res) {
    DecodedRead r;
    const std::string psam = fieldHex(res.psamno, res.psamnoLen);
    const std::string serial = fieldHex(res.hardSerialNo, res.hardSerialNoLen);
    r.ksn = prefixed(psam) + prefixed(serial);
    r.encTracks = fieldHex(res.trackEncryption, res.trackEncryptionLen);
    r.track1Length = 0;
    r.track2Length = boundedLength(res.TrackALen, sizeof res.TrackA);
    r.track3Length = boundedLength(res.TrackBLen, sizeof res.TrackB);
    r.randomNumber = fieldHex(res.rand, res.randLen);
    r.cardNumber = fieldHex(res.cardPlaintext, byteLength(res.cardPlaintextLen));
    r.expiryDate = fieldHex(res.carddate, res.carddateLen);
    r.mac = fieldHex(res.mac, res.macLen);
    r.cardserial = fieldHex(res.xulieData, res.xulieDataLen);
    r.emvDataInfo = fieldHex(res.data55, res.data55Len);
    return r;
}

// Unlike the other readers, this checks the raw bytes, not their hex, so the 12-to-19-digit test
// applies to the characters the reader stored.
std::string plainCardNumberOfRecord(const itavo::SwiperResult& res) {
    const int n = boundedLength(byteLength(res.cardPlaintextLen), sizeof res.cardPlaintext);
    return plainCardNumber(std::string_view(res.cardPlaintext, static_cast<std::size_t>(n)));
}

// The card length is read as one unsigned byte, whichever of the two fields is chosen.
PrinterCardValues printerValuesFromRecord(const itavo::SwiperResult& res, bool plainCard) {
    PrinterCardValues v;
    v.card = plainCard ? fieldHex(res.cardPlaintext, byteLength(res.cardPlaintextLen))
                       : fieldHex(res.cardEncryption, byteLength(res.cardEncryptionLen));
    v.tracks = fieldHex(res.trackEncryption, res.trackEncryptionLen);
    v.pin = prefixed(fieldHex(res.pin, res.pinLen));
    v.terminal =
        prefixed(fieldHex(res.psamno, res.psamnoLen)) + prefixed(fieldHex(res.hardSerialNo, res.hardSerialNoLen));
    v.random = fieldHex(res.rand, res.randLen);
    v.mac = fieldHex(res.mac, res.macLen);
    v.expiry = fieldHex(res.carddate, res.carddateLen);
    v.serial = fieldHex(res.xulieData, res.xulieDataLen);
    v.icData = fieldHex(res.data55, res.data55Len);
    v.track2Length = boundedLength(res.TrackALen, sizeof res.TrackA);
    v.track3Length = boundedLength(res.TrackBLen, sizeof res.TrackB);
    return v;
}

}  // namespace readers
