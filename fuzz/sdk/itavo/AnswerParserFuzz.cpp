// Answer frames from the reader, as the parser receives them: the input chooses the
// session's modes and stored values, a command of the command set and a status, and gives
// the data; the frame may be cut anywhere.
#include "sdk/itavo/AnswerParser.h"
#include "sdk/itavo/CommandSet.h"
#include "sdk/itavo/SessionHooks.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/VcomCommands.h"

#include "platform/core/RunLoop.h"

#include "tests/sdk/itavo/AnswerFrames.h"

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
    const itavo::Command command = itavo::kCommandSet[data[3] % std::size(itavo::kCommandSet)].code;
    const std::uint8_t status = kStatuses[data[4] % std::size(kStatuses)];
    const std::size_t cut = data[5];

    // With an odd cut byte the length field is taken from the data instead, so it can
    // promise anything.
    const itavo::ByteView body(data + 6, size - 6);
    const long n = (cut & 1) && size > 8 ? data[6] << 8 | data[7] : -1;
    std::vector<std::uint8_t> frame = itavo::test::answerFrame(command, status, body, n);
    if (cut & 2) frame.resize(cut % (frame.size() + 1));

    std::vector<std::uint8_t> exact(frame);
    auto result = std::make_unique<itavo::SwiperResult>();
    parser.ParseResult(exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()), result.get());
    return 0;
}
