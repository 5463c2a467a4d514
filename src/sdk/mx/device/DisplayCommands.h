// The display commands (class byte A1, A101 to A10E; the menu, A10F, is MenuCommands.h) and the
// printer's two set-up commands of the code 1B53 that pick the word stock and the font.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/device/DisplayValues.h"
#include "sdk/mx/device/NVBitmapSerializer.h"
#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Screen type of the screen-class answer: the table is empty, so no byte reads as a value and
// the type stays 0.
class NVScreenTypeSerializer : public NVEnumSerializer<NVScreenTypeSerializer> {
  public:
    static constexpr std::array<EnumEntry, 0> kTable{};
};

// Word stock of the printer: "1" (31) and "2" (32).
class NVCmdSetWordStockSerializer : public NVEnumSerializer<NVCmdSetWordStockSerializer> {
  public:
    // wordStockType 0 pairs with "31" and 1 with "32". Other values have no entry in the table.
    static constexpr EnumEntry kTable[] = {{0, "31"}, {1, "32"}};
};

// Text colour kinds of the set-font-colour command.
inline constexpr std::uint8_t kFontColorNormal = 0;
// These values go out unchanged as the type byte of NVCmdSetFontColor.
inline constexpr std::uint8_t kFontColorReversal = 1;
inline constexpr std::uint8_t kFontColorReversalBackground = 2;

// An answer with no fields: the reply only acknowledges the command. The same holds for the other
// empty answers in this file.
class NVCmdClearResponse : public Answer<NVCmdClearResponse> {};
// Declares no instructionFields, so the command has no body of its own.
class NVCmdClearScreen : public Command<NVCmdClearScreen> {
  public:
    static constexpr CommandCode kCode{"A101"};
    using Response = NVCmdClearResponse;
};

class NVCmdSetDispTypeResponse : public Answer<NVCmdSetDispTypeResponse> {};
class NVCmdSetDisplayType : public Command<NVCmdSetDisplayType> {
  public:
    static constexpr CommandCode kCode{"A102"};
    using Response = NVCmdSetDispTypeResponse;
    static constexpr auto instructionFields() {
        // A one-byte mode whose values NVDispTypeSerializer maps.
        return fieldTable(MX_FIELD(dispType, NVDispTypeSerializer, "显示模式", 0, fixLen(1)));
    }
    // Explicit and defaulting to mode 0, so a bare integer does not convert into a command.
    explicit NVCmdSetDisplayType(std::int32_t dispType = 0) : dispType(dispType) {}
    std::int32_t dispType;
};

class NVCmdSetFlushTypeResponse : public Answer<NVCmdSetFlushTypeResponse> {};
class NVCmdSetFlushType : public Command<NVCmdSetFlushType> {
  public:
    static constexpr CommandCode kCode{"A103"};
    using Response = NVCmdSetFlushTypeResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(flushType, NVFlushTypeSerializer, "刷新模式", 0, fixLen(1)));
    }
    explicit NVCmdSetFlushType(std::int32_t flushType = 0) : flushType(flushType) {}
    std::int32_t flushType;
};

class NVCmdSetCursorPositionResponse : public Answer<NVCmdSetCursorPositionResponse> {};
class NVCmdSetCursorPosition : public Command<NVCmdSetCursorPosition> {
  public:
    static constexpr CommandCode kCode{"A104"};
    using Response = NVCmdSetCursorPositionResponse;
    static constexpr auto instructionFields() {
        // Each coordinate takes two bytes; NVCmdGetCursorPositionResponse reads the same two-field
        // layout back.
        return fieldTable(MX_FIELD(x, NVInteger2Serializer, "X坐标", 0, fixLen(2)),
                          MX_FIELD(y, NVInteger2Serializer, "Y坐标", 1, fixLen(2)));
    }
    NVCmdSetCursorPosition() = default;
    // Copies the point as it is. A default-made NVPoint holds (-1, -1), and this sends those
    // values unchanged.
    explicit NVCmdSetCursorPosition(const NVPoint& position) : x(position.x), y(position.y) {}
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class NVCmdGetCursorPositionResponse : public Answer<NVCmdGetCursorPositionResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(x, NVInteger2Serializer, "X坐标", 0, fixLen(2)),
                          MX_FIELD(y, NVInteger2Serializer, "Y坐标", 1, fixLen(2)));
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Rebuilds an NVPoint from the two decoded coordinates.
    NVPoint position() const { return {x, y}; }
};
class NVCmdGetCursorPosition : public Command<NVCmdGetCursorPosition> {
  public:
    static constexpr CommandCode kCode{"A105"};
    using Response = NVCmdGetCursorPositionResponse;
};

