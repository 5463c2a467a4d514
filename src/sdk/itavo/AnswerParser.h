// Reads a checked answer frame into `SwiperResult`: the prologue (raw frame, class,
// sub-command, status), then the fields of each command's answer. Some results are
// re-posted to the listener on the main thread (waiting for it or not, as the reader
// protocol's callers expect); the returned code tells the session what is left to report:
//
//   1 another print package was sent        0 the record is ready for dataArrive
//  −1 frame shorter than 6 bytes           −3 the reader timed out
//  −4 the reader waits for a card          −5 card read delivered (mode 2)
//  −8 delivered on the main thread         −9 IC card operation failed
// −10 track data unreadable               −11 sub-command not recognised
// −12 command failed (mode 2)             −18 EMV waits for the user (mode 1)
// −100 KSN and version delivered          −200 IC result or IC-update step handled
//
// Every field is bounded by the frame and by its own width: a field the frame promises but
// does not hold is cut (its length says how much arrived), never read past the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/itavo/Bytes.h"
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
    // thread; waits for the re-posts the protocol waits for.
    int ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res);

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

    int parseSwipe(SwiperResult& res, ByteView frame, int s);
    int parseEmvMode2(SwiperResult& res, ByteView frame, int s);
    int parseEmvMode1(SwiperResult& res, ByteView frame, int s);
    void parseCombinedRead(SwiperResult& res, ByteView frame);
    void parseTerminalType(SwiperResult& res, ByteView frame);
    void parseTrackSplit(SwiperResult& res, ByteView frame);
    int parsePrintPaging(ByteView frame);
    int parseCaKeyUpdate(SwiperResult& res, ByteView frame, int s);

    SessionHooks& hooks_;
    SessionState& state_;
    VcomCommands& commands_;
};

// The integer at the start of a text: optional white space and sign, then decimal digits
// (0 when there are none). "41" gives 41, "-1" gives −1, "0a" gives 0.
int intValue(const std::string& text);

}  // namespace itavo
