// The EMV kernel of the emulated MX reader, with a virtual chip card in its slot: it runs the
// reader's standard process to the point a context names (1C05), takes the issuer's answer
// (1C06), ends the process (1C07), answers transaction-data reads (1C04) and runs contactless
// QPBOC transactions (1C08).
//
// The kernel stops where the context's step indicator (DF71) says: 0 after application
// selection, 1 after reading the application data, 4 after cardholder verification, 6 at the
// online request (first GENERATE AC). Its execute result (DF75) per stop is scripted, by default
// 0 before the online request and 3 (online) at it. Each answer carries the tags the context
// asks for (DF35) that the kernel holds at that point, DF75 always.
//
// A transaction opens with the first context and runs on through contexts for later stops; it
// ends with the end command (1C07) or a cancel and reset (1D08), and a context for a stop the
// run has reached already opens a new one. Each transaction takes its amount from its own
// context and counts its own counter and unpredictable number.
//
// At the online request the card answers the first GENERATE AC with the result: a TC for 1, an
// AAC for 2, an ARQC for 3 (any other result there carries no cryptogram). The cryptogram is a
// triple-DES MAC over the card's risk data under the card's key; with it the kernel builds the
// encrypted data block DF78 the payment platform reads:
//
//   bytes 0-9     account number, packed digits padded with F
//   10-13         random of the block
//   14-17         expiry: the four characters YYMM
//   18-27         terminal and PSAM number
//   28-29         n, the length of the field-55 ciphertext, as four packed digits
//   30-(29+n)     field-55 ciphertext: the 21 tags 9F26 9F27 9F10 9F37 9F36 95 9A 9C 9F02 5F2A
//                 82 9F1A 9F03 9F33 9F34 9F35 9F1E 84 9F09 9F41 9F63 as TLV, zero-padded to
//                 whole blocks and encrypted (triple-DES ECB) under the data key
//   next 8        MAC (4 bytes: retail MAC under the MAC key over bytes 0 to 29+n) and the
//                 MAC random (4 bytes)
//   rest          account ciphertext: bytes 0-9 padded with FF to 16, under the data key
//
// The keys are handed in by whoever installs the kernel (tests and the demo); none is built in.
// All answers are written byte by byte here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/readers/mx/MxReaderEmulator.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

// The card in the slot.
struct MxEmvCard {
    std::string pan = "6222021234567890128";
    std::string expiry = "291231";  // YYMMDD
    std::uint8_t psn = 0x01;
    Bytes aid = {0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01, 0x01};
    std::string label = "PBOC DEBIT";
    Bytes aip = {0x7C, 0x00};
    std::uint16_t atc = 0x0010;  // the counter before the next transaction
    Bytes iad = {0x07, 0x01, 0x01, 0x03, 0xA0, 0x00, 0x00, 0x01, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes productInfo = Bytes(16, 0x00);  // 9F63
    std::string serviceCode = "220";
};

// The keys of the kernel: the card's application-cryptogram key, the key of the field-55 and
// account ciphertexts, and the key of the block's MAC (8, 16 or 24 bytes each).
struct MxEmvKeys {
    Bytes arqcKey;
    Bytes dataKey;
    Bytes macKey;

    // Three fresh random double-length keys (for a run that keeps no keys, such as the demo).
    static MxEmvKeys generated();
};

class MxEmvReader : public std::enable_shared_from_this<MxEmvReader> {
  public:
    // The DF71 indicators of the stops.
    static constexpr int kAfterSelection = 0;
    static constexpr int kAfterReadData = 1;
    static constexpr int kAfterCvm = 4;
    static constexpr int kOnlineRequest = 6;

    static std::shared_ptr<MxEmvReader> install(const std::shared_ptr<MxReaderEmulator>& reader, MxEmvKeys keys,
                                                MxEmvCard card = {});

    void setCard(MxEmvCard card);
    // The execute result of the stop at `indicator`; nothing restores the default.
    void setStepResult(int indicator, std::optional<std::uint8_t> result);
    // The result of second issuance; by default 1 (approved) for the answer code "00", else 4.
    void setSecondIssuanceResult(std::optional<std::uint8_t> result);
    void setQpbocResult(std::uint8_t result);
    // The terminal and PSAM number of the data block and the reader's serial (9F1E, 8 characters).
    void setTerminal(Bytes terminalAndPsam, std::string ifdSerial);

    // What the kernel saw and made.
    std::vector<Bytes> contexts() const;          // every 1C05 context (TLV)
    std::vector<Bytes> secondIssuances() const;   // every 1C06 request (TLV)
    std::vector<std::uint8_t> endStates() const;  // every 1C07 end state
    std::optional<Bytes> lastDataBlock() const;   // the last DF78 built
    std::optional<Bytes> lastField55() const;     // its clear field-55 TLV (before padding)
    bool transactionOpen() const;

  private:
    explicit MxEmvReader(MxEmvKeys keys, MxEmvCard card) : keys_(std::move(keys)), card_(std::move(card)) {}
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);

    MxReply executeStep(const MxRequest& request);
    MxReply secondIssuance(const MxRequest& request);
    MxReply processEnd(const MxRequest& request);
    MxReply transData(const MxRequest& request);
    MxReply qpboc(const MxRequest& request);

    // Opens a transaction from a context (amounts, type, date and time, counters).
    void openTransaction(const MxTlvList& context);
    void generateArqc();
    void buildDataBlock();
    // The value the kernel holds for a tag now, if any.
    std::optional<Bytes> value(std::uint32_t tag) const;
    // DF75 and the wanted tags the kernel holds, as the answer's variable field.
    Bytes answerTlv(std::uint8_t result, const std::vector<std::uint32_t>& wanted) const;

    mutable std::mutex mutex_;
    MxEmvKeys keys_;
    MxEmvCard card_;
    std::map<int, std::uint8_t> stepResults_;
    std::optional<std::uint8_t> secondIssuanceResult_;
    std::uint8_t qpbocResult_ = 0;
    Bytes terminalAndPsam_ = {0x12, 0x34, 0x56, 0x78, 0x90, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::string ifdSerial_ = "MX31A001";

    bool open_ = false;
    int stop_ = -1;                         // the last indicator the kernel ran to
    std::map<std::uint32_t, Bytes> data_;   // the transaction's values by tag
    std::uint32_t transactionCounter_ = 0;  // 9F41
    std::vector<Bytes> contexts_;
    std::vector<Bytes> secondIssuances_;
    std::vector<std::uint8_t> endStates_;
    std::optional<Bytes> lastDataBlock_;
    std::optional<Bytes> lastField55_;
};

}  // namespace sim
