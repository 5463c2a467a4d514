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
#include "sdk/itavo/FrameBytes.h"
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
    virtual ~AnswerParser() = default;
    AnswerParser(const AnswerParser&) = delete;
    AnswerParser& operator=(const AnswerParser&) = delete;

    // Parses `bufLen` bytes of `buf` into `res` (zeroed first). Runs on the session's
    // input thread; waits for the re-posts the protocol waits for. No record: frameTooShort.
    virtual ParseCode ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res);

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

  protected:
    // One answer while it is read: the record, the frame, its status and data length.
    struct Answer {
        SwiperResult& res;
        FrameBytes d;
        int s;     // status byte
        long n;    // data length (d[7..8])
        int mode;  // the session's communication mode
    };

    // The answers of each command class. A session whose reader answers some commands
    // differently overrides the class and hands the other rows on to these.
    virtual ParseCode parseClass02(Command command, Answer& a);
    virtual ParseCode parseClass03(Command command, Answer& a);
    virtual ParseCode parseClass09(Command command, Answer& a);
    virtual ParseCode parseClass0B(Command command, Answer& a);

    // Rows both readers share.
    // 02 00 with the KSN and version (re-posted), or the KSN and hardware serial.
    ParseCode reportKsnAndVersion(Answer& a);
    void readKsnAndSerial(Answer& a);
    // 02 06: the MAC and its check against the stored check value.
    void readMac(Answer& a);
    // 02 07: the encrypted tracks, then the 8 PAN bytes.
    void readTracksAndPan(Answer& a);
    // The successful EMV card read of the readers that deliver it whole (02 A0 in
    // communication mode 2): fields, the card-read re-post, StopRec. The readers differ in
    // whether the PAN's length is recorded and in how the IC card's sequence number is laid
    // out: one skipped byte and one sequence byte, or a length byte and the sequence bytes.
    struct EmvReadLayout {
        bool recordsPanLength = true;
        bool lengthPrefixedSequence = false;
    };
    ParseCode readEmvDelivered(Answer& a, EmvReadLayout layout);
    // The successful EMV card read that goes to dataArrive (02 A0 in communication mode 1).
    void readEmvRecord(Answer& a);
    // 09 1B after the kind byte: serial, versions, Bluetooth fields, PSAM and the flags.
    void readTerminalTypeFields(Answer& a);
    // 03 01: the plain tracks split at FF runs; the PAN after them when `withPan`.
    void readTrackSplit(Answer& a, bool withPan);
    // 09 23 with status 0: the result byte, the script and the data; returns the listener's
    // [result, script hex, data hex].
    std::vector<std::string> readIcResult(Answer& a);
    // 09 22 while a CA key update runs.
    ParseCode parseCaKeyUpdate(Answer& a);
    // 0B 01: the next print package the reader asks for.
    ParseCode parsePrintPaging(Answer& a);

    SessionHooks& hooks_;
    SessionState& state_;
    VcomCommands& commands_;
    // Answers are parsed inside queue tasks (the BLE delivery queue), whose work counts as in
    // flight: a re-post that waits stops counting while it waits.
    bool parsesInQueueTasks_ = false;

  private:
    using ListenerCall = std::function<void(SwiperStateChangedListener&)>;
    // Runs `call` with the listener on the main thread; `wait` blocks until it has run.
    void post(bool wait, ListenerCall call);

    ParseCode parseSwipe(Answer& a);
    ParseCode parseEmvMode2(Answer& a);
    ParseCode parseEmvMode1(Answer& a);
    void parseCombinedRead(Answer& a);
    void parseTerminalType(Answer& a);
};

}  // namespace itavo
