/*
 * Builds the emulated reader's answers. answerFrame wraps a status and data in a frame that ends
 * in an XOR check byte. answerData assembles each command's data from the scripted card, the
 * reader identity and the answer context, and defaultStatuses lists the statuses sent ahead of it.
 * Track 2 and the BCD card number are single-DES encrypted under the identity's data key before
 * they go into the reads. printedLines turns a print command's package into text lines, repeated
 * once per copy. Every function works only from its arguments and keeps no state between calls.
 */
#include "sim/readers/itavo_common/ReaderAnswers.h"

#define OPENSSL_SUPPRESS_DEPRECATED  // single DES is only offered through the low-level API
#include <openssl/des.h>

#include <algorithm>
#include <cstring>

#include "platform/text/Encoding.h"

namespace sim::itavo {

namespace {

// XOR of all the bytes, 0 for an empty span; as the closing check byte it makes the XOR of the
// whole frame, check byte included, come out 0.
std::uint8_t xorOf(std::span<const std::uint8_t> bytes) {
    std::uint8_t x = 0;
    for (auto b : bytes) x ^= b;
    return x;
}

// Two hex digits make one byte; a trailing odd digit is dropped by the i + 1 < size test, so "0a1"
// gives {0x0A}.
Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One length byte, then the field; the length is the size cast to 8 bits.
void appendLv(Bytes& out, const Bytes& field) {
    out.push_back(static_cast<std::uint8_t>(field.size()));
    out.insert(out.end(), field.begin(), field.end());
}

// The card number as 8 BCD bytes (the last 16 digits, left-padded with zeros).
Bytes panBcd(const std::string& pan) {
    // Right-aligns to 16 digits: the default 19-digit "6222021234567890128" keeps
    // "2021234567890128", and a 12-digit number gains four leading zeros; fromHex then packs each
    // digit pair into one byte.
    std::string digits = pan.size() > 16 ? pan.substr(pan.size() - 16) : std::string(16 - pan.size(), '0') + pan;
    return fromHex(digits);
}

// The L|field at `at` of the command data (empty when the data ends first).
Bytes lvAt(const Bytes& data, std::size_t at) {
    if (at >= data.size()) return {};
    // The length byte is clamped to the bytes that remain, so a length of 10 with only 4 bytes
    // behind it yields those 4.
    const std::size_t n = std::min<std::size_t>(data[at], data.size() - at - 1);
    return Bytes(data.begin() + static_cast<long>(at) + 1, data.begin() + static_cast<long>(at + 1 + n));
}

}  // namespace

// l counts from the 00 byte to the end of the data; 3 data bytes give l = 9 and a 13-byte frame
// once 'm', the two length bytes and the check byte are added.
Bytes answerFrame(std::uint8_t cls, std::uint8_t sub, std::uint8_t status, std::span<const std::uint8_t> data) {
    const std::size_t l = 6 + data.size();  // 00 class sub status n(2) data
    Bytes f = {'m',
               static_cast<std::uint8_t>(l >> 8),
               static_cast<std::uint8_t>(l & 0xFF),
               0x00,
               cls,
               sub,
               status,
               static_cast<std::uint8_t>(data.size() >> 8),
               static_cast<std::uint8_t>(data.size() & 0xFF)};
    f.insert(f.end(), data.begin(), data.end());
    // The check byte covers every byte before it, including 'm' and the length bytes.
    f.push_back(xorOf(f));
    return f;
}

// plain is taken by value and zero-padded in place to a multiple of 8 (13 bytes become 16, 0 stays
// 0). Each 8-byte block is then encrypted on its own in ECB mode and written back over itself.
Bytes encrypt(Bytes plain, const MacKey& key) {
    plain.resize((plain.size() + 7) / 8 * 8, 0);
    DES_cblock k;
    std::memcpy(k, key.data(), sizeof k);
    DES_key_schedule schedule;
    // The unchecked setter takes the 8 key bytes as they are, without parity or weak-key checks.
    DES_set_key_unchecked(&k, &schedule);
    for (std::size_t at = 0; at < plain.size(); at += 8) {
        DES_cblock block;
        std::memcpy(block, plain.data() + at, 8);
        DES_ecb_encrypt(&block, reinterpret_cast<DES_cblock*>(plain.data() + at), &schedule, DES_ENCRYPT);
    }
    return plain;
}

std::vector<std::uint8_t> defaultStatuses(std::uint16_t code) {
    if (code == 0x0203 || code == 0x0293 || code == 0x02A0) return {0x80, 0x00};
    return {0x00};
}

Bytes answerData(const HostCommand& command, const ScriptedCard& card, const ReaderIdentity& identity,
                 const AnswerContext& context) {
    // Every field is computed up front, even for commands that use none of them; track and mac are
    // shared by the swipe, combined and EMV reads.
    const Bytes ksn = fromHex(identity.ksn);
    const Bytes serial = fromHex(identity.serial);
    const Bytes psam = fromHex(identity.psam);
    // The default 40-character track 2 is already a whole number of blocks, so it encrypts to 40
    // bytes.
    const Bytes track = encrypt(ascii(card.track2), identity.dataKey);
    // panBcd always yields 8 bytes, so mac is exactly one encrypted block.
    const Bytes mac = encrypt(panBcd(card.pan), identity.dataKey);
    Bytes d;
    switch (command.code()) {
        case 0x091B: {  // kind, flags (serial, version), serial, version, terminal flags
            // Four fixed bytes (kind, 00, flags 03, 00) come before the two L|fields; the closing
            // 01 is the terminal flag byte.
            d = {identity.terminalKind, 0x00, 0x03, 0x00};
            appendLv(d, serial);
            appendLv(d, ascii(identity.version));
            d.push_back(0x01);
            break;
        }
        case 0x0200:  // KSN (8) and serial (10), or the KSN and 7 version characters
            if (context.ksnWithSerial) {
                // Only the first 8 KSN bytes go here, while the other branch sends the whole
                // decoded KSN; the default 20-digit KSN decodes to 10 bytes.
                d.assign(ksn.begin(), ksn.begin() + 8);
                d.insert(d.end(), serial.begin(), serial.end());
            } else {
                d = ksn;
                const Bytes v = ascii(identity.version);
                // Exactly 7 version characters are sent, so the default "V1.0.23" goes whole.
                d.insert(d.end(), v.begin(), v.begin() + 7);
            }
            break;
        case 0x0280:  // PSAM (8), serial (10)
            d = psam;
            d.insert(d.end(), serial.begin(), serial.end());
            break;
        case 0x0203: {  // swipe: track lengths, random, KSN and card number lengths, then the fields
            // Control bit 0x08 repeats the three track-length bytes ahead of the track, and bit
            // 0x02 appends the MAC and four zero bytes; empty command data means neither.
            const std::uint8_t ctrl = command.data.empty() ? 0 : command.data[0];
            // The host's random is an L|field at data offset 1 and is echoed back unchanged.
            const Bytes random = lvAt(command.data, 1);
            const Bytes number = ascii(card.pan);
            // Only the middle of the three track lengths is nonzero: the encrypted track size, 40
            // for the default card.
            const Bytes lengths = {0x00, static_cast<std::uint8_t>(track.size()), 0x00};
            d = lengths;
            d.push_back(static_cast<std::uint8_t>(random.size()));
            d.push_back(static_cast<std::uint8_t>(ksn.size()));
            d.push_back(static_cast<std::uint8_t>(number.size()));
            if (ctrl & 0x08) d.insert(d.end(), lengths.begin(), lengths.end());
            d.insert(d.end(), track.begin(), track.end());
            d.insert(d.end(), random.begin(), random.end());
            d.insert(d.end(), ksn.begin(), ksn.end());
            d.insert(d.end(), number.begin(), number.end());
            const Bytes expiry = ascii(card.expiry);
            d.insert(d.end(), expiry.begin(), expiry.end());
            if (ctrl & 0x02) {
                d.insert(d.end(), mac.begin(), mac.end());
                d.insert(d.end(), 4, 0x00);
            }
            break;
        }
        case 0x0293: {  // combined read by the command's mode
            // Mode 3 sends the clear card number and track. Modes 1 and 2 send encrypted fields,
            // then PSAM, serial and MAC. Any other mode sends only the presence byte.
            const std::uint8_t m = command.data.empty() ? 0 : command.data[0];
            d.push_back(0x08);  // the card number is present
            if (m == 3) {
                appendLv(d, ascii(card.pan));
                appendLv(d, ascii(card.track2));
            } else if (m == 1 || m == 2) {
                appendLv(d, encrypt(ascii(card.pan), identity.dataKey));
                appendLv(d, track);
                appendLv(d, encrypt(Bytes{0x06, 0x12, 0x34, 0x56}, identity.dataKey));
                appendLv(d, psam);
                appendLv(d, serial);
                appendLv(d, mac);
            }
            break;
        }
        case 0x02A0: {
            const Bytes number = ascii(card.pan);
            const Bytes expiry = ascii(card.expiry);
            // 01 for an IC card, 00 for a stripe; it is the fifth header byte in both layouts.
            const std::uint8_t type = card.ic ? 0x01 : 0x00;
            // The IC card's tail: its sequence number, the CVM result, field 55 behind its
            // 2-byte length.
            auto icData = [&](Bytes& out) {
                // A stripe card adds nothing here: no sequence number, CVM result or field 55.
                if (!card.ic) return;
                // The layouts differ only in what comes before the sequence number: 00 00 01 for
                // mode1, 00 for mode2, 01 for bleMode2.
                switch (context.emvLayout) {
                    case EmvLayout::mode1:
                        out.insert(out.end(), {0x00, 0x00, 0x01, card.sequence});
                        break;
                    case EmvLayout::mode2:
                        out.insert(out.end(), {0x00, card.sequence});
                        break;
                    case EmvLayout::bleMode2:
                        out.insert(out.end(), {0x01, card.sequence});
                        break;
                }
                out.insert(out.end(), {0x42, 0x03, 0x00});  // CVM result
                // Big-endian two-byte length; the default 11-byte field 55 gives 00 0B.
                out.push_back(static_cast<std::uint8_t>(card.data55.size() >> 8));
                out.push_back(static_cast<std::uint8_t>(card.data55.size()));
                out.insert(out.end(), card.data55.begin(), card.data55.end());
            };
            if (context.emvLayout != EmvLayout::mode1) {
                // F1: track lengths and MAC follow, no random; F3 and F4 clear.
                d = {0x80 | 0x10 | 0x02, 0x00, 0x00, 0x00, type, static_cast<std::uint8_t>(track.size())};
                d.insert(d.end(), track.begin(), track.end());
                // A second set of three track-length bytes follows the track, again with only the
                // middle one nonzero.
                d.insert(d.end(), {0x00, static_cast<std::uint8_t>(track.size()), 0x00});
                d.insert(d.end(), expiry.begin(), expiry.end());
                d.push_back(static_cast<std::uint8_t>(number.size()));
                d.insert(d.end(), number.begin(), number.end());
                // The 8-byte BCD card number follows the ASCII one, unencrypted.
                const Bytes pan = panBcd(card.pan);
                d.insert(d.end(), pan.begin(), pan.end());
                icData(d);
                appendLv(d, ksn);
                d.insert(d.end(), mac.begin(), mac.end());
            } else {
                // A: MAC; B: card number, PSAM and serial follow; C3: expiry in the track block.
                const std::uint8_t mode = command.data.empty() ? 0 : command.data[0];
                d = {0x02, 0x08 | 0x10 | 0x20, 0x04, 0x00, type};
                if (mode == 2 || mode == 3) appendLv(d, encrypt(number, identity.dataKey));
                appendLv(d, number);
                const Bytes pan = panBcd(card.pan);
                // One length byte covers the encrypted track, the BCD number and the expiry: 40 +
                // 8 + 4 = 52 for the default card.
                d.push_back(static_cast<std::uint8_t>(track.size() + pan.size() + expiry.size()));
                d.insert(d.end(), track.begin(), track.end());
                d.insert(d.end(), pan.begin(), pan.end());
                d.insert(d.end(), expiry.begin(), expiry.end());
                if (mode == 1) appendLv(d, encrypt(Bytes{0x06, 0x12, 0x34, 0x56}, identity.dataKey));
                icData(d);
                appendLv(d, psam);
                appendLv(d, serial);
                // A zero byte comes before the trailing 8-byte MAC.
                d.push_back(0x00);
                d.insert(d.end(), mac.begin(), mac.end());
            }
            break;
        }
        case 0x0B01: {  // the next package the reader wants: page << 4 | total
            // Empty data is read as page 1 of 1 (0x11). The answer keeps the total and advances
            // the page, so 0x13 becomes 0x23.
            const std::uint8_t pageTotal = command.data.empty() ? 0x11 : command.data[0];
            const int page = pageTotal >> 4;
            d.push_back(static_cast<std::uint8_t>(((page + 1) << 4) | (pageTotal & 0x0F)));
            break;
        }
        case 0x0922:  // CA key pages received so far (2: the update is complete)
            // Cast to one byte, so only the low 8 bits of caKeyPages are sent.
            d.push_back(static_cast<std::uint8_t>(context.caKeyPages));
            break;
        case 0x0923:  // result 00, script result 90 00, no data
            d = {0x00, 0x02, 0x90, 0x00};
            break;
        default:
            break;
    }
    return d;
}

std::vector<std::string> printedLines(const HostCommand& command) {
    // page << 4 | total, copies, then the package: its line count, then per line its type,
    // its length and its GB18030 text.
    std::vector<std::string> printed;
    // At least the page byte, the copies byte and the package's line count are needed; shorter
    // data prints nothing.
    if (command.data.size() < 3) return printed;
    // A copies byte of 0 still prints once.
    const int copies = std::max<int>(command.data[1], 1);
    const Bytes package(command.data.begin() + 2, command.data.end());
    std::vector<std::string> lines;
    // at starts just after the package's line-count byte.
    std::size_t at = 1;
    // Stops early once fewer than 2 bytes remain for a line's type and length, so a short package
    // yields fewer lines than its count.
    for (int line = 0; line < package[0] && at + 2 <= package.size(); ++line) {
        // A text length that runs past the end is clamped to the bytes left.
        const std::size_t n = std::min<std::size_t>(package[at + 1], package.size() - at - 2);
        auto text =
            platform::text::decode(platform::ByteView(package).subspan(at + 2, n), platform::text::Encoding::gb18030);
        // A line that fails GB18030 decoding prints as "?".
        lines.push_back(text.value_or("?"));
        at += 2 + n;
    }
    // Copies repeat the whole block: lines A, B with 2 copies give A, B, A, B.
    for (int c = 0; c < copies; ++c) printed.insert(printed.end(), lines.begin(), lines.end());
    return printed;
}

}  // namespace sim::itavo
