// A virtual processor card that answers command APDUs (ISO/IEC 7816-4): SELECT by name (A4 04)
// of its applications, READ RECORD (B2) of the selected one, GET CHALLENGE (84). A command it
// does not know gets 6D 00, another class byte 6E 00, a command too short for its header 67 00;
// an application not found 6A 82, a record not found 6A 83, a read with nothing selected 69 85.
// Serves the contact slot and the contactless processor card alike. One thread uses a card at
// a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/readers/mx/MxFrame.h"

namespace sim {

class MxApduCard {
  public:
    struct Application {
        Bytes aid;
        std::string label;
        // (short file identifier, record number) → record.
        std::map<std::pair<int, int>, Bytes> records;
    };

    // A debit card with one application (A0 00 00 03 33 01 01 01, "PBOC DEBIT") whose file 1
    // holds one record with the account (5A) and expiry (5F24).
    MxApduCard();
    explicit MxApduCard(Bytes atr, std::vector<Application> applications = {});

    const Bytes& atr() const { return atr_; }
    // Back to the state after power-on: nothing selected.
    void reset() { selected_.reset(); }
    // The response APDU (data and status word) to a command APDU.
    Bytes apdu(ByteView command);
    // The commands received, in order.
    const std::vector<Bytes>& commands() const { return commands_; }

  private:
    Bytes atr_;
    std::vector<Application> applications_;
    std::optional<std::size_t> selected_;
    std::uint32_t challenges_ = 0;
    std::vector<Bytes> commands_;
};

}  // namespace sim
