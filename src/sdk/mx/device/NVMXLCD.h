// The display module (type 0): clears and draws on the reader's screen (text, lines, rectangles,
// bitmaps), moves and reads the cursor, sets the refresh and display modes, the text colours and
// the backlight, reads the screen's class and font size, shows a menu and returns the item the
// card-holder picked, and echoes bytes. Each operation is one command through the module base
// and blocks its caller until the answer or the link's own limit; queries give none when no
// answer came, the other operations report nothing.
#pragma once

#include <optional>

#include "sdk/mx/device/DisplayValues.h"
#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/NVMenu.h"

namespace mx {

class NVMXLCD : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleLCD; }

    std::optional<NVLCDClass> LCDClass();
    std::optional<NVFontSize> fontSize();
    std::optional<NVPoint> cursorPosition();
    void clearScreen();
    void setDisplayType(std::int32_t dispType);
    void setFlushType(std::int32_t flushType);
    void setCursorPosition(const NVPoint& position);
    // A bitmap, a line or a rectangle; any other picture sends nothing.
    void drawWithPicture(const NVPicture& picture);
    void drawWithWords(const std::string& words);
    void drawWithWords(const std::string& words, std::int32_t showtime);
    void flush();
    void enableBackgroundLight();
    void disableBackgroundLight();
    void setNormalWordsColor(const NVColor& color);
    void setReversalWordsColor(const NVColor& color);
    void setReversalBackgroundColor(const NVColor& color);
    // The item the card-holder picked, or none: the cancel key, an eCode the menu does not hold,
    // no answer, or a menu that cannot be encoded (then nothing is sent and the reason is on the
    // error stack). `timeout` goes to the reader (see NVCmdShowMenu); the host waits the link's
    // own limit.
    MenuPtr showMenu(const MenuPtr& menu, std::int32_t timeout);
    // The reader's echo of `data`, or none.
    std::optional<Bytes> echo(const Bytes& data);
};

}  // namespace mx
