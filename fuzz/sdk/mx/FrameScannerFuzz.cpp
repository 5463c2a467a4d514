// The reader's byte stream into link frames: the input is what the transport delivers, read by
// the reader thread's scanner frame after frame until it runs out. The scanner must neither
// crash, nor loop without consuming input, nor read outside what the transport handed it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sdk/mx/link/LinkFrame.h"
#include "sdk/mx/link/NVDataFramePackage.h"
#include "sdk/mx/link/NVFrameScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::size_t pos = 0;
    auto read = [&](std::uint32_t count) -> std::optional<mx::Bytes> {
        if (size - pos < count) {
            pos = size;  // the transport's read time-out: what was there is consumed
            return std::nullopt;
        }
        mx::Bytes out(data + pos, data + pos + count);
        pos += count;
        return out;
    };
    while (pos < size) {
        const std::size_t before = pos;
        mx::ScannedFrame frame = mx::NVFrameScanner::scan(read, [] { return false; });
        if (pos == before) __builtin_trap();  // a scan that consumed nothing would spin
        if (frame.kind == mx::ScannedFrame::Kind::Answer || frame.kind == mx::ScannedFrame::Kind::Notice) {
            const auto expected =
                static_cast<std::size_t>(frame.length - mx::LEN_CMD - mx::LEN_SIGNED_SYMBOL - mx::LEN_SERIAL);
            if (frame.body.size() != expected || frame.cmd.size() != 2) __builtin_trap();
            (void)mx::NVDataFramePackage::answerCode(frame.body);
        }
    }
    return 0;
}
