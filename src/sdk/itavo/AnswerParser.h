// Reads a checked answer frame into `SwiperResult`: the prologue (raw frame, class,
// sub-command, status), then the fields of each command's answer, by class byte and then
// by the command's entry in the command set. Some results are re-posted to the listener on
// the main thread (waiting for it or not, as the reader protocol's callers expect); the
// returned `ParseCode` tells the session what is left to report.
//
// Every field is bounded by the frame and by its own width: a field the frame promises but
// does not hold is cut (its length says how much arrived), never read past the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommandSet.h"
#include "sdk/itavo/ParseCode.h"
#include "sdk/itavo/SessionHooks.h"
#include "sdk/itavo/SessionState.h"
#include "sdk/itavo/SwiperResult.h"

namespace itavo {

class SwiperStateChangedListener;
class VcomCommands;

class AnswerParser {
  public:
    // `commands` sends the follow-up print packages and CA key pages.
    AnswerParser(SessionHooks& hooks, SessionState& state, VcomCommands& commands)
        : hooks_(hooks), state_(state), commands_(commands) {}

    // Parses `bufLen` bytes of `buf` into `res` (zeroed first). Runs on the audio input
    // thread; waits for the re-posts the protocol waits for. No record: frameTooShort.
    ParseCode ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res);

    // Re-posts: each calls one listener operation on the main thread.
    void calldelegateksn(const std::string& ksn);
    void calldelegateksnAndVersion(const std::vector<std::string>& ksnAndVersion);
    void calldelegateKind(const std::string& kind);
    void calldelegateParam(const std::string& param);
    void calldelegateIcReturnData(const std::vector<std::string>& resultScriptData, bool wait = false);
    void calldelegateUser();
    void calldeInitComplete();
    void calledEncComplete(const std::string& result);
    void calledDecComplete(const std::string& result);
    void calledTranPinComplete(const std::string& result);
    // The 16-element card-read list (see cardReadList).
    void calldelegateICCompleted(const std::vector<std::string>& list);

    // The card-read list of a filled record: 0 KSN, 1 encrypted tracks, 2–4 track lengths,
    // 5 random, 6 card number text, 7 PAN, 8 expiry, 9 holder name (empty), 10 MAC,
    // 11 card type ("-1" when none), 12 sequence number, 13 field-55 data, 14 CVM result,
    // 15 the whole frame. Hex texts are lower case; absent fields are empty.
    static std::vector<std::string> cardReadList(const SwiperResult& res);

  private:
    using ListenerCall = std::function<void(SwiperStateChangedListener&)>;
    // Runs `call` with the listener on the main thread; `wait` blocks until it has run.
    void post(bool wait, ListenerCall call);

    struct Answer;  // one answer while it is read (AnswerParser.cpp)

    // The answers of each command class.
    ParseCode parseClass02(Command command, Answer& a);
    ParseCode parseClass03(Command command, Answer& a);
    ParseCode parseClass09(Command command, Answer& a);
    ParseCode parseClass0B(Command command, Answer& a);

    ParseCode parseSwipe(Answer& a);
    ParseCode parseEmvMode2(Answer& a);
    ParseCode parseEmvMode1(Answer& a);
    void parseCombinedRead(Answer& a);
    void parseTerminalType(Answer& a);
    void parseTrackSplit(Answer& a);
    ParseCode parsePrintPaging(Answer& a);
    ParseCode parseCaKeyUpdate(Answer& a);

    SessionHooks& hooks_;
    SessionState& state_;
    VcomCommands& commands_;
};

}  // namespace itavo
