/*
 * Builds print-related commands. Each factory fills a fresh command or, on bad input, pushes a
 * reason onto the shared NVExceptionErrorStack and returns null. Every print-data factory routes
 * the authentication fields through setAlgorithmWithContext, setting the print type and data
 * around that call. The image converters forward to printimage, first forcing the pixel format to
 * four bytes where needed.
 */
#include "sdk/mx/device/PrinterCommands.h"

#include "platform/text/Encoding.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

std::shared_ptr<NVCmdSetDensity> NVCmdSetDensity::initWithDensity(std::int32_t density) {
    // Only the upper bound is checked here; 15 itself passes.
    if (density > kMaxDensity) {
        NVExceptionErrorStack::sharedInstance().pushReason("density should below to 0x0F!");
        return nullptr;
    }
    auto command = std::make_shared<NVCmdSetDensity>();
    command->density = density;
    return command;
}

std::shared_ptr<NVCmdPrintData> NVCmdPrintData::initWithInput(const std::string& text) {
    auto encoded = platform::text::encode(text, platform::text::Encoding::gb18030);
    // A failed encoding leaves no command; the caller finds the reason on the error stack.
    if (!encoded) {
        NVExceptionErrorStack::sharedInstance().pushReason("-106 : cann't convert string to data by GBK");
        return nullptr;
    }
    auto command = std::make_shared<NVCmdPrintData>();
    command->printType = kTextType;
    command->setAlgorithmWithContext(NVPrintContext::defaultContext());
    command->data = std::move(*encoded);
    return command;
}

std::shared_ptr<NVCmdPrintData> NVCmdPrintData::initWithBitmap(Bytes block) {
    auto command = std::make_shared<NVCmdPrintData>();
    command->printType = kImageType;
    command->setAlgorithmWithContext(NVPrintContext::defaultContext());
    command->data = std::move(block);
    return command;
}

std::shared_ptr<NVCmdPrintData> NVCmdPrintData::initWithContext(const NVPrintContext& context, Bytes data) {
    auto command = std::make_shared<NVCmdPrintData>();
    command->printType = kTextType;
    command->setAlgorithmWithContext(context);
    command->data = std::move(data);
    return command;
}

void NVCmdPrintData::setAlgorithmWithContext(const NVPrintContext& context) {
    switch (context.macType()) {
        // Unauthenticated: eight FF bytes fill the fixed 8-byte MAC field, and the key is an empty
        // buffer rather than absent.
        case 0:
            algorithm = 0xFF;
            macData = Bytes(8, 0xFF);
            keyIndex = 0;
            workingKey = Bytes{};
            return;
        case 1:
            algorithm = 0x00;
            // The context's MAC and key may each be absent; an absent key gives index 0 and no key
            // field.
            macData = context.macData();
            keyIndex = context.workingKey() ? context.workingKey()->index : 0;
            workingKey = context.workingKey() ? context.workingKey()->wk : std::nullopt;
            return;
        default:
            NVExceptionErrorStack::sharedInstance().pushReason("not support mac algorithm:" +
                                                               std::to_string(context.macType()));
            return;
    }
}

ImagePtr NVCmdPrintData::gray2BinaryWithImage(const RawImage& image) {
    RawImage four = image;
    // Any format other than four bytes is reread as four bytes with a tight stride, and printimage
    // returns null if the bytes are too few; a four-byte image keeps its own stride.
    if (four.bytesPerPixel != 4) {
        four.bytesPerPixel = 4;
        four.bytesPerRow = static_cast<std::size_t>(std::max(0, image.width)) * 4;
    }
    return printimage::gray2BinaryWithImage(four);
}

Bytes NVCmdPrintData::grayBinaryBytesWithImage(const RawImage& image) {
    // Only the raw bytes are passed, so the size and any row padding play no part.
    return printimage::grayBinaryBytesWithImage(image.bytes);
}

std::optional<Bytes> NVCmdPrintData::bytesWithImage(const RawImage& image) { return printimage::bytesWithImage(image); }

}  // namespace mx
