// The emulated reader's printer (1B46, 1B49, 1B50, 1B53): a roll of paper 384 dots wide that
// grows as it prints, kept as 1-bit rows and handed out as an image.
//
// Text ("Z" print data) is GB18030, printed in lines of the 24-dot font with the line spacing
// (1B53 "E", extra dots between lines) and wrapped at the paper's edge; a line feed starts a new
// line. An image block ("M") is the 6-byte header (width, rows and position as four packed
// decimal digits each) and the rows, placed at the position; a block whose length differs from
// what its header says, or that would not fit on the paper, is refused with print result "01".
// Paper feed "L" adds that many text lines, "S" that many dot rows. Initialising (1B49) restores
// the settings. A print answers "00" and the print result "00".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

class MxPrinterReader : public std::enable_shared_from_this<MxPrinterReader> {
  public:
    static constexpr int kPaperDots = 384;
    static constexpr int kFontDots = 24;

    static std::shared_ptr<MxPrinterReader> install(const std::shared_ptr<MxReaderEmulator>& reader);

    // The paper printed so far: one row of 48 bytes per dot row, the leftmost dot the top bit.
    std::vector<Bytes> rows() const;
    // The paper as an image (black dots on white), `zoom` pixels a dot.
    platform::image::Image paper(int zoom = 1) const;
    // The texts printed, in order.
    std::vector<std::string> texts() const;
    // The settings last made.
    int density() const;
    int lineSpace() const;
    int wordStock() const;      // the code byte ("1" or "2"), 0 before any
    Bytes fontSetting() const;  // the last font body ("C" or "A", "W" or "H", "N" or "D")
    // The authentication of the last print: algorithm, key index, key, MAC.
    struct Authentication {
        std::uint8_t algorithm = 0;
        std::uint8_t keyIndex = 0;
        Bytes workingKey;
        Bytes mac;
    };
    Authentication lastAuthentication() const;
    void clearPaper();

  private:
    MxPrinterReader() = default;
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    MxReply print(const MxRequest& request);
    MxReply setup(const MxRequest& request);
    // Under mutex_.
    void printText(const std::string& text);
    bool printBlock(ByteView block);
    void feedRows(int rows);

    mutable std::mutex mutex_;
    std::vector<Bytes> rows_;
    std::vector<std::string> texts_;
    int density_ = 8;
    int lineSpace_ = 4;
    int wordStock_ = 0;
    Bytes font_;
    Authentication authentication_;
};

}  // namespace sim
