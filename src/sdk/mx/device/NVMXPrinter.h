// The printer module (type 8): initialise, status, paper feed, line spacing, density, word stock
// and font, and printing text, data under a print context, or an image. An image is converted to
// 1-bit rows (PrintImage.h) and sent block after block, 600 bytes of rows at most a block, each
// block waiting for its answer before the next is built.
//
// An image print stops at the first block that fails (no answer, a reader error, a cancel, or a
// print result other than "00") and reports that failure; an image that has no block layout
// (no width, wider than 4800 dots, a negative or too large position) sends nothing and is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/PrintImage.h"
#include "sdk/mx/device/PrinterCommands.h"

namespace mx {

class NVMXPrinter : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return false; }
    std::int32_t standardModuleType() const override { return kModulePrinter; }

    void initialize();
    // The printer's status (0 to 4 as the reader's status byte reads), or none when no answer came
    // or the byte is none of the five.
    std::optional<std::int32_t> status();
    void paperThrowWithType(std::int32_t throwType, std::int32_t distance);
    void setWordStockType(std::int32_t wordStockType);
    void setLineSpace(std::int32_t lineSpace);
    // A density above 15 sends nothing (the reason is on the error stack).
    void setDensity(std::int32_t density);
    void setFontType(std::int32_t fontType, std::int32_t literalType, std::int32_t settingScope);

    // The image centred on the 384-dot line: position (384 − width) / 2, truncated.
    [[nodiscard]] ErrorPtr printWithBitmap(const platform::image::Image& image, double timeout);
    [[nodiscard]] ErrorPtr printWithBitmap(const platform::image::Image& image, std::int32_t position, double timeout);
    // The block loop; none when every block printed, else what stopped it.
    [[nodiscard]] ErrorPtr printWithPosition(std::int32_t position, const RawImage& image, double timeout);
    // Text in GB18030; nothing is sent for text GB18030 cannot hold.
    void printWithString(const std::string& text, double timeout);
    void printWithContext(const NVPrintContext& context, const Bytes& data, double timeout);
    // The same as printWithContext: nothing is checked first.
    void checkThenPrintWithContext(const NVPrintContext& context, const Bytes& data, double timeout);

    // The image helpers of the module (PrintImage.h).
    static std::int32_t getWidthBytesLen(std::int32_t width) { return printimage::getWidthBytesLen(width); }
    static std::int32_t getByteOffset(std::int32_t x, std::int32_t y, std::int32_t width) {
        return printimage::getByteOffset(x, y, width);
    }
    static std::int32_t getBitOffset(std::int32_t x) { return printimage::getBitOffset(x); }
    static std::optional<Bytes> grayBinaryDataWithImage(const RawImage& image) {
        return printimage::grayBinaryDataWithImage(image);
    }
    static ImagePtr gray2BinaryWithImage(const RawImage& image) { return printimage::gray2BinaryWithImage(image); }
    // The centring position of an image `width` dots wide on the 384-dot line (negative when wider).
    static std::int32_t centredPosition(std::int32_t width);
};

}  // namespace mx
