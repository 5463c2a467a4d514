// The reader's notification stream as the BLE controller receives it: notification values
// of any size and content, reassembled into answer frames and parsed by the BLE session's
// parser. The input chooses the device kind and the session's stored values, how the stream
// is cut into values, and whether a segment is raw bytes or a well-formed answer to a
// command of the command set (so the parser's rows are reached), possibly spoilt.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "sdk/itavo/AnswerReassembler.h"
#include "sdk/itavo/BleAnswerParser.h"
#include "sdk/itavo/CommandSet.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/VcomCommands.h"
#include "tests/sdk/itavo/AnswerFrames.h"

namespace {

class QuietBleSession : public itavo::BleSessionHooks {
  public:
    int deviceKind = 6;
    bool logs = false;
    int playCmd(const std::string&) override { return 0; }
    void StopRec() override {}
    int getSendMode() const override { return 1; }
    int getCommunicationMode() const override { return 0; }
    std::shared_ptr<itavo::SwiperStateChangedListener> eventListener() const override { return reposts; }
    int getDeviceKind() const override { return deviceKind; }
    bool logging() const override { return logs; }
    std::shared_ptr<itavo::CommunicationCallBack> communication() const override { return listener; }
    void answerArrived(itavo::ByteView) override {}

    std::shared_ptr<itavo::SwiperStateChangedListener> reposts = std::make_shared<itavo::SwiperStateChangedListener>();
    std::shared_ptr<itavo::CommunicationCallBack> listener = std::make_shared<itavo::CommunicationCallBack>();
};

constexpr std::uint8_t kStatuses[] = {0x00, 0x01, 0x80, 0x81, 0x84, 0x86, 0x87, 0xF2, 0xFC, 0x55};
constexpr std::size_t kSizes[] = {1, 2, 3, 20, 45, 7, 128};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The frame dumps are built (logging is one of the inputs) but kept off stderr.
    static bool bound =
        (platform::RunLoop::bindMainThread(), platform::log::setMinimumLevel(platform::log::Level::warning), true);
    (void)bound;
    if (size < 4) return 0;
    QuietBleSession session;
    itavo::SessionState state;
    itavo::VcomCommands commands(session, state);
    itavo::BleAnswerParser parser(session, state, commands);
    session.deviceKind = data[0] & 0x01 ? itavo::BleAnswerParser::kOwnReader : -1;
    session.logs = data[0] & 0x02;
    state.mode02A0 = data[0] >> 2 & 0x03;
    state.randLen = data[0] >> 4 & 0x07;
    state.customer = data[0] & 0x80 ? 36 : 0;
    state.prtList = {itavo::Bytes{0x01, 0x11}, itavo::Bytes{0x00}};
    std::size_t sizeAt = data[1];

    // Segments: a selector byte, a length byte, then that many bytes.
    std::vector<itavo::Bytes> stream;
    std::size_t at = 2;
    while (at + 2 <= size) {
        const std::uint8_t selector = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const itavo::ByteView body(data + at + 2, length);
        at += 2 + length;
        itavo::Bytes segment;
        if (selector & 0x01) {
            const auto& command = itavo::kCommandSet[(selector >> 1) % std::size(itavo::kCommandSet)];
            const std::uint8_t status = kStatuses[body.empty() ? 0 : body[0] % std::size(kStatuses)];
            segment = itavo::test::answerFrame(command.code, status, body);
            if (selector & 0x80 && segment.size() > 1) segment.back() ^= 0x01;              // a wrong check byte
            if (selector & 0x40) segment.push_back(selector);                               // a byte too many
            if (selector & 0x20 && segment.size() > 4) segment.resize(segment.size() / 2);  // cut short
        } else {
            segment.assign(body.begin(), body.end());
        }
        // Cut into notification values of the sizes the input picks.
        for (std::size_t from = 0; from < segment.size();) {
            const std::size_t n = std::min(kSizes[sizeAt++ % std::size(kSizes)], segment.size() - from);
            stream.emplace_back(segment.begin() + static_cast<long>(from),
                                segment.begin() + static_cast<long>(from + n));
            from += n;
        }
    }

    itavo::AnswerReassembler reassembler;
    auto res = std::make_unique<itavo::SwiperResult>();
    for (const auto& value : stream) {
        auto outcome = reassembler.take(value);
        if (!outcome || outcome->kind != itavo::AnswerReassembler::Outcome::Kind::frame) continue;
        const auto& frame = outcome->frame;
        if (frame.size() < 4 || frame[0] != itavo::kAnswerFrameStart) __builtin_trap();
        parser.ParseResult(frame.data(), static_cast<int>(frame.size()), res.get());
    }
    return 0;
}
