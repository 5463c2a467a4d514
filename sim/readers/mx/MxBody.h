// The emulated reader's own reading of request bodies, as its firmware walks them: fixed fields
// of a known width, numbers big-endian, variable fields after a length of four packed-decimal
// digits, texts in GB18030. Written from the reader's side; the host's field tables and codecs
// are not used. The first read past the end (or a length that is no number) fails every later one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/readers/mx/MxFrame.h"

namespace sim {

class MxBody {
  public:
    explicit MxBody(ByteView body) : body_(body) {}

    std::optional<Bytes> fixed(std::size_t n);
    std::optional<std::uint8_t> byte();
    // An unsigned big-endian number of `n` bytes (1 to 4).
    std::optional<std::uint32_t> number(std::size_t n);
    // The bytes of a variable field.
    std::optional<Bytes> variable();
    // A variable field read as GB18030 text; an empty field is an empty text.
    std::optional<std::string> text();
    // A fixed field of `n` bytes with the filler byte `fill` cut off its end (right padding).
    std::optional<Bytes> fixedTrimmed(std::size_t n, std::uint8_t fill);
    // What is left of the body.
    Bytes rest();

    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && at_ == body_.size(); }

  private:
    template <class T>
    std::optional<T> fail() {
        ok_ = false;
        return std::nullopt;
    }

    ByteView body_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A value as the reader writes a variable field: the four-digit length, then the bytes.
Bytes mxVariable(ByteView value);
// A text in GB18030 (none when it cannot be written so).
std::optional<Bytes> mxGb18030(const std::string& text);

}  // namespace sim
