#include "sdk/itavo/FrameDump.h"

#include <algorithm>

namespace itavo {

using platform::log::Sensitivity;

namespace {

// `header` bytes plain, then the data up to `trailer` bytes before the end hidden, then the
// trailer plain.
void dump(platform::log::Line& line, ByteView bytes, std::size_t header, std::size_t trailer) {
    header = std::min(header, bytes.size());
    trailer = std::min(trailer, bytes.size() - header);
    line << platform::log::hex(bytes.first(header));
    const ByteView data = bytes.subspan(header, bytes.size() - header - trailer);
    if (!data.empty()) line << " " << platform::log::bytes(data, Sensitivity::track);
    if (trailer > 0) line << " " << platform::log::hex(bytes.last(trailer));
}

}  // namespace

void dumpAnswerFrame(platform::log::Line& line, ByteView frame) { dump(line, frame, 9, frame.size() > 9 ? 1 : 0); }

void dumpHostFrame(platform::log::Line& line, ByteView frame) { dump(line, frame, 9, frame.size() > 9 ? 1 : 0); }

void dumpPayload(platform::log::Line& line, ByteView payload) { dump(line, payload, 6, 0); }

}  // namespace itavo
