// Recorded blocks as the audio session's input callback receives them, and answer frames
// as its recorder hands them over. The first byte picks the receive path; the rest is the
// audio (16-bit samples in blocks of the path's size) and, read as bytes, an answer frame
// that goes straight to the parser and the delivery table. No listener call may read
// outside what arrived.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/RunLoop.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/vcom.h"

namespace {

class Quiet : public itavo::SwiperStateChangedListener {
  public:
    void dataArrive(itavo::SwiperResult* result, int status) override {
        if (result) sum += static_cast<unsigned char>(result->raw[result->rawLen > 0 ? result->rawLen - 1 : 0]);
    }
    unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static itavo::vcom& session = [] {
        platform::RunLoop::bindMainThread();  // re-posts to main run here, at once
        return std::ref(itavo::vcom::getInstance());
    }();
    static auto listener = std::make_shared<Quiet>();
    if (size < 1) return 0;
    session.setEventListener(listener);
    const int path = data[0] % 3;
    session.setCommmunicatinMode(path == 0 ? 1 : path == 1 ? 0 : 3);
    session.recorder().setSession(&session);

    std::vector<std::int16_t> samples((size - 1) / 2);
    if (!samples.empty()) std::memcpy(samples.data(), data + 1, samples.size() * 2);
    const std::size_t block = path == 0 ? 6400 : 1600;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        const std::size_t n = std::min(block, samples.size() - at);
        session.recorder().MyInputBufferHandler(samples.data() + at, static_cast<std::uint32_t>(n), path == 0);
    }
    const itavo::Bytes frame(data + 1, data + size);
    session.answerArrived(frame, path == 0   ? itavo::ReceivePath::fourK
                                 : path == 1 ? itavo::ReceivePath::f2f
                                             : itavo::ReceivePath::bell202);
    session.cancelTimer();
    platform::RunLoop::main().drain();
    return 0;
}
