/*
 * Emulates the reader's display. install() registers the A1xx handlers on the reader emulator,
 * each holding a weak pointer so that commands reaching a destroyed display answer "01". Drawing
 * commands paint RGB 5-6-5 dots into back_ through set(), which drops points outside the screen,
 * and then call shown(), which copies back_ to front_ only under flush type 0; otherwise only A10A
 * copies it. pixel() and snapshot() read front_, so callers see only what was flushed. A10F parses
 * the menu entries, draws the top-level captions, and then either answers at once from picks_
 * queued by menuPick() or holds the request until menuPick() or the time-out. Shared state is
 * guarded by mutex_.
 */
#include "sim/readers/mx/MxDisplayReader.h"

#include <algorithm>
#include <cstdlib>

#include "platform/text/Encoding.h"
#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxInk.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// The font colour kinds of A10D.
constexpr std::uint8_t kFontNormal = 0;
constexpr std::uint8_t kFontReversal = 1;
constexpr std::uint8_t kFontReversalBackground = 2;

// A two-byte colour field (RGB 5-6-5, big-endian).
std::optional<std::uint16_t> colorField(MxBody& body) {
    // Gives none when the body has no two bytes left for the colour.
    auto value = body.number(2);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// A two-byte coordinate or size (unsigned).
int coordinate(MxBody& body) { return static_cast<int>(body.number(2).value_or(0)); }

// RGB 5-6-5 to 8-bit components.
void rgbOf(std::uint16_t c, std::uint8_t* p) {
    // Scales each component to 0..255, so full scale maps to 255; e.g. F800 gives red 255, green
    // 0, blue 0. Alpha is always opaque.
    const unsigned r = c >> 11 & 0x1F, g = c >> 5 & 0x3F, b = c & 0x1F;
    p[0] = static_cast<std::uint8_t>(r * 255 / 31);
    p[1] = static_cast<std::uint8_t>(g * 255 / 63);
    p[2] = static_cast<std::uint8_t>(b * 255 / 31);
    p[3] = 0xFF;
}

// The UTF-8 text cut into pieces of whole characters at most `room` dots wide each (the first
// piece `firstRoom`).
std::vector<std::string> wrap(const std::string& text, int firstRoom, int room) {
    std::vector<std::string> pieces;
    std::string piece;
    int limit = firstRoom;
    // Takes each character's length from its UTF-8 lead byte alone: F0 and above four bytes, E0
    // and above three, C0 and above two, anything else one.
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) {
            n = 4;
        } else if (lead >= 0xE0) {
            n = 3;
        } else if (lead >= 0xC0) {
            n = 2;
        }
        const std::string ch = text.substr(i, n);
        i += n;
        // A piece is closed only when it already holds a character and the next one would overflow
        // it, so a single character wider than the room still forms its own piece.
        if (!piece.empty() && mxTextWidth(piece + ch, MxDisplayReader::kFontDots) > limit) {
            pieces.push_back(piece);
            piece.clear();
            // Only the first piece gets firstRoom; every later piece gets the full room.
            limit = room;
        }
        piece += ch;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

}  // namespace

std::shared_ptr<MxDisplayReader> MxDisplayReader::install(const std::shared_ptr<MxReaderEmulator>& reader, int width,
                                                          int height) {
    std::shared_ptr<MxDisplayReader> display(new MxDisplayReader(width, height));
    display->reader_ = reader;
    display->installRoutes(reader);
    return display;
}

// Both buffers hold width*height dots, row by row, and start white.
MxDisplayReader::MxDisplayReader(int width, int height)
    : width_(width),
      height_(height),
      front_(static_cast<std::size_t>(width) * height, kWhite),
      back_(static_cast<std::size_t>(width) * height, kWhite) {}

void MxDisplayReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxDisplayReader> weak = shared_from_this();
    reader->onReset([weak] {
        if (auto self = weak.lock()) self->reset();
    });
    auto route = [&](const char* code, std::function<MxReply(MxDisplayReader&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            // Once the display object is destroyed, every routed command answers "01".
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("A101", [](MxDisplayReader& d, const MxRequest&) {
        std::lock_guard lock(d.mutex_);
        std::fill(d.back_.begin(), d.back_.end(), kWhite);
        // Clears back_ and homes the cursor; front_ changes only when the flush type is 0.
        d.cursorX_ = d.cursorY_ = 0;
        d.shown();
        return MxReply::answer({});
    });
    route("A102", [](MxDisplayReader& d, const MxRequest& r) {
        // Display type 1 makes A10E draw in the reversal colours.
        if (r.body.size() != 1 || r.body[0] > 1) return MxReply::withCode("01");
        std::lock_guard lock(d.mutex_);
        d.displayType_ = r.body[0];
        return MxReply::answer({});
    });
    route("A103", [](MxDisplayReader& d, const MxRequest& r) {
        if (r.body.size() != 1 || r.body[0] > 1) return MxReply::withCode("01");
        std::lock_guard lock(d.mutex_);
        // Setting flush type 0 also flushes the pending drawing at once.
        d.flushType_ = r.body[0];
        d.shown();
        return MxReply::answer({});
    });
    route("A104", [](MxDisplayReader& d, const MxRequest& r) {
        MxBody body(r.body);
        const int x = coordinate(body);
        const int y = coordinate(body);
        // Any bytes beyond the two coordinates are refused.
        if (!body.atEnd()) return MxReply::withCode("01");
        std::lock_guard lock(d.mutex_);
        d.cursorX_ = x;
        d.cursorY_ = y;
        return MxReply::answer({});
    });
    route("A105", [](MxDisplayReader& d, const MxRequest&) {
        std::lock_guard lock(d.mutex_);
        // Cursor as two big-endian words, X then Y; e.g. (320, 16) gives 01 40 00 10.
        return MxReply::answer(Bytes{static_cast<std::uint8_t>(d.cursorX_ >> 8), static_cast<std::uint8_t>(d.cursorX_),
                                     static_cast<std::uint8_t>(d.cursorY_ >> 8),
                                     static_cast<std::uint8_t>(d.cursorY_)});
    });
    route("A106", [](MxDisplayReader& d, const MxRequest&) {
        // Width and height as big-endian words, followed by a fixed 01 byte.
        return MxReply::answer(Bytes{static_cast<std::uint8_t>(d.width_ >> 8), static_cast<std::uint8_t>(d.width_),
                                     static_cast<std::uint8_t>(d.height_ >> 8), static_cast<std::uint8_t>(d.height_),
                                     0x01});
    });
    route("A107", [](MxDisplayReader& d, const MxRequest& r) { return d.drawBitmap(r); });
    route("A108", [](MxDisplayReader& d, const MxRequest& r) { return d.drawLine(r); });
    route("A109", [](MxDisplayReader& d, const MxRequest& r) { return d.drawRectangle(r); });
    route("A10A", [](MxDisplayReader& d, const MxRequest&) {
        std::lock_guard lock(d.mutex_);
        // Copies back_ to front_ whatever the flush type; under flush type 1 this is the only way
        // drawing reaches the screen.
        d.front_ = d.back_;
        return MxReply::answer({});
    });
    route("A10B", [](MxDisplayReader& d, const MxRequest& r) {
        if (r.body.size() != 1) return MxReply::withCode("01");
        std::lock_guard lock(d.mutex_);
        // Only 01 turns the backlight on; any other byte turns it off.
        d.backlight_ = r.body[0] == 0x01;
        return MxReply::answer({});
    });
    route("A10C", [](MxDisplayReader&, const MxRequest&) {
        return MxReply::answer(Bytes{kFontDots, kFontDots, kFontDots / 2, kFontDots});
    });
    route("A10D", [](MxDisplayReader& d, const MxRequest& r) {
        if (r.body.size() != 3) return MxReply::withCode("01");
        // The colour is big-endian 5-6-5, and the third byte picks which of the three font colours
        // it sets.
        const auto color = static_cast<std::uint16_t>(r.body[0] << 8 | r.body[1]);
        std::lock_guard lock(d.mutex_);
        switch (r.body[2]) {
            case kFontNormal:
                d.normal_ = color;
                break;
            case kFontReversal:
                d.reversal_ = color;
                break;
            case kFontReversalBackground:
                d.reversalBackground_ = color;
                break;
            default:
                return MxReply::withCode("01");
        }
        return MxReply::answer({});
    });
    route("A10E", [](MxDisplayReader& d, const MxRequest& r) { return d.drawString(r); });
    route("A10F", [](MxDisplayReader& d, const MxRequest& r) { return d.showMenu(r); });
}

void MxDisplayReader::set(int x, int y, std::uint16_t color) {
    // Points outside the screen are dropped without error, so shapes may run off the edges.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    back_[static_cast<std::size_t>(y) * width_ + x] = color;
}

void MxDisplayReader::shown() {
    if (flushType_ == 0) front_ = back_;
}

MxReply MxDisplayReader::drawBitmap(const MxRequest& request) {
    // x, y, width, height (two bytes each), then the rows as a variable field.
    const ByteView body = request.body;
    // Needs the 8 header bytes plus at least part of a variable field.
    if (body.size() < 10) return MxReply::withCode("01");
    auto rows = mxVariableField(body.subspan(8));
    if (!rows) return MxReply::withCode("01");
    auto word = [&](std::size_t at) { return static_cast<int>(body[at] << 8 | body[at + 1]); };
    const int x0 = word(0), y0 = word(2), width = word(4), height = word(6);
    // Rows pack one bit per dot, most significant bit first, and each row is padded to whole
    // bytes; e.g. width 10 gives 2 bytes per row.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::lock_guard lock(mutex_);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8;
            // A short bitmap ends the row instead of failing. Only set bits are drawn, in the
            // normal colour, so clear bits leave what was there.
            if (at >= rows->size()) break;
            if ((*rows)[at] & (0x80u >> (x % 8))) set(x0 + x, y0 + y, normal_);
        }
    }
    shown();
    return MxReply::answer({});
}

