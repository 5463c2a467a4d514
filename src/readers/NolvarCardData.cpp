#include "readers/NolvarCardData.h"

#include <algorithm>

#include "platform/text/Hex.h"
#include "readers/CardData.h"
#include "readers/Pos.h"

namespace readers {
namespace {

using platform::text::HexCase;
using platform::text::toHex;

std::string upper(const std::optional<platform::Bytes>& bytes) { return bytes ? toHex(*bytes) : std::string(); }

std::string lower(platform::ByteView bytes) { return toHex(bytes, HexCase::lower); }

// The byte count of a hex text as two (or more) upper-case digits.
std::string bytes2(const std::string& hex) { return Pos::intToHexString(static_cast<int>(hex.size() / 2), 2); }

// The block's layout, by byte offset.
constexpr std::size_t kCardAt = 0, kCardBytes = 10;
constexpr std::size_t kRandomAt = 10, kRandomBytes = 4;
constexpr std::size_t kExpiryAt = 14, kExpiryBytes = 4;
constexpr std::size_t kTerminalAt = 18, kTerminalBytes = 10;
constexpr std::size_t kLengthAt = 28;
constexpr std::size_t kField55At = 30;
constexpr std::size_t kMacBytes = 8;

}  // namespace

CardInfoModel assembleNolvarSwipe(const NolvarSwipe& r) {
    const std::string k = upper(r.ksn);
    std::string device, psam;
    if (k.size() >= 20) {
        // With the reader's 10-byte key serial the PSAM number is its last 16 digits,
        // overlapping the device number.
        device = k.substr(0, 20);
        psam = k.substr(4);
    }
    const std::string t2 = upper(r.secondTrackData);
    const std::string t3 = upper(r.thirdTrackData);
    const std::string x = upper(r.extInfo);
    std::string random, mac;
    if (x.size() >= 12) {
        random = x.substr(0, 8);
        mac = x.substr(8);
    }
    std::string card = r.acctId.value_or("");
    if (card.size() % 2 == 1) card += "f";
    const std::string expiry = r.validDate ? toHex(*r.validDate) : std::string();

    CardInfoModel m;
    m.hasPassword = true;
    m.track = t2 + t3;
    m.track2Lenght = std::to_string(t2.size() / 2);
    m.track3Lenght = std::to_string(t3.size() / 2);
    m.deviceNo = device;
    m.psamNO = psam;
    m.random = random;
    m.cardNO = card;
    m.mac = mac;
    // A masked account number is no card number for the card check.
    if (r.acctId && r.acctId->find('*') == std::string::npos) m.cardNum = plainCardNumber(*r.acctId);

    const std::string body = "00" + bytes2(t2) + bytes2(t3) + bytes2(random) + bytes2(device + psam) +
                             Pos::intToHexString(static_cast<int>(card.size() / 2), 2) + t2 + t3 + random + device +
                             psam + card + expiry + mac;
    m.cardInfo = "FF00" + Pos::intToHexString(static_cast<int>(body.size() / 2), 4) + body;
    return m;
}

std::optional<NolvarIcBlock> cutNolvarIcBlock(platform::ByteView data) {
    if (data.size() < kField55At + kMacBytes) return std::nullopt;
    int n = 0;
    for (std::size_t i = kLengthAt; i < kLengthAt + 2; ++i) {
        for (int nibble : {data[i] >> 4, data[i] & 0x0F}) {
            if (nibble > 9) return std::nullopt;
            n = n * 10 + nibble;
        }
    }
    const std::size_t field55 = static_cast<std::size_t>(n);
    if (data.size() - kField55At - kMacBytes < field55) return std::nullopt;
    // The card data states the account ciphertext's length in one byte: a longer one is no block
    // of the reader's.
    if (data.size() - kField55At - kMacBytes - field55 > 0xFF) return std::nullopt;

    NolvarIcBlock b;
    b.cardNumber = lower(data.subspan(kCardAt, kCardBytes));
    b.cardNumber.erase(std::remove(b.cardNumber.begin(), b.cardNumber.end(), 'f'), b.cardNumber.end());
    b.random = lower(data.subspan(kRandomAt, kRandomBytes));
    b.expiry = lower(data.subspan(kExpiryAt, kExpiryBytes));
    b.terminal = lower(data.subspan(kTerminalAt, kTerminalBytes));
    b.field55Length = n;
    b.field55 = lower(data.subspan(kField55At, field55));
    b.mac = lower(data.subspan(kField55At + field55, kMacBytes));
    b.cardCipher = lower(data.subspan(kField55At + field55 + kMacBytes));
    return b;
}

CardInfoModel assembleNolvarIc(const NolvarIcBlock& b, const std::string& cardSequenceNumber) {
    // The terminal part: the terminal and PSAM number, then the same without its first 4 digits.
    const std::string terminal = b.terminal + b.terminal.substr(std::min<std::size_t>(4, b.terminal.size()));

    CardInfoModel m;
    m.hasPassword = true;
    m.deviceNo = terminal.substr(0, 20);
    m.random = b.random;
    m.cardNO = b.cardNumber;
    m.cardNum = plainCardNumber(b.cardNumber);
    m.expiryDate = b.expiry;
    m.mac = b.mac;
    m.sequensNo = cardSequenceNumber;
    m.data55 = b.field55;

    // The sequence number comes without leading zeros ("1" for a card's 01); in the body it keeps
    // whole bytes, or the body's byte count would leave out its last digit.
    const std::string sequence = cardSequenceNumber.size() % 2 ? "0" + cardSequenceNumber : cardSequenceNumber;
    const std::string body = Pos::intToHexString(static_cast<int>(b.field55.size() / 2), 4) + bytes2(b.random) +
                             bytes2(b.random) + bytes2(terminal) + bytes2(b.cardCipher) + b.field55 + b.random +
                             terminal + b.cardCipher + b.random + sequence + b.expiry + b.mac;
    m.cardInfo = "FC00" + Pos::intToHexString(static_cast<int>(body.size() / 2), 4) + body;
    return m;
}

}  // namespace readers