class NVCmdGetLCDClassResponse : public Answer<NVCmdGetLCDClassResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(width, NVInteger2Serializer, "像素宽度", 0, fixLen(2)),
                          MX_FIELD(height, NVInteger2Serializer, "像素高度", 1, fixLen(2)),
                          MX_FIELD(screenType, NVScreenTypeSerializer, "液晶屏类型", 2, fixLen(1)));
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t screenType = 0;
    // Packs the decoded width, height and type in that order. Because of the empty type table, the
    // type is always 0 here.
    NVLCDClass LCDClass() const { return {width, height, screenType}; }
};
class NVCmdGetLCDClass : public Command<NVCmdGetLCDClass> {
  public:
    static constexpr CommandCode kCode{"A106"};
    using Response = NVCmdGetLCDClassResponse;
};

// A bitmap: its place and size, and the image as 1-bit rows (NVBitmapSerializer).
class NVCmdDrawBitmapResponse : public Answer<NVCmdDrawBitmapResponse> {};
class NVCmdDrawBitmap : public Command<NVCmdDrawBitmap> {
  public:
    static constexpr CommandCode kCode{"A107"};
    using Response = NVCmdDrawBitmapResponse;
    static constexpr auto instructionFields() {
        // The 1024-byte cap matches kBitmapFieldMax in the constructor. At width 128 a row needs
        // 16 bytes, so 64 rows fit. At width 130 a row needs 17 bytes, so 60 rows fit (1020 bytes)
        // and 61 rows do not (1037).
        return fieldTable(MX_FIELD(x, NVInteger2Serializer, "X坐标", 0, fixLen(2)),
                          MX_FIELD(y, NVInteger2Serializer, "Y坐标", 1, fixLen(2)),
                          MX_FIELD(width, NVInteger2Serializer, "图片宽度", 2, fixLen(2)),
                          MX_FIELD(height, NVInteger2Serializer, "图片高度", 3, fixLen(2)),
                          MX_FIELD(bitmap, NVBitmapSerializer, "图片", 4, maxLen(1024)));
    }
    // A default-made command holds a null bitmap and a zero size.
    NVCmdDrawBitmap() = default;
    // The rows go at the size the header states: an image of another pixel size (or drawn at
    // another scale) is resampled to width x height, so the reader's rows line up.
    explicit NVCmdDrawBitmap(const NVPicBitmap& picture);
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Shares the caller's image when no resampling is needed. Otherwise it holds a new image,
    // which is empty when rows of the stated size would overflow the field.
    ImagePtr bitmap;
};

class NVCmdDrawLineResponse : public Answer<NVCmdDrawLineResponse> {};
class NVCmdDrawLine : public Command<NVCmdDrawLine> {
  public:
    static constexpr CommandCode kCode{"A108"};
    using Response = NVCmdDrawLineResponse;
    static constexpr auto instructionFields() {
        // Four two-byte coordinates followed by a two-byte colour.
        return fieldTable(MX_FIELD(startX, NVInteger2Serializer, "起点X坐标", 0, fixLen(2)),
                          MX_FIELD(startY, NVInteger2Serializer, "起点Y坐标", 1, fixLen(2)),
                          MX_FIELD(endX, NVInteger2Serializer, "终点X坐标", 2, fixLen(2)),
                          MX_FIELD(endY, NVInteger2Serializer, "终点Y坐标", 3, fixLen(2)),
                          MX_FIELD(color, NVColorSerializer, "颜色值", 4, fixLen(2)));
    }
    NVCmdDrawLine() = default;
    explicit NVCmdDrawLine(const NVPicLine& line)
        : startX(line.startPoint().x),
          startY(line.startPoint().y),
          endX(line.endPoint.x),
          endY(line.endPoint.y),
          color(line.color) {}
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    std::int32_t endX = 0;
    std::int32_t endY = 0;
    // Optional: only the NVPicLine constructor sets it, so a default-made command carries no
    // colour.
    std::optional<NVColor> color;
};