MxReply MxDisplayReader::drawLine(const MxRequest& request) {
    // Start and end points (two-byte coordinates), then the colour.
    MxBody body(request.body);
    const int startX = coordinate(body), startY = coordinate(body);
    const int endX = coordinate(body), endY = coordinate(body);
    auto lineColor = colorField(body);
    if (!body.atEnd()) return MxReply::withCode("01");
    const std::uint16_t color = *lineColor;
    // Bresenham, both ends drawn.
    int x = startX, y = startY;
    const int dx = std::abs(endX - x), sx = x < endX ? 1 : -1;
    const int dy = -std::abs(endY - y), sy = y < endY ? 1 : -1;
    int err = dx + dy;
    std::lock_guard lock(mutex_);
    // dx - dy is dx + |dy|, a bound on the number of dots. e.g. (0,0) to (3,1): dx 3, dy -1; the
    // loop draws (0,0), (1,0), (2,1), (3,1) and stops at the end point.
    for (int steps = 0; steps <= dx - dy; ++steps) {
        set(x, y, color);
        if (x == endX && y == endY) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    shown();
    return MxReply::answer({});
}

MxReply MxDisplayReader::drawRectangle(const MxRequest& request) {
    // Corner, width and height (two bytes each), the fill mode, then the colour.
    MxBody body(request.body);
    const int left = coordinate(body), top = coordinate(body);
    const int width = coordinate(body), height = coordinate(body);
    // Fill mode 01 fills the rectangle; any other byte draws only its one-dot edge.
    const bool filled = body.byte() == 0x01;
    auto rectColor = colorField(body);
    if (!body.atEnd()) return MxReply::withCode("01");
    const std::uint16_t color = *rectColor;
    std::lock_guard lock(mutex_);
    // A zero width or height draws nothing.
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const bool edge = y == top || y == top + height - 1 || x == left || x == left + width - 1;
            if (filled || edge) set(x, y, color);
        }
    }
    shown();
    return MxReply::answer({});
}

