/*
 * Each printer operation is one command sent through the module's invoke. Settings and text prints
 * drop the answer, while status and image prints inspect it. An image print first asks printimage
 * for a block layout and converts the pixels to 1-bit data once, then builds, sends and awaits
 * each block in turn, returning the first failure. The pixel buffer is built from the converted
 * bytes before the loop, and every block's builder reads from it.
 */
#include "sdk/mx/device/NVMXPrinter.h"

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/DisplayCommands.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

void NVMXPrinter::initialize() { (void)invoke(std::make_shared<NVCmdPrinterInit>()); }

std::optional<std::int32_t> NVMXPrinter::status() {
    // The cast is null both when no answer came and when the answer is of another type; either way
    // no status is reported.
    auto answer = std::dynamic_pointer_cast<NVCmdGetStatusResponse>(invoke(std::make_shared<NVCmdGetStatus>()));
    if (!answer) return std::nullopt;
    if (answer->printerStatus == NVCmdGetStatusResponse::kUnknownPrinterStatus) {
        // A byte the table does not know is no "OK".
        NVExceptionErrorStack::sharedInstance().pushReason("DeviceInvokeException: unknown printer status!");
        return std::nullopt;
    }
    return answer->printerStatus;
}

void NVMXPrinter::paperThrowWithType(std::int32_t throwType, std::int32_t distance) {
    (void)invoke(std::make_shared<NVCmdPaperThrow>(throwType, distance));
}

void NVMXPrinter::setWordStockType(std::int32_t wordStockType) {
    (void)invoke(std::make_shared<NVCmdSetWordStock>(wordStockType));
}

void NVMXPrinter::setLineSpace(std::int32_t lineSpace) { (void)invoke(std::make_shared<NVCmdSetLineSpace>(lineSpace)); }

void NVMXPrinter::setDensity(std::int32_t density) {
    // initWithDensity gives nothing for a density it refuses, so in that case no command goes out.
    if (auto command = NVCmdSetDensity::initWithDensity(density)) (void)invoke(command);
}

void NVMXPrinter::setFontType(std::int32_t fontType, std::int32_t literalType, std::int32_t settingScope) {
    (void)invoke(std::make_shared<NVCmdSetFontType>(literalType, settingScope, fontType));
}

std::int32_t NVMXPrinter::centredPosition(std::int32_t width) {
    // Computed in double and truncated toward zero: width 200 gives (384 − 200) / 2 = 92, and
    // width 101 gives 141.5, so 141.
    return static_cast<std::int32_t>((static_cast<double>(printimage::kPaperDots) - width) / 2);
}

ErrorPtr NVMXPrinter::printWithBitmap(const platform::image::Image& image, double timeout) {
    // The centre comes from the converted raw image's width.
    const RawImage raw = RawImage::fromImage(image);
    return printWithPosition(centredPosition(raw.width), raw, timeout);
}

ErrorPtr NVMXPrinter::printWithBitmap(const platform::image::Image& image, std::int32_t position, double timeout) {
    return printWithPosition(position, RawImage::fromImage(image), timeout);
}

ErrorPtr NVMXPrinter::printWithPosition(std::int32_t position, const RawImage& image, double timeout) {
    // The layout is checked before any conversion, so an image with no layout costs no pixel work
    // and sends nothing.
    auto layout = printimage::layoutFor(image.width, image.height, position);
    if (!layout) return layout.error();
    // An empty result is reported with kPackErrorCode, the same code used when a block cannot be
    // built.
    auto converted = printimage::grayBinaryDataWithImage(image);
    if (!converted) {
        return makeError("image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                             " cannot be printed: its pixels are neither one nor four bytes each",
                         kPackErrorCode);
    }
    // The converted pixels stay alive for the whole print; each block is built just before it goes.
    const UIImagePixBuffer pixels(*converted, static_cast<float>(image.width), static_cast<float>(image.height));
    // Each block names its first row and its row count. Blocks go out in layout order, and a block
    // is built only after the previous block's answer arrived.
    for (const auto& [firstRow, rows] : layout.value().blocks) {
        auto block = printimage::calcBufferWithBitmap(pixels, firstRow, rows, image.width, position);
        if (!block) return makeError("print block cannot be built", kPackErrorCode);
        ErrorPtr error;
        auto answer = std::dynamic_pointer_cast<NVCmdPrintDataResponse>(
            invoke(NVCmdPrintData::initWithBitmap(std::move(*block)), wholeSeconds(timeout), &error));
        if (!answer) {
            // When invoke left no reason, a missing answer is reported as a link that is closed or
            // not initialised.
            return error ? error : NVDeviceOutofLineError::errorWithReason("connection is closed or not inited!");
        }
        // Any nonzero print result stops the print at this block; blocks already sent are neither
        // resent nor undone.
        if (answer->printResult != 0) {
            return NVDeviceInvokeError::errorWithReason("print failed! result " + std::to_string(answer->printResult));
        }
    }
    return nullptr;
}

void NVMXPrinter::printWithString(const std::string& text, double timeout) {
    // The answer is dropped, so a failed text print is not reported to the caller.
    if (auto command = NVCmdPrintData::initWithInput(text)) (void)invoke(command, wholeSeconds(timeout));
}

void NVMXPrinter::printWithContext(const NVPrintContext& context, const Bytes& data, double timeout) {
    (void)invoke(NVCmdPrintData::initWithContext(context, data), wholeSeconds(timeout));
}

void NVMXPrinter::checkThenPrintWithContext(const NVPrintContext& context, const Bytes& data, double timeout) {
    printWithContext(context, data, timeout);
}

}  // namespace mx
