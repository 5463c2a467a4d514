// The enum codecs of the link layer. Each table lists {value, wire code}; where a code byte is
// a printable letter the letter is named beside it. Every field these codecs serve is a fixed
// field exactly as long as its codes.
#pragma once

#include "sdk/mx/model/NVAbstractEnumSerializer.h"

namespace mx {

// Fill mode of the draw-rectangle command; the code is the inverse of the value.
class NVFilledTypeSerializer : public NVEnumSerializer<NVFilledTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "01"}, {1, "00"}};
};

// Account-number indicator of the PIN-entry commands.
class NVAccountInputTypeSerializer : public NVEnumSerializer<NVAccountInputTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}, {2, "02"}};
};

// Refresh mode of the set-flush-type command.
class NVFlushTypeSerializer : public NVEnumSerializer<NVFlushTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}};
};

// No table uses it.
class NVDeviceStateSerializer : public NVEnumSerializer<NVDeviceStateSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}, {2, "10"}, {3, "11"}};
};

// Key type of the PIN-entry and MAC commands.
class NVPinManageTypeSerializer : public NVEnumSerializer<NVPinManageTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}, {2, "02"}};
};

// No table uses it.
class NVTradeShowMsgSerializer : public NVEnumSerializer<NVTradeShowMsgSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "01"}, {1, "02"}};
};

// First-line display format of the input-data commands; display mode of set-display-type.
class NVDispTypeSerializer : public NVEnumSerializer<NVDispTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}};
};

// Product id of the device-information answers (2 bytes). Any other code reads as 7, the
// value after the table's last.
class NVDeviceTypeSerializer : public NVEnumSerializer<NVDeviceTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "0030"}, {1, "0031"}, {2, "0011"}, {3, "0081"},
                                           {4, "0130"}, {5, "0230"}, {6, "0131"}};
    static constexpr std::int32_t kUnknown = 7;

  protected:
    Value unmatched(ByteView) const override { return std::int64_t{kUnknown}; }
};

// Print result of the print-data answer: two ASCII digits ("00", "01", "02", "04", "08", "40",
// "80", "41", "42", "43", "45"). Any other pair reads as 13; no input at all reads as nothing.
class NVPrintResultSerializer : public NVEnumSerializer<NVPrintResultSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "3030"}, {1, "3031"}, {2, "3032"}, {3, "3034"}, {4, "3038"}, {5, "3430"},
                                           {6, "3830"}, {7, "3431"}, {8, "3432"}, {9, "3433"}, {10, "3435"}};
    static constexpr std::int32_t kUnknown = 13;

  protected:
    Value unmatched(ByteView input) const override {
        if (input.empty()) return std::monostate{};
        return std::int64_t{kUnknown};
    }
};

// Printer status of the get-status answer.
class NVPrinterStatusSerializer : public NVEnumSerializer<NVPrinterStatusSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "04"}, {2, "08"}, {3, "40"}, {4, "80"}};
};

// No table uses it.
class NVTransactionInfoTypeSerializer : public NVEnumSerializer<NVTransactionInfoTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "01"}, {1, "02"}};
};

// Chinese/Western flag of the set-font-type command: "C" (43) and "A" (41).
class NVLiteralTypeSerializer : public NVEnumSerializer<NVLiteralTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "43"}, {1, "41"}};
};

// Width/height flag of the set-font-type command: "W" (57) and "H" (48).
class NVFontSettingScopeSerializer : public NVEnumSerializer<NVFontSettingScopeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "57"}, {1, "48"}};
};

// Font type of the set-font-type command: "N" (4E) and "D" (44).
class NVFontTypeSerializer : public NVEnumSerializer<NVFontTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "4E"}, {1, "44"}};
};

// Paper-feed type of the paper-throw command: "L" (4C) and "S" (53).
class NVThrowTypeSerializer : public NVEnumSerializer<NVThrowTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "4C"}, {1, "53"}};
};

// KEK index of the load-master-key and load-main-key commands.
class NVMainKeyTypeSerializer : public NVEnumSerializer<NVMainKeyTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "01"}, {1, "02"}, {2, "03"}, {3, "04"}};
};

}  // namespace mx