void MxDisplayReader::drawText(const std::string& text, std::uint16_t color, std::optional<std::uint16_t> background) {
    const int lineHeight = kFontDots;
    // The first piece gets what is left of the current line; later pieces get the full width.
    for (const std::string& piece : wrap(text, width_ - cursorX_, width_)) {
        // A cursor at or past the right edge moves to the start of the next line before the piece
        // is drawn.
        if (cursorX_ >= width_) {
            cursorX_ = 0;
            cursorY_ += lineHeight;
        }
        const MxInkLine ink = mxInkText(piece, kFontDots, lineHeight, width_ - cursorX_);
        for (int y = 0; y < ink.height; ++y) {
            for (int x = 0; x < ink.width; ++x) {
                // Ink dots take the text colour; other dots are painted only when a background is
                // given, as in reversal mode.
                if (ink.at(x, y)) {
                    set(cursorX_ + x, cursorY_ + y, color);
                } else if (background) {
                    set(cursorX_ + x, cursorY_ + y, *background);
                }
            }
        }
        cursorX_ += ink.width;
        // Moves to a new line once the cursor is within one dot of the right edge.
        if (cursorX_ >= width_ - 1) {
            cursorX_ = 0;
            cursorY_ += lineHeight;
        }
    }
}

MxReply MxDisplayReader::drawString(const MxRequest& request) {
    // The text (variable, GB18030), then how long to show it (one byte).
    MxBody body(request.body);
    auto words = body.text();
    (void)body.byte();
    if (!body.atEnd() || words->empty()) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    // Every accepted string is logged in texts_, which texts() returns.
    texts_.push_back(*words);
    if (displayType_ == 1) {
        drawText(*words, reversal_, reversalBackground_);
    } else {
        drawText(*words, normal_, std::nullopt);
    }
    shown();
    return MxReply::answer({});
}

// Used for menus: clears back_, draws each line from column 0, starts a new row after any line
// that ends mid-row, then copies to front_ whatever the flush type.
void MxDisplayReader::showLines(const std::vector<std::string>& lines) {
    std::lock_guard lock(mutex_);
    std::fill(back_.begin(), back_.end(), kWhite);
    cursorX_ = cursorY_ = 0;
    for (const auto& line : lines) {
        drawText(line, normal_, std::nullopt);
        if (cursorX_ != 0) {
            cursorX_ = 0;
            cursorY_ += kFontDots;
        }
    }
    front_ = back_;
}

