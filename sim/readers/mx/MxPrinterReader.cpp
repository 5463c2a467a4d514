/*
 * Emulates the reader's printer by registering four command routes on the reader. Each route
 * reaches the printer through a weak pointer and answers "01" once it is gone. Settings commands
 * change fields under the mutex. Print parses the authentication fields and the data, records
 * them, and then either renders GB18030 text through the ink module or copies a bit-image block
 * onto the paper. Feeds add blank rows. All output lands in rows_, which the accessors copy out or
 * render as an RGBA image.
 */
#include "sim/readers/mx/MxPrinterReader.h"

#include <sstream>

#include "platform/text/Encoding.h"
#include "sim/readers/mx/MxInk.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// 384 dots / 8 = 48 bytes per dot row.
constexpr std::size_t kRowBytes = MxPrinterReader::kPaperDots / 8;
constexpr int kDefaultDensity = 8;
constexpr int kDefaultLineSpace = 4;

// The print result is the two ASCII characters as the answer payload.
Bytes printResult(const char* pair) {
    return Bytes{static_cast<std::uint8_t>(pair[0]), static_cast<std::uint8_t>(pair[1])};
}

// Four packed decimal digits; none for a nibble above 9.
std::optional<int> bcd4(ByteView two) {
    auto n = mxReadBcdLength(two);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

std::shared_ptr<MxPrinterReader> MxPrinterReader::install(const std::shared_ptr<MxReaderEmulator>& reader) {
    // The constructor is private, and the shared_ptr must exist before installRoutes because
    // shared_from_this needs it.
    std::shared_ptr<MxPrinterReader> printer(new MxPrinterReader());
    printer->installRoutes(reader);
    return printer;
}

void MxPrinterReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxPrinterReader> weak = shared_from_this();
    // Captures reader by reference, which is only valid while installRoutes runs; the wrapped
    // handlers capture the printer weakly so the reader's routes never keep it alive.
    auto route = [&](const char* code, std::function<MxReply(MxPrinterReader&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("1B49", [](MxPrinterReader& p, const MxRequest& r) {
        // The body must be the single byte 0x30; only the settings are reset, and the paper and
        // texts stay.
        if (r.body != Bytes{0x30}) return MxReply::withCode("01");
        std::lock_guard lock(p.mutex_);
        p.density_ = kDefaultDensity;
        p.lineSpace_ = kDefaultLineSpace;
        p.wordStock_ = 0;
        p.font_.clear();
        return MxReply::answer({});
    });
    route("1B46", [](MxPrinterReader& p, const MxRequest& r) {
        if (r.body.size() != 2 || (r.body[0] != 'L' && r.body[0] != 'S')) return MxReply::withCode("01");
        std::lock_guard lock(p.mutex_);
        // Example: "L" with 2 at line spacing 4 feeds 2 × (24 + 4) = 56 dot rows; "S" with 2 feeds
        // 2 rows.
        p.feedRows(r.body[0] == 'L' ? r.body[1] * (kFontDots + p.lineSpace_) : r.body[1]);
        return MxReply::answer({});
    });
    route("1B50", [](MxPrinterReader& p, const MxRequest& r) { return p.print(r); });
    route("1B53", [](MxPrinterReader& p, const MxRequest& r) { return p.setup(r); });
}

MxReply MxPrinterReader::setup(const MxRequest& request) {
    // The first byte names the setting.
    const ByteView body = request.body;
    if (body.empty()) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    switch (body[0]) {
        case 'B':
            // Density accepts 0 to 15 only; line spacing below takes any byte value.
            if (body.size() != 2 || body[1] > 0x0F) return MxReply::withCode("01");
            density_ = body[1];
            return MxReply::answer({});
        case 'E':
            if (body.size() != 2) return MxReply::withCode("01");
            lineSpace_ = body[1];
            return MxReply::answer({});
        case 'D':
            if (body.size() != 2 || (body[1] != '1' && body[1] != '2')) return MxReply::withCode("01");
            // Stores the code byte itself (0x31 or 0x32), not the digit 1 or 2.
            wordStock_ = body[1];
            return MxReply::answer({});
        case 'C':
        case 'A':
            if (body.size() != 3) return MxReply::withCode("01");
            // Keeps the whole three-byte body, including the leading "C" or "A".
            font_.assign(body.begin(), body.end());
            return MxReply::answer({});
        default:
            return MxReply::withCode("01");
    }
}

MxReply MxPrinterReader::print(const MxRequest& request) {
    // Print type, algorithm, key index, working key (variable), MAC (8), data (variable).
    const ByteView body = request.body;
    if (body.size() < 3) return MxReply::withCode("01");
    // The key is a length-prefixed field with a 2-byte prefix. Example: a 16-byte key puts the MAC
    // at 21 to 28, the data length at 29 to 30 and the data from 31, and the body must then be
    // exactly 31 + data length bytes.
    auto key = mxVariableField(body.subspan(3));
    if (!key) return MxReply::withCode("01");
    const std::size_t macAt = 3 + 2 + key->size();
    if (body.size() < macAt + 8 + 2) return MxReply::withCode("01");
    auto data = mxVariableField(body.subspan(macAt + 8));
    if (!data || macAt + 8 + 2 + data->size() != body.size()) return MxReply::withCode("01");

    std::lock_guard lock(mutex_);
    // Recorded for any body that parses, even when the print type is then refused or the text
    // fails to decode.
    authentication_ = {body[1], body[2], *key,
                       Bytes(body.begin() + static_cast<long>(macAt), body.begin() + static_cast<long>(macAt + 8))};
    if (body[0] == 'Z') {
        auto text = platform::text::decode(*data, platform::text::Encoding::gb18030);
        // Undecodable text still answers "00" but carries print result "01", and nothing is added
        // to texts_.
        if (!text) return MxReply::answer(printResult("01"));
        texts_.push_back(*text);
        printText(*text);
        return MxReply::answer(printResult("00"));
    }
    if (body[0] == 'M') return MxReply::answer(printResult(printBlock(*data) ? "00" : "01"));
    return MxReply::withCode("01");
}

void MxPrinterReader::feedRows(int rows) {
    for (int i = 0; i < rows; ++i) rows_.emplace_back(kRowBytes, 0x00);
}

// A trailing line feed adds no extra line, but an empty line inside the text still passes once
// through the loop and so still feeds the line spacing.
void MxPrinterReader::printText(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Whole characters as long as they fit the paper, the rest on the next line.
        std::string rest = line;
        do {
            std::string piece;
            std::size_t i = 0;
            while (i < rest.size()) {
                // Steps by the UTF-8 sequence length read from the lead byte, so a character is
                // never split across two lines.
                std::size_t n = 1;
                const auto lead = static_cast<unsigned char>(rest[i]);
                if (lead >= 0xF0) {
                    n = 4;
                } else if (lead >= 0xE0) {
                    n = 3;
                } else if (lead >= 0xC0) {
                    n = 2;
                }
                // The first character always goes in even when it alone is too wide, so each pass
                // consumes input and the loop ends.
                if (!piece.empty() && mxTextWidth(piece + rest.substr(i, n), kFontDots) > kPaperDots) break;
                piece += rest.substr(i, n);
                i += n;
            }
            rest = rest.substr(i);
            const MxInkLine ink = mxInkText(piece, kFontDots, kFontDots + 4, kPaperDots);
            for (int y = 0; y < ink.height; ++y) {
                Bytes row(kRowBytes, 0x00);
                for (int x = 0; x < ink.width; ++x) {
                    if (ink.at(x, y))
                        row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
                }
                rows_.push_back(std::move(row));
            }
            feedRows(lineSpace_);
        } while (!rest.empty());
    }
}

bool MxPrinterReader::printBlock(ByteView block) {
    if (block.size() < 6) return false;
    auto width = bcd4(block.subspan(0, 2));
    auto rows = bcd4(block.subspan(2, 2));
    auto position = bcd4(block.subspan(4, 2));
    if (!width || !rows || !position || *width == 0) return false;
    // Example: width 20 rounds up to 3 bytes per row, so 2 rows need a block of 6 + 6 = 12 bytes;
    // a block with 0 rows and only the header is accepted and prints nothing.
    const std::size_t rowBytes = (static_cast<std::size_t>(*width) + 7) / 8;
    if (block.size() != 6 + rowBytes * static_cast<std::size_t>(*rows)) return false;
    // The right edge may reach exactly 384, so position 364 with width 20 still fits.
    if (*position + *width > kPaperDots) return false;
    for (int y = 0; y < *rows; ++y) {
        Bytes row(kRowBytes, 0x00);
        const ByteView source = block.subspan(6 + static_cast<std::size_t>(y) * rowBytes, rowBytes);
        for (int x = 0; x < *width; ++x) {
            if (!(source[static_cast<std::size_t>(x) / 8] & (0x80u >> (x % 8)))) continue;
            // Source bits use the same top-bit-first order, shifted right by the position.
            const int dot = *position + x;
            row[static_cast<std::size_t>(dot) / 8] |= static_cast<std::uint8_t>(0x80u >> (dot % 8));
        }
        rows_.push_back(std::move(row));
    }
    return true;
}

std::vector<Bytes> MxPrinterReader::rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

platform::image::Image MxPrinterReader::paper(int zoom) const {
    // Zoom below 1 becomes 1; empty paper gives an image of height 0.
    zoom = std::max(1, zoom);
    std::lock_guard lock(mutex_);
    platform::image::Image image;
    image.width = kPaperDots * zoom;
    image.height = static_cast<int>(rows_.size()) * zoom;
    // Filling with 0xFF makes every pixel opaque white; dots then clear only the colour bytes, so
    // alpha stays 0xFF.
    image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0xFF);
    for (int y = 0; y < image.height; ++y) {
        const Bytes& row = rows_[static_cast<std::size_t>(y / zoom)];
        for (int x = 0; x < image.width; ++x) {
            const int dot = x / zoom;
            if (!(row[static_cast<std::size_t>(dot) / 8] & (0x80u >> (dot % 8)))) continue;
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            p[0] = p[1] = p[2] = 0x00;
        }
    }
    return image;
}

std::vector<std::string> MxPrinterReader::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

int MxPrinterReader::density() const {
    std::lock_guard lock(mutex_);
    return density_;
}

int MxPrinterReader::lineSpace() const {
    std::lock_guard lock(mutex_);
    return lineSpace_;
}

int MxPrinterReader::wordStock() const {
    std::lock_guard lock(mutex_);
    return wordStock_;
}

Bytes MxPrinterReader::fontSetting() const {
    std::lock_guard lock(mutex_);
    return font_;
}

MxPrinterReader::Authentication MxPrinterReader::lastAuthentication() const {
    std::lock_guard lock(mutex_);
    return authentication_;
}

void MxPrinterReader::clearPaper() {
    // Settings and the last authentication are kept.
    std::lock_guard lock(mutex_);
    rows_.clear();
    texts_.clear();
}

}  // namespace sim
