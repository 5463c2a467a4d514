// The emulated reader's display (A101 to A10F): a framebuffer of 16-bit colours (RGB 5-6-5) that
// the drawing commands paint, a cursor, text colours for normal and reversed text, refresh and
// display modes, the backlight, and the menu chooser.
//
// Text is drawn at the cursor in the reader's 12-dot font (Chinese cells 12 × 12, Western 6 × 12),
// wrapped at the right edge; the cursor moves past it. Display mode 1 draws text reversed (the
// reversed colours on a box of the reversed background). Refresh mode 1 draws into a back buffer
// that the flush command (A10A) shows; mode 0 shows every drawing at once. A rectangle of fill
// byte 01 is filled, 00 outlined. A bitmap is 1-bit rows (width / 8 rounded up bytes a row, the
// leftmost dot the top bit), set dots drawn in the normal text colour.
//
// A menu (A10F) shows its top-level captions and waits for the card-holder: menuPick(eCode)
// answers with the enter key and that eCode, menuPick(std::nullopt) with the cancel key (27); a
// pick made while no menu waits is kept for the next one. The menu's own time-out (its first
// body byte, seconds; 0 none) answers "07"; a malformed package or a count that differs from it
// answers "01".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "sim/readers/mx/MxReaderEmulator.h"
#include "sim/readers/mx/MxWaitingRequest.h"

namespace sim {

// The key codes that end a menu.
inline constexpr std::uint8_t kMxMenuEnter = 0x0D;
inline constexpr std::uint8_t kMxMenuCancel = 0x1B;

// One entry of a menu package as the reader reads it.
struct MxMenuEntry {
    std::string level;  // the path digits without the padding zeros ("1", "12")
    bool hasChild = false;
    std::string caption;
    std::string eCode;  // five characters
};

class MxDisplayReader : public std::enable_shared_from_this<MxDisplayReader> {
  public:
    static constexpr int kFontDots = 12;
    static constexpr std::uint16_t kWhite = 0xFFFF;
    static constexpr std::uint16_t kBlack = 0x0000;

    static std::shared_ptr<MxDisplayReader> install(const std::shared_ptr<MxReaderEmulator>& reader, int width = 128,
                                                    int height = 64);

    // The card-holder picks the item of `eCode` (none: the cancel key).
    void menuPick(std::optional<std::string> eCode);
    bool menuWaiting() const { return menu_->isWaiting(); }
    bool waitForMenu(bool waiting = true) const { return menu_->waitFor(waiting); }
    // The entries of the last menu received.
    std::vector<MxMenuEntry> lastMenu() const;
    // Ends a waiting menu without an answer (a cancel and reset).
    void reset();

    // What the screen shows, one colour a dot.
    std::uint16_t pixel(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }
    // The screen as an image, each dot `zoom` × `zoom` pixels (a dark frame when the backlight is off
    // is not drawn: the picture shows the screen's content).
    platform::image::Image snapshot(int zoom = 1) const;
    // The texts drawn (A10E), in order.
    std::vector<std::string> texts() const;
    bool backlight() const;
    std::pair<int, int> cursor() const;

    // Draws one line of text at (x, y) in `color` on the back buffer (the menu and keypad prompts).
    void showLines(const std::vector<std::string>& lines);

  private:
    MxDisplayReader(int width, int height);
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);

    MxReply drawBitmap(const MxRequest& request);
    MxReply drawLine(const MxRequest& request);
    MxReply drawRectangle(const MxRequest& request);
    MxReply drawString(const MxRequest& request);
    MxReply showMenu(const MxRequest& request);
    MxReply menuAnswer(std::optional<std::string> eCode) const;

    // Under mutex_.
    void set(int x, int y, std::uint16_t color);
    void drawText(const std::string& text, std::uint16_t color, std::optional<std::uint16_t> background);
    void shown();  // refresh mode 0: the back buffer shows at once

    std::weak_ptr<MxReaderEmulator> reader_;
    const int width_;
    const int height_;
    mutable std::mutex mutex_;
    std::vector<std::uint16_t> front_;
    std::vector<std::uint16_t> back_;
    int cursorX_ = 0;
    int cursorY_ = 0;
    std::uint16_t normal_ = kBlack;
    std::uint16_t reversal_ = kWhite;
    std::uint16_t reversalBackground_ = kBlack;
    int displayType_ = 0;
    int flushType_ = 0;
    bool backlight_ = true;
    std::vector<std::string> texts_;
    std::vector<MxMenuEntry> menuEntries_;
    std::deque<std::optional<std::string>> picks_;
    std::shared_ptr<MxWaitingRequest> menu_ = std::make_shared<MxWaitingRequest>();
};

}  // namespace sim