MxReply MxDisplayReader::showMenu(const MxRequest& request) {
    // Time-out, count, then the package: level (2 BCD bytes), child flag, caption (BCD length
    // and GB18030), eCode (5 characters).
    const ByteView body = request.body;
    // Byte 0 is the time-out, byte 1 the entry count, and the variable-length package follows.
    if (body.size() < 4) return MxReply::withCode("01");
    auto package = mxVariableField(body.subspan(2));
    if (!package) return MxReply::withCode("01");
    std::vector<MxMenuEntry> entries;
    const ByteView p = *package;
    for (std::size_t at = 0; at < p.size();) {
        // Each entry needs 5 header bytes: two BCD level bytes, the child flag, and a two-byte BCD
        // caption length.
        if (p.size() - at < 5) return MxReply::withCode("01");
        MxMenuEntry entry;
        // The level's four BCD digits are spelled out, then trailing zeros are dropped; e.g. 10 00
        // gives "1" and 01 20 gives "012".
        for (int i = 0; i < 2; ++i) {
            entry.level.push_back(static_cast<char>('0' + (p[at + i] >> 4)));
            entry.level.push_back(static_cast<char>('0' + (p[at + i] & 0x0F)));
        }
        while (!entry.level.empty() && entry.level.back() == '0') entry.level.pop_back();
        entry.hasChild = p[at + 2] == 0x01;
        auto captionLength = mxReadBcdLength(p.subspan(at + 3, 2));
        at += 5;
        // The caption and its 5-byte eCode must both fit in what remains.
        if (!captionLength || p.size() - at < *captionLength + 5) return MxReply::withCode("01");
        entry.caption =
            platform::text::decode(p.subspan(at, *captionLength), platform::text::Encoding::gb18030).value_or("?");
        at += *captionLength;
        entry.eCode = std::string(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + 5));
        at += 5;
        entries.push_back(std::move(entry));
    }
    // At least one entry must parse, and the count must equal byte 1.
    if (entries.empty() || entries.size() != body[1]) return MxReply::withCode("01");

    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        // Only single-digit levels are drawn, as level "." caption; e.g. level "1" with caption
        // Pay gives "1.Pay".
        if (entry.level.size() == 1) lines.push_back(entry.level + "." + entry.caption);
    }
    // Called before the lock below is taken, because showLines() locks mutex_ itself.
    showLines(lines);
    std::optional<std::string> pick;
    {
        std::lock_guard lock(mutex_);
        menuEntries_ = std::move(entries);
        // A queued pick answers at once; otherwise the request is held, with byte 0 as its
        // time-out.
        if (picks_.empty()) {
            const auto token = menu_->hold(request);
            MxWaitingRequest::expireAfter(menu_, reader_.lock(), token, body[0]);
            return MxReply{.silent = true};
        }
        pick = std::move(picks_.front());
        picks_.pop_front();
    }
    return menuAnswer(std::move(pick));
}

MxReply MxDisplayReader::menuAnswer(std::optional<std::string> eCode) const {
    // A cancel (no eCode) sends "00000"; a shorter pick is padded with '0' and a longer one is cut
    // to 5 characters.
    std::string code = eCode.value_or("00000");
    code.resize(5, '0');
    Bytes payload{eCode ? kMxMenuEnter : kMxMenuCancel};
    payload.insert(payload.end(), code.begin(), code.end());
    return MxReply::answer(std::move(payload));
}

void MxDisplayReader::menuPick(std::optional<std::string> eCode) {
    std::optional<MxRequest> waiting;
    {
        std::lock_guard lock(mutex_);
        // A waiting menu is answered directly; otherwise the pick is queued, in order, for the
        // next A10F.
        waiting = menu_->take();
        if (!waiting) {
            picks_.push_back(std::move(eCode));
            return;
        }
    }
    // The answer is sent after mutex_ is released.
    if (auto reader = reader_.lock()) reader->respond(*waiting, menuAnswer(std::move(eCode)));
}

void MxDisplayReader::reset() { (void)menu_->take(); }

std::vector<MxMenuEntry> MxDisplayReader::lastMenu() const {
    std::lock_guard lock(mutex_);
    return menuEntries_;
}

std::uint16_t MxDisplayReader::pixel(int x, int y) const {
    std::lock_guard lock(mutex_);
    // Dots outside the screen read as white.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kWhite;
    return front_[static_cast<std::size_t>(y) * width_ + x];
}

platform::image::Image MxDisplayReader::snapshot(int zoom) const {
    // A zoom below 1 is treated as 1.
    zoom = std::max(1, zoom);
    platform::image::Image image;
    image.width = width_ * zoom;
    image.height = height_ * zoom;
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    std::lock_guard lock(mutex_);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Each screen dot becomes a zoom×zoom square; e.g. with zoom 2, image point (5,3)
            // takes dot (2,1).
            rgbOf(front_[static_cast<std::size_t>(y / zoom) * width_ + x / zoom],
                  &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4]);
        }
    }
    return image;
}

std::vector<std::string> MxDisplayReader::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

bool MxDisplayReader::backlight() const {
    std::lock_guard lock(mutex_);
    return backlight_;
}

std::pair<int, int> MxDisplayReader::cursor() const {
    std::lock_guard lock(mutex_);
    return {cursorX_, cursorY_};
}

}  // namespace sim
