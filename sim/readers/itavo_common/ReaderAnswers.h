// The Itavo reader's answers as both emulated readers (audio jack and BLE) build them, from
// the reader's side of the answer layouts: the answer frame, the card the reader holds, its
// identity, and the data of each command's successful answer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim::itavo {

using Bytes = std::vector<std::uint8_t>;
using MacKey = std::array<std::uint8_t, 8>;

// One command: 00 | class | sub | time-out | length (2) | data.
struct HostCommand {
    std::uint8_t cls = 0;
    std::uint8_t sub = 0;
    std::uint8_t timeout = 0;
    Bytes data;
    Bytes payload;
    std::uint16_t code() const { return static_cast<std::uint16_t>(cls << 8 | sub); }
};

// 'm' L 00 class sub status n(2) data XOR.
Bytes answerFrame(std::uint8_t cls, std::uint8_t sub, std::uint8_t status, std::span<const std::uint8_t> data);

// The card the reader reads next.
struct ScriptedCard {
    bool ic = false;                          // an IC card (with field-55 data) or a magnetic stripe
    std::string pan = "6222021234567890128";  // card number digits
    std::string expiry = "2912";              // YYMM
    std::string track2 = "6222021234567890128=29121010000012300000";
    std::string track3;
    Bytes data55 = {0x9F, 0x26, 0x08, 1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t sequence = 0x01;
};

// Who the reader is.
struct ReaderIdentity {
    std::uint8_t terminalKind = 0x17;                        // 09 1B kind byte
    std::string ksn = "ffff9876543210e00001";                // hex
    std::string serial = "4954415630303031aa55";             // hex, 10 bytes
    std::string psam = "0102030405060708";                   // hex, 8 bytes
    std::string version = "V1.0.23";                         // 7 characters
    MacKey dataKey{'E', 'M', 'U', 'D', 'A', 'T', 'A', '1'};  // encrypts tracks, card numbers and PIN blocks
};

// How the reader lays out the EMV card read (02 A0): the audio readers' two models, and the
// BLE reader's, which writes an IC card's sequence number as a length byte and its bytes.
enum class EmvLayout { mode1, mode2, bleMode2 };

// What else an answer depends on.
struct AnswerContext {
    // 02 00: the KSN (8) and the hardware serial (10), as the Bell-202 readers answer;
    // otherwise the KSN and the 7 version characters.
    bool ksnWithSerial = false;
    EmvLayout emvLayout = EmvLayout::mode2;
    // 09 22: the CA key pages the reader has taken so far (2: the update is complete).
    int caKeyPages = 0;
};

// The data of the successful answer to `command`; empty for a command whose answer holds none.
Bytes answerData(const HostCommand& command, const ScriptedCard& card, const ReaderIdentity& identity,
                 const AnswerContext& context);

// The statuses the reader answers a command with, in order (the last carries the data): 80
// then 00 for the card reads 02 03, 02 93 and 02 A0, 00 for the others.
std::vector<std::uint8_t> defaultStatuses(std::uint16_t code);

// A print package (0B 01 data: page << 4 | total, copies, the package) as the printer reads
// it: the lines (UTF-8), once per copy.
std::vector<std::string> printedLines(const HostCommand& command);

// `plain` zero-padded to whole blocks and encrypted with single DES under `key`.
Bytes encrypt(Bytes plain, const MacKey& key);

}  // namespace sim::itavo
