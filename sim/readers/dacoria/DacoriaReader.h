// The emulated Dacoria BLE reader: a peripheral on the simulated radio that advertises its
// name, offers the transparent serial service (write 8841, each chunk of at most 50 bytes
// confirmed; notify 1E4D), takes command frames apart (4C 4B, LEN in BCD or binary for D1 22,
// 2F, code, SEQ, data, 03, check byte), keeps a trace of every frame it received, and answers
// each command from a script or, by default, as the reader does for the card it holds: answer
// frames (4C 4B, binary length, 4F, code, 00 00, status digit, TLV data, 03, check byte) sent
// as notifications, split where the script says or merged with the next answer.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/PeripheralServer.h"
#include "platform/text/Bytes.h"

namespace sim::dacoria {

using platform::Bytes;

// What the reader knows of itself; the keys are settings with test values.
struct ReaderSettings {
    std::string terminalNumber = "12345678";
    std::string psamNumber = "50001122";
    // Single-DES keys (hexadecimal): the PIN key the host enciphers PIN blocks under (by
    // default the host's PIN key setting), the key the reader re-enciphers them under, the
    // track key and the MAC key.
    std::string pinKey;
    std::string workingKey = "0102040810204080";
    std::string trackKey = "7365637265744B31";
    std::string macKey = "6D61634B65793132";
    std::uint8_t battery = 0x03;
    static ReaderSettings defaults();
};

// The card in the reader's slot or swiped through it.
struct Card {
    enum class Kind : std::uint8_t { magnetic = 1, chip = 2 };
    Kind kind = Kind::magnetic;
    std::string pan;         // digits
    std::string expiry;      // YYMM
    std::string sequence;    // chip: the card sequence number, three digits
    std::string track2;      // digits with "D" as the separator
    static Card magnetic();  // a 19-digit stripe card
    static Card chip();      // a 16-digit chip card
};

// One scripted answer to a command, used before the reader's own.
struct ScriptedAnswer {
    char status = '0';
    // TLV fields, in order; when `fields` is none the reader's own fields for the command are sent.
    std::optional<std::vector<std::pair<std::uint8_t, Bytes>>> fields;
    std::optional<Bytes> raw;                    // a frame sent as given instead of a built one
    std::vector<std::size_t> splits;             // offsets where the frame is cut into notifications
    bool mergeWithNext = false;                  // held back and sent together with the next answer
    bool silent = false;                         // no answer at all
    bool late = false;                           // kept until sendLate (a card presented late)
    std::optional<std::size_t> disconnectAfter;  // sends this many bytes, then drops the link
    int disconnectCode = 7;
};

struct TraceEntry {
    std::uint16_t code = 0;
    std::uint8_t seq = 0;
    Bytes data;   // the bytes between SEQ and the end byte
    Bytes frame;  // the whole frame
    bool lengthOk = false;
    bool checkOk = false;
};

class DacoriaReader : public platform::ble::PeripheralServer {
  public:
    static constexpr const char* kName = "RW00001234";
    static const char* const kIdentifier;

    explicit DacoriaReader(std::string name = kName, ReaderSettings settings = ReaderSettings::defaults());

    void setCard(Card card);
    // Answers the next command `code` (high byte first) as scripted; scripts for one code
    // are used in order.
    void script(std::uint16_t code, ScriptedAnswer answer);
    // Every frame received, in order, each once it has been answered or its answer kept back.
    std::vector<TraceEntry> trace() const;
    std::vector<std::uint16_t> codes() const;
    // The size of every chunk written to the reader.
    std::vector<std::size_t> chunks() const;
    // Sends the answer kept back for command `code` (scripted `late`); false when none is kept.
    bool sendLate(std::uint16_t code);
    void clearTrace();
    // The PIN block of the last 1A 21, deciphered under the PIN key.
    Bytes lastPinBlock() const;
    const ReaderSettings& settings() const { return settings_; }

    // The MAC the reader gives over an order text: single DES under the MAC key over the
    // exclusive-or of its 8-byte blocks (zero padded).
    static Bytes macOf(const std::string& macKeyHex, platform::ByteView text);

  protected:
    void onDisconnect() override;
    platform::ble::WriteReply onWrite(const platform::ble::Uuid& characteristic, platform::ByteView data,
                                      platform::ble::WriteType type) override;

  private:
    void takeFrames();
    void answer(const TraceEntry& command);
    std::vector<std::pair<std::uint8_t, Bytes>> ownFields(const TraceEntry& command);
    void send(const Bytes& frame, const ScriptedAnswer& how);

    const ReaderSettings settings_;
    mutable std::mutex mutex_;
    Card card_ = Card::magnetic();
    Bytes inbox_;
    Bytes held_;  // an answer merged with the next one
    std::vector<TraceEntry> trace_;
    std::vector<std::size_t> chunks_;
    std::map<std::uint16_t, std::deque<ScriptedAnswer>> scripts_;
    std::map<std::uint16_t, std::pair<Bytes, ScriptedAnswer>> late_;
    Bytes lastPinBlock_;
    std::uint32_t counter_ = 0;  // feeds the random numbers and the transaction counter
};

// An answer frame around a payload (for scripts of malformed answers).
Bytes answerFrame(std::uint16_t code, char status, const std::vector<std::pair<std::uint8_t, Bytes>>& fields);

}  // namespace sim::dacoria
