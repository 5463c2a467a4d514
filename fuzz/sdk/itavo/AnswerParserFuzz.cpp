// Answer frames from the reader, as the parser receives them: the input chooses the
// session's modes and stored values, the command and status, and gives the data; the
// frame may be cut anywhere.
#include "sdk/itavo/AnswerParser.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/SessionHooks.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/VcomCommands.h"

#include "platform/core/RunLoop.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

class QuietSession : public itavo::SessionHooks {
  public:
    int sendMode = 0;
    int communicationMode = 0;
    int playCmd(const std::string&) override { return 0; }
    void StopRec() override {}
    int getSendMode() const override { return sendMode; }
    int getCommunicationMode() const override { return communicationMode; }
    std::shared_ptr<itavo::SwiperStateChangedListener> eventListener() const override { return listener; }
    std::shared_ptr<itavo::SwiperStateChangedListener> listener = std::make_shared<itavo::SwiperStateChangedListener>();
};

constexpr std::uint8_t kCommands[][2] = {
    {0x02, 0x00}, {0x02, 0x80}, {0x02, 0x03}, {0x02, 0x04}, {0x02, 0x05}, {0x02, 0x06}, {0x02, 0x07},
    {0x02, 0x12}, {0x02, 0x20}, {0x02, 0x21}, {0x02, 0x22}, {0x02, 0x87}, {0x02, 0x93}, {0x02, 0xA0},
    {0x02, 0xFF}, {0x03, 0x00}, {0x03, 0x01}, {0x09, 0x1B}, {0x09, 0x22}, {0x09, 0x23}, {0x09, 0x32},
    {0x09, 0x34}, {0x09, 0x35}, {0x09, 0x36}, {0x0B, 0x01}, {0x0B, 0x02}};
constexpr std::uint8_t kStatuses[] = {0x00, 0x01, 0x80, 0x81, 0x84, 0x86, 0x87, 0xF2, 0xFC, 0x55};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool bound = (platform::RunLoop::bindMainThread(), true);
    (void)bound;
    if (size < 6) return 0;
    QuietSession session;
    itavo::SessionState state;
    itavo::VcomCommands commands(session, state);
    itavo::AnswerParser parser(session, state, commands);

    const std::uint8_t modes = data[0];
    session.sendMode = modes & 0x01;
    session.communicationMode = modes >> 1 & 0x03;
    state.ctrlmode = data[1] & 0x0F;
    state.mode02A0 = data[1] >> 4 & 0x03;
    state.mode0293 = data[1] >> 6;
    state.randLen = data[2] & 0x0F;
    state.customer = data[2] & 0x10 ? 36 : 0;
    if (data[2] & 0x20) state.ac_check_mac = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto& cmd = kCommands[data[3] % std::size(kCommands)];
    const std::uint8_t status = kStatuses[data[4] % std::size(kStatuses)];
    const std::size_t cut = data[5];

    // 'm' L 00 class sub status n data XOR; with an odd cut byte the length field is taken
    // from the data instead, so it can promise anything.
    std::vector<std::uint8_t> frame = {itavo::kAnswerFrameStart, 0, 0, 0x00, cmd[0], cmd[1], status, 0, 0};
    frame.insert(frame.end(), data + 6, data + size);
    const std::size_t n = size - 6;
    frame[7] = static_cast<std::uint8_t>(n >> 8);
    frame[8] = static_cast<std::uint8_t>(n & 0xFF);
    if ((cut & 1) && size > 8) {
        frame[7] = data[6];
        frame[8] = data[7];
    }
    frame[1] = static_cast<std::uint8_t>((frame.size() - 3) >> 8);
    frame[2] = static_cast<std::uint8_t>((frame.size() - 3) & 0xFF);
    frame.push_back(itavo::xorOf(frame));
    if (cut & 2) frame.resize(cut % (frame.size() + 1));

    std::vector<std::uint8_t> exact(frame);
    auto result = std::make_unique<itavo::SwiperResult>();
    parser.ParseResult(exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()), result.get());
    return 0;
}