// The fill mode stands before the colour on the wire.
class NVCmdDrawRectangleResponse : public Answer<NVCmdDrawRectangleResponse> {};
class NVCmdDrawRectangle : public Command<NVCmdDrawRectangle> {
  public:
    static constexpr CommandCode kCode{"A109"};
    using Response = NVCmdDrawRectangleResponse;
    static constexpr auto instructionFields() {
        // The table, not the member order, decides the layout. color is declared before
        // filledType, yet filledType sits at index 4 and color at index 5.
        return fieldTable(MX_FIELD(x, NVInteger2Serializer, "起点X坐标", 0, fixLen(2)),
                          MX_FIELD(y, NVInteger2Serializer, "起点Y坐标", 1, fixLen(2)),
                          MX_FIELD(width, NVInteger2Serializer, "矩形的宽", 2, fixLen(2)),
                          MX_FIELD(height, NVInteger2Serializer, "矩形的高", 3, fixLen(2)),
                          MX_FIELD(filledType, NVFilledTypeSerializer, "模式", 4, fixLen(1)),
                          MX_FIELD(color, NVColorSerializer, "颜色值", 5, fixLen(2)));
    }
    NVCmdDrawRectangle() = default;
    explicit NVCmdDrawRectangle(const NVPicRectangle& rectangle)
        : x(rectangle.startPoint().x),
          y(rectangle.startPoint().y),
          width(rectangle.width),
          height(rectangle.height),
          color(rectangle.color),
          filledType(rectangle.filledType) {}
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<NVColor> color;
    std::int32_t filledType = 0;
};

class NVCmdFlushResponse : public Answer<NVCmdFlushResponse> {};
// Declares no body, like A101, A105 and A106.
class NVCmdFlush : public Command<NVCmdFlush> {
  public:
    static constexpr CommandCode kCode{"A10A"};
    using Response = NVCmdFlushResponse;
};

class NVCmdSetBackgroundLightResponse : public Answer<NVCmdSetBackgroundLightResponse> {};
class NVCmdSetBackgroundLight : public Command<NVCmdSetBackgroundLight> {
  public:
    static constexpr CommandCode kCode{"A10B"};
    using Response = NVCmdSetBackgroundLightResponse;
    static constexpr auto instructionFields() {
        // The light switch state as one byte through NVBooleanSerializer.
        return fieldTable(MX_FIELD(isEnable, NVBooleanSerializer, "灯开关状态", 0, fixLen(1)));
    }
    explicit NVCmdSetBackgroundLight(bool isEnable = false) : isEnable(isEnable) {}
    bool isEnable;
};

class NVCmdGetFontSizeResponse : public Answer<NVCmdGetFontSizeResponse> {
  public:
    static constexpr auto instructionFields() {
        // Four one-byte sizes in the same order that fontSize() passes to NVFontSize.
        return fieldTable(MX_FIELD(chineseCharWidth, NVIntegerSerializer, "汉字宽度", 0, fixLen(1)),
                          MX_FIELD(chineseCharHeight, NVIntegerSerializer, "汉字高度", 1, fixLen(1)),
                          MX_FIELD(charWidth, NVIntegerSerializer, "字符宽度", 2, fixLen(1)),
                          MX_FIELD(charHeight, NVIntegerSerializer, "字符高度", 3, fixLen(1)));
    }
    std::int32_t chineseCharWidth = 0;
    std::int32_t chineseCharHeight = 0;
    std::int32_t charWidth = 0;
    std::int32_t charHeight = 0;
    NVFontSize fontSize() const { return {chineseCharWidth, chineseCharHeight, charWidth, charHeight}; }
};
class NVCmdGetFontSize : public Command<NVCmdGetFontSize> {
  public:
    static constexpr CommandCode kCode{"A10C"};
    using Response = NVCmdGetFontSizeResponse;
};

