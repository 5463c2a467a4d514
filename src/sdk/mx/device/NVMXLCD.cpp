/*
 * Turns each display operation into one reader command sent through the module's invoke, which
 * blocks until the reader answers or the link gives up. Queries downcast the answer to the
 * response type they expect, so no answer and an answer of another type both come back as none.
 * Setters and drawing calls discard the answer. Drawing picks its command from the picture's
 * concrete type. showMenu maps the reader's eCode back to a menu item through the table held by
 * its own command.
 */
#include "sdk/mx/device/NVMXLCD.h"

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/DisplayCommands.h"
#include "sdk/mx/device/MenuCommands.h"

namespace mx {

namespace {

// Gives null both when `response` is null and when it is not an R, so each caller needs one check
// for either case.
template <class R>
std::shared_ptr<R> as(const ResponsePtr& response) {
    return std::dynamic_pointer_cast<R>(response);
}

}  // namespace

std::optional<NVLCDClass> NVMXLCD::LCDClass() {
    auto answer = as<NVCmdGetLCDClassResponse>(invoke(std::make_shared<NVCmdGetLCDClass>()));
    if (!answer) return std::nullopt;
    return answer->LCDClass();
}

std::optional<NVFontSize> NVMXLCD::fontSize() {
    auto answer = as<NVCmdGetFontSizeResponse>(invoke(std::make_shared<NVCmdGetFontSize>()));
    if (!answer) return std::nullopt;
    return answer->fontSize();
}

std::optional<NVPoint> NVMXLCD::cursorPosition() {
    auto answer = as<NVCmdGetCursorPositionResponse>(invoke(std::make_shared<NVCmdGetCursorPosition>()));
    if (!answer) return std::nullopt;
    return answer->position();
}

void NVMXLCD::clearScreen() { (void)invoke(std::make_shared<NVCmdClearScreen>()); }

void NVMXLCD::setDisplayType(std::int32_t dispType) { (void)invoke(std::make_shared<NVCmdSetDisplayType>(dispType)); }

void NVMXLCD::setFlushType(std::int32_t flushType) { (void)invoke(std::make_shared<NVCmdSetFlushType>(flushType)); }

void NVMXLCD::setCursorPosition(const NVPoint& position) {
    (void)invoke(std::make_shared<NVCmdSetCursorPosition>(position));
}

void NVMXLCD::drawWithPicture(const NVPicture& picture) {
    CommandPtr command;
    // The casts are tried in the order bitmap, line, rectangle, and the first match builds the
    // command. A picture of none of these three types leaves `command` null, so nothing is sent
    // and no error is recorded.
    if (const auto* bitmap = dynamic_cast<const NVPicBitmap*>(&picture)) {
        command = std::make_shared<NVCmdDrawBitmap>(*bitmap);
    } else if (const auto* line = dynamic_cast<const NVPicLine*>(&picture)) {
        command = std::make_shared<NVCmdDrawLine>(*line);
    } else if (const auto* rectangle = dynamic_cast<const NVPicRectangle*>(&picture)) {
        command = std::make_shared<NVCmdDrawRectangle>(*rectangle);
    }
    if (command) (void)invoke(command);
}

void NVMXLCD::drawWithWords(const std::string& words) { (void)invoke(std::make_shared<NVCmdDrawString>(words)); }

void NVMXLCD::drawWithWords(const std::string& words, std::int32_t showtime) {
    (void)invoke(std::make_shared<NVCmdDrawString>(words, showtime));
}

void NVMXLCD::flush() { (void)invoke(std::make_shared<NVCmdFlush>()); }

void NVMXLCD::enableBackgroundLight() { (void)invoke(std::make_shared<NVCmdSetBackgroundLight>(true)); }

void NVMXLCD::disableBackgroundLight() { (void)invoke(std::make_shared<NVCmdSetBackgroundLight>(false)); }

void NVMXLCD::setNormalWordsColor(const NVColor& color) {
    (void)invoke(std::make_shared<NVCmdSetFontColor>(color, kFontColorNormal));
}

void NVMXLCD::setReversalWordsColor(const NVColor& color) {
    (void)invoke(std::make_shared<NVCmdSetFontColor>(color, kFontColorReversal));
}

void NVMXLCD::setReversalBackgroundColor(const NVColor& color) {
    (void)invoke(std::make_shared<NVCmdSetFontColor>(color, kFontColorReversalBackground));
}

MenuPtr NVMXLCD::showMenu(const MenuPtr& menu, std::int32_t timeout) {
    // The command holds both the encoded payload and the eCode-to-item table made from `menu`, so
    // the answer is resolved against this same command rather than against the menu afterwards.
    auto command = std::make_shared<NVCmdShowMenu>(menu, timeout);
    // A package that could not be encoded would reach the reader empty beside the full count.
    if (!command->menuPayload) return nullptr;
    auto answer = as<NVCmdShowMenuResponse>(invoke(command));
    // The cancel key and an answer that carries no eCode both end as null, the same as no answer
    // at all; only an eCode that is present gets looked up.
    if (!answer || answer->isDeviceCanceled() || !answer->eCode()) return nullptr;
    auto item = command->menucontext.find(*answer->eCode());
    // An eCode the reader returns but the table never held gives null rather than some other item.
    return item == command->menucontext.end() ? nullptr : item->second;
}

std::optional<Bytes> NVMXLCD::echo(const Bytes& data) {
    auto answer = as<NVCmdDeviceEchoResponse>(invoke(std::make_shared<NVCmdDeviceEcho>(data)));
    if (!answer) return std::nullopt;
    return answer->data;
}

}  // namespace mx
