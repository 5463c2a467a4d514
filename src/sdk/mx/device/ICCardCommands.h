// The contact-card commands (class byte E1) of the IC-card module: the state of every slot
// (E101), the card type of a slot (E102), powering a card on and off (both E104 with the same
// body) and one APDU exchange (E105). The card reader's own E101 and E105 (other layouts) are
// CardReaderCommands.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "sdk/mx/model/NVAbstractEnumSerializer.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Card slots 0 to 5.
class NVICCardSlotSerializer : public NVEnumSerializer<NVICCardSlotSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}, {2, "02"}, {3, "03"}, {4, "04"}, {5, "05"}};
};

// Card types 0 to 6; types 1 to 6 skip the bytes 01 to 05.
class NVICCardClassSerializer : public NVEnumSerializer<NVICCardClassSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "06"}, {2, "07"}, {3, "08"}, {4, "09"}, {5, "0A"}, {6, "0B"}};
};

class NVCmdICCardTestResponse : public Answer<NVCmdICCardTestResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(resp, NVByteArrSerializer, "卡状态State", 0, fixLen(8)));
    }
    std::optional<Bytes> resp;

    // Byte positions 0 to 5 are the slots 0 to 5; any other position is -1 (as an unsigned
    // 32-bit number, 4294967295).
    static std::uint32_t slot(std::int32_t position);
    // 0, 1 and 2 stand as they are; any other byte is -1 (4294967295).
    static std::uint32_t slotState(std::uint8_t state);
    // Slot → state for the eight bytes, a later position replacing an earlier one of the same slot.
    std::map<std::uint32_t, std::uint32_t> iccardState() const;
};
class NVCmdICCardTest : public Command<NVCmdICCardTest> {
  public:
    static constexpr CommandCode kCode{"E101"};
    using Response = NVCmdICCardTestResponse;
};

// The slot and card type, the fields every other contact-card command starts with.
template <class SelfT>
class SlotCommand : public Command<SelfT> {
  public:
    std::int32_t slot = 0;
    std::int32_t iccardType = 0;

  protected:
    using Self = SlotCommand;
    static constexpr auto slotFields(const char* slotLabel) {
        return fieldTable(MX_FIELD(slot, NVICCardSlotSerializer, slotLabel, 0, fixLen(1)),
                          MX_FIELD(iccardType, NVICCardClassSerializer, "卡类型", 1, fixLen(1)));
    }
    void set(std::int32_t slot_, std::int32_t type_) {
        slot = slot_;
        iccardType = type_;
    }
};

class NVCmdSetICCardTypeResponse : public Answer<NVCmdSetICCardTypeResponse> {};
class NVCmdSetICCardType : public SlotCommand<NVCmdSetICCardType> {
  public:
    static constexpr CommandCode kCode{"E102"};
    using Response = NVCmdSetICCardTypeResponse;
    static constexpr auto instructionFields() { return slotFields("卡槽类型"); }
    NVCmdSetICCardType() = default;
    NVCmdSetICCardType(std::int32_t slot, std::int32_t type) { set(slot, type); }
};

class NVCmdICCardEnableResponse : public Answer<NVCmdICCardEnableResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(atr, NVByteArrSerializer, "ATR", 0, maxLen(200)));
    }
    std::optional<Bytes> atr;
};
// Power on; the answer holds the card's answer to reset.
class NVCmdICCardEnable : public SlotCommand<NVCmdICCardEnable> {
  public:
    static constexpr CommandCode kCode{"E104"};
    using Response = NVCmdICCardEnableResponse;
    static constexpr auto instructionFields() { return slotFields("卡slot"); }
    NVCmdICCardEnable() = default;
    NVCmdICCardEnable(std::int32_t slot, std::int32_t type) { set(slot, type); }
};

class NVCmdICCardDisableResponse : public Answer<NVCmdICCardDisableResponse> {};
// Power off: the same code and body as power on (the reader's command set has no other).
class NVCmdICCardDisable : public SlotCommand<NVCmdICCardDisable> {
  public:
    static constexpr CommandCode kCode{"E104"};
    using Response = NVCmdICCardDisableResponse;
    static constexpr auto instructionFields() { return slotFields("卡slot"); }
    NVCmdICCardDisable() = default;
    NVCmdICCardDisable(std::int32_t slot, std::int32_t type) { set(slot, type); }
};

class NVCmdICCardCallResponse : public Answer<NVCmdICCardCallResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(response, NVByteArrSerializer, "应答数据", 0, maxLen(1024)));
    }
    std::optional<Bytes> response;
};
// One command APDU for the card; the answer is its response APDU, status word included.
class NVCmdICCardCall : public SlotCommand<NVCmdICCardCall> {
  public:
    static constexpr CommandCode kCode{"E105"};
    using Response = NVCmdICCardCallResponse;
    static constexpr auto instructionFields() {
        return fieldTable(slotFields("卡slot"),
                          fieldTable(MX_FIELD(req, NVByteArrSerializer, "数据", 2, maxLen(1024))));
    }
    NVCmdICCardCall() = default;
    NVCmdICCardCall(std::int32_t slot, std::int32_t type, Bytes req) : req(std::move(req)) { set(slot, type); }
    std::optional<Bytes> req;

  protected:
    using Self = NVCmdICCardCall;
};

}  // namespace mx
