/*
 * Emulates a processor card that answers command APDUs from a list of applications, each holding
 * records keyed by file and record number. apdu logs every command, checks the header and class
 * byte, cuts out the Lc data, then dispatches SELECT, READ RECORD and GET CHALLENGE. A successful
 * SELECT stores the chosen application's index, which READ RECORD requires; reset clears it. The
 * GET CHALLENGE counter keeps counting across calls, and reset leaves it untouched.
 */
#include "sim/readers/mx/MxApduCard.h"

#include <algorithm>

#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// Appends the status word after any data, so every answer ends in SW1 SW2.
Bytes status(std::uint8_t sw1, std::uint8_t sw2, Bytes data = {}) {
    data.push_back(sw1);
    data.push_back(sw2);
    return data;
}

}  // namespace

MxApduCard::MxApduCard()
    : MxApduCard(Bytes{0x3B, 0x6E, 0x00, 0x00, 0x80, 0x31, 0x80, 0x66, 0xB0, 0x84, 0x12, 0x01, 0x6E, 0x01, 0x83, 0x00,
                       0x90, 0x00}) {
    Application debit;
    debit.aid = {0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01, 0x01};
    debit.label = "PBOC DEBIT";
    Bytes record;
    Bytes inner;
    mxTlvAppend(inner, 0x5A, Bytes{0x62, 0x22, 0x02, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x8F});
    mxTlvAppend(inner, 0x5F24, Bytes{0x29, 0x12, 0x31});
    mxTlvAppend(record, 0x70, inner);
    // Record 1 of file 1, which READ RECORD reaches with P1 01 and P2 0C.
    debit.records[{1, 1}] = record;
    applications_.push_back(std::move(debit));
}

MxApduCard::MxApduCard(Bytes atr, std::vector<Application> applications)
    : atr_(std::move(atr)), applications_(std::move(applications)) {}

Bytes MxApduCard::apdu(ByteView command) {
    // Logged before any check, so refused commands appear in commands() too.
    commands_.emplace_back(command.begin(), command.end());
    if (command.size() < 4) return status(0x67, 0x00);
    const std::uint8_t cla = command[0], ins = command[1], p1 = command[2], p2 = command[3];
    if (cla != 0x00 && cla != 0x80) return status(0x6E, 0x00);
    // Case 3 and 4 commands carry Lc and that many data bytes after the header.
    ByteView data;
    // Only a command longer than 5 bytes carries data; a 5-byte command is header plus Le, and an
    // Le after the data is ignored.
    if (command.size() > 5) {
        const std::size_t lc = command[4];
        // For example, Lc 08 followed by only 6 data bytes gives 67 00.
        if (command.size() < 5 + lc) return status(0x67, 0x00);
        data = command.subspan(5, lc);
    }
    switch (ins) {
        case 0xA4: {  // SELECT
            if (p1 != 0x04 || data.empty()) return status(0x6A, 0x86);
            for (std::size_t i = 0; i < applications_.size(); ++i) {
                const Bytes& aid = applications_[i].aid;
                // A partial name selects the first application it starts (P2 00).
                if (data.size() > aid.size() || !std::equal(data.begin(), data.end(), aid.begin())) continue;
                // The selection lasts until reset or the next successful SELECT; a failed SELECT
                // keeps the previous one.
                selected_ = i;
                Bytes proprietary;
                mxTlvAppend(proprietary, 0x50, Bytes(applications_[i].label.begin(), applications_[i].label.end()));
                Bytes fci;
                mxTlvAppend(fci, 0x84, aid);
                mxTlvAppend(fci, 0xA5, proprietary);
                Bytes out;
                mxTlvAppend(out, 0x6F, fci);
                return status(0x90, 0x00, std::move(out));
            }
            return status(0x6A, 0x82);
        }
        case 0xB2: {  // READ RECORD: P1 the record, P2 the file in its top five bits
            if (!selected_) return status(0x69, 0x85);
            const auto& records = applications_[*selected_].records;
            auto it = records.find({p2 >> 3, p1});
            // The low three bits of P2 must be 100; any other P2 gets 6A 83, the same as a missing
            // record.
            if ((p2 & 0x07) != 0x04 || it == records.end()) return status(0x6A, 0x83);
            return status(0x90, 0x00, it->second);
        }
        case 0x84: {  // GET CHALLENGE: Le bytes (8 when absent)
            // Le counts only in a 5-byte command; Le 0, or a command of any other length, gives 8
            // bytes.
            const std::size_t n = command.size() == 5 && command[4] != 0 ? command[4] : 8;
            Bytes challenge(n);
            // Each byte is the low 8 bits of 0x9D times a counter that rises by one per byte, so
            // each call continues where the last one stopped.
            for (auto& b : challenge) b = static_cast<std::uint8_t>(++challenges_ * 0x9D);
            return status(0x90, 0x00, std::move(challenge));
        }
        default:
            return status(0x6D, 0x00);
    }
}

}  // namespace sim