class NVCmdSetFontColorResponse : public Answer<NVCmdSetFontColorResponse> {};
class NVCmdSetFontColor : public Command<NVCmdSetFontColor> {
  public:
    static constexpr CommandCode kCode{"A10D"};
    using Response = NVCmdSetFontColorResponse;
    static constexpr auto instructionFields() {
        // The type byte is sent as it is; values other than the three kFontColor constants are not
        // rejected here.
        return fieldTable(MX_FIELD(color, NVColorSerializer, "颜色值", 0, fixLen(2)),
                          MX_FIELD(type, NVByteSerializer, "显示模式", 1, fixLen(1)));
    }
    NVCmdSetFontColor() = default;
    // Takes the colour by value and moves it into the optional.
    NVCmdSetFontColor(NVColor color, std::uint8_t type) : color(std::move(color)), type(type) {}
    std::optional<NVColor> color;
    std::uint8_t type = kFontColorNormal;
};

// Text at the cursor, shown for `showtime` (the reader's unit; 0 for as long as it stays).
class NVCmdDrawStringResponse : public Answer<NVCmdDrawStringResponse> {};
class NVCmdDrawString : public Command<NVCmdDrawString> {
  public:
    static constexpr CommandCode kCode{"A10E"};
    using Response = NVCmdDrawStringResponse;
    static constexpr auto instructionFields() {
        // The text may take up to 2048 bytes, and showtime takes one.
        return fieldTable(MX_FIELD(words, NVStringSerializer, "字符内容", 0, maxLen(2048)),
                          MX_FIELD(showtime, NVIntegerSerializer, "显示字符串时间", 1, fixLen(1)));
    }
    NVCmdDrawString() = default;
    // showtime defaults to 0, which per the comment above keeps the text shown.
    explicit NVCmdDrawString(std::string words, std::int32_t showtime = 0)
        : words(std::move(words)), showtime(showtime) {}
    // Optional: a default-made command leaves the text empty.
    std::optional<std::string> words;
    std::int32_t showtime = 0;
};

// Printer set-up, word stock: the body starts with "D" (44), which marks it in its family.
class NVCmdSetWordStockResponse : public Answer<NVCmdSetWordStockResponse> {};
class NVCmdSetWordStock : public Command<NVCmdSetWordStock> {
  public:
    // NVCmdSetFontType shares this code. The first body byte tells the two apart: 0x44 here, the
    // literal-type byte there.
    static constexpr CommandCode kCode{"1B53"};
    using Response = NVCmdSetWordStockResponse;
    static constexpr auto instructionFields() {
        // The fixed type byte comes first, then the word-stock choice from
        // NVCmdSetWordStockSerializer.
        return fieldTable(MX_FIELD(type, NVByteSerializer, "字库类型", 0, fixLen(1)),
                          MX_FIELD(wordStockType, NVCmdSetWordStockSerializer, "字库类型", 1, fixLen(1)));
    }
    static constexpr std::uint8_t kType = 0x44;  // "D"
    NVCmdSetWordStock() = default;
    explicit NVCmdSetWordStock(std::int32_t wordStockType) : wordStockType(wordStockType) {}
    // Neither constructor touches this field, so it keeps kType unless a caller assigns it.
    std::uint8_t type = kType;
    std::int32_t wordStockType = 0;
};

// Printer set-up, font: the literal type's byte ("C" or "A") starts the body.
class NVCmdSetFontTypeResponse : public Answer<NVCmdSetFontTypeResponse> {};
class NVCmdSetFontType : public Command<NVCmdSetFontType> {
  public:
    // The same code as NVCmdSetWordStock, so only the body distinguishes the two.
    static constexpr CommandCode kCode{"1B53"};
    using Response = NVCmdSetFontTypeResponse;
    static constexpr auto instructionFields() {
        // Three one-byte fields: literal type, width or height scope, then font type.
        return fieldTable(MX_FIELD(literalType, NVLiteralTypeSerializer, "中文/西文标识", 0, fixLen(1)),
                          MX_FIELD(fontSettingScope, NVFontSettingScopeSerializer, "宽/高标志", 1, fixLen(1)),
                          MX_FIELD(fontType, NVFontTypeSerializer, "字体类型", 2, fixLen(1)));
    }
    NVCmdSetFontType() = default;
    // The settingScope parameter is stored in fontSettingScope.
    NVCmdSetFontType(std::int32_t literalType, std::int32_t settingScope, std::int32_t fontType)
        : literalType(literalType), fontSettingScope(settingScope), fontType(fontType) {}
    std::int32_t literalType = 0;
    std::int32_t fontSettingScope = 0;
    std::int32_t fontType = 0;
};

}  // namespace mx
