/*
 * Turns one answer frame into a `SwiperResult` and a `ParseCode`. `ParseResult` zeroes the record,
 * copies the raw frame, and reads the class, sub-command and status. It stops early on a short
 * frame, an unknown status or a reader timeout, and otherwise looks up the command and hands an
 * `Answer` to the virtual `parseClassXX` for its class byte. The per-command readers walk the
 * frame with a cursor through `FrameBytes::copy` and `lv`, and read or write shared `SessionState`
 * fields (modes, flags, update progress). Several branches re-post results to the listener through
 * `post` and end reception with `hooks_.StopRec()`, and print paging and CA key updates send
 * follow-ups through `commands_`.
 */
#include "sdk/itavo/AnswerParser.h"

#include "sdk/itavo/Frame.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/MainThread.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/VcomCommands.h"

#include "platform/core/Clock.h"
#include "platform/core/Queue.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/text/LeadingNumber.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

namespace itavo {
namespace {

// Bytes as text, up to the first NUL.
std::string textOf(const char* field, int length) {
    // Stops at `length` or at the first NUL, whichever comes first, so a zero or negative length
    // gives an empty string.
    std::string out;
    for (int i = 0; i < length && field[i] != '\0'; ++i) out.push_back(field[i]);
    return out;
}

// A status outside this set makes `ParseResult` return `recordReady` before any command lookup, so
// only the raw frame, class, sub-command and status are filled.
bool knownStatus(int s) {
    switch (s) {
        case kStatusSuccess:
        case kStatusReaderTimeout:
        case kStatusWaitingForCard:
        case kStatusTrackDecodeFailed:
        case kStatusEmvWaitsForUser:
        case kStatusIcOperationFailed:
        case kStatusAccepted:
        case kStatusUnknownSubCommand:
        case kStatusCommandFailed:
            return true;
        default:
            return false;
    }
}

// A text's leading integer as the listener's int ("41" gives 41, "0a" gives 0, none gives 0).
int intValue(const std::string& text) {
    // The clamp keeps a leading number beyond int's range at INT32_MIN or INT32_MAX instead of
    // letting the cast wrap; a text with no leading number yields 0.
    return static_cast<int>(
        std::clamp<long long>(platform::text::leadingInteger(text).value_or(0), INT32_MIN, INT32_MAX));
}

}  // namespace

// The PAN is always hexed as 8 bytes and the CVM result as 3 bytes once their lengths are
// positive, whatever those lengths are. Because the record was zeroed, an absent expiry gives an
// empty text.
std::vector<std::string> AnswerParser::cardReadList(const SwiperResult& res) {
    // `text` is built before the test, so the hex conversion runs even for an absent field; only
    // the result is dropped.
    auto orEmpty = [](int length, std::string text) { return length > 0 ? text : std::string(); };
    char number[16];
    // Each call returns its own string, so reusing `number` for the three track lengths does not
    // change earlier elements.
    auto decimal = [&number](int v) {
        std::snprintf(number, sizeof number, "%d", v);
        return std::string(number);
    };
    // Elements follow the index order documented in the header, and index 9 is always empty.
    return {
        hexOf(res.ksn, res.ksnLen),
        hexOf(res.cdmw, res.cdmwLen),
        decimal(res.track1Len),
        decimal(res.track2Len),
        decimal(res.track3Len),
        orEmpty(res.randLen, hexOf(res.rand, res.randLen)),
        textOf(res.cardPlaintext, static_cast<unsigned char>(res.cardPlaintextLen)),
        orEmpty(res.panLen, hexOf(res.pan, 8)),
        textOf(res.carddate, 4),
        std::string(),
        orEmpty(res.macLen, hexOf(res.mac, res.macLen)),
        res.cardTypeLen > 0 ? hexOf(res.cardType, res.cardTypeLen) : std::string("-1"),
        orEmpty(res.xulieDataLen, hexOf(res.xulieData, res.xulieDataLen)),
        orEmpty(res.data55Len, hexOf(res.data55, res.data55Len)),
        orEmpty(res.cvmDataLen, hexOf(res.cvmData, 3)),
        hexOf(res.raw, res.rawLen),
    };
}

// The listener is fetched when the task runs on the main thread, not when it is posted; if
// `eventListener()` then yields nothing, the call is dropped. The task captures `this`, so the
// parser must outlive every post that does not wait.
void AnswerParser::post(bool wait, ListenerCall call) {
    auto run = [this, call = std::move(call)] {
        if (auto listener = hooks_.eventListener()) call(*listener);
    };
    onMain(wait, std::move(run), parsesInQueueTasks_);
}

// The KSN, KSN-and-version and PIN-transfer posts do not block the input thread; the others wait
// until the listener has returned.
void AnswerParser::calldelegateksn(const std::string& ksn) {
    post(false, [ksn](SwiperStateChangedListener& l) { l.onGetKsnCompleted(ksn); });
}
void AnswerParser::calldelegateksnAndVersion(const std::vector<std::string>& ksnAndVersion) {
    post(false, [ksnAndVersion](SwiperStateChangedListener& l) { l.onGetKsnAndVersionCompleted(ksnAndVersion); });
}
void AnswerParser::calldelegateKind(const std::string& kind) {
    // The kind text from `parseTerminalType` is hex but is read as a decimal leading integer: kind
    // byte 0x10 gives "10" and reaches the listener as 10.
    post(true, [kind](SwiperStateChangedListener& l) { l.onDeviceKind(intValue(kind)); });
}
void AnswerParser::calldelegateParam(const std::string& param) {
    // `state_.icNewUpdate` is read when the task runs, not when it is posted. Because the wait
    // keeps `parseCaKeyUpdate` from clearing the flag first, its final empty post still sees the
    // flag set.
    post(true, [this, param](SwiperStateChangedListener& l) {
        if (state_.icNewUpdate && l.didfinishICUpdate()) return;
        l.onLoadParam(param);
    });
}
void AnswerParser::calldelegateIcReturnData(const std::vector<std::string>& r, bool wait) {
    // A list that does not have exactly result, script and data is dropped without a post.
    if (r.size() != 3) return;
    post(wait, [r](SwiperStateChangedListener& l) { l.onICResponse(intValue(r[0]), r[1], r[2]); });
}
void AnswerParser::calldelegateUser() {
    post(true, [](SwiperStateChangedListener& l) { l.EmvOperationWaitiing(); });
}
void AnswerParser::calldeInitComplete() {
    post(true, [](SwiperStateChangedListener& l) { l.initComplete(); });
}
void AnswerParser::calledEncComplete(const std::string& r) {
    post(true, [r](SwiperStateChangedListener& l) { l.desEncComplete(r); });
}
void AnswerParser::calledDecComplete(const std::string& r) {
    post(true, [r](SwiperStateChangedListener& l) { l.desDecComplete(r); });
}
void AnswerParser::calledTranPinComplete(const std::string& r) {
    post(false, [r](SwiperStateChangedListener& l) { l.tranPinComplete(r); });
}
void AnswerParser::calldelegateICCompleted(const std::vector<std::string>& v) {
    // `cardReadList` always yields 16 elements; any other size is dropped.
    if (v.size() != 16) return;
    post(true, [v](SwiperStateChangedListener& l) {
        // The whole frame (v[15]) is passed before the card type (v[11]), which goes in as an int,
        // so card type hex "01" arrives as 1.
        l.onDecodeCompleted("d", v[0], v[1], intValue(v[2]), intValue(v[3]), intValue(v[4]), v[5], v[6], v[7], v[8],
                            v[9], v[10], v[15], intValue(v[11]), v[12], v[13], v[14]);
    });
}

// A null `res` returns `frameTooShort` and writes nothing. A null `buf` or a non-positive `bufLen`
// is parsed as an empty frame.
ParseCode AnswerParser::ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) {
    if (res == nullptr) return ParseCode::frameTooShort;
    std::memset(res, 0, sizeof *res);
    const std::size_t size = buf != nullptr && bufLen > 0 ? static_cast<std::size_t>(bufLen) : 0;
    const FrameBytes d(buf, size);
    // The raw copy comes before the length check, so even a frame too short to parse keeps its
    // bytes in `raw`.
    res->rawLen = d.copy(res->raw, sizeof res->raw, 0, static_cast<long>(size));  // cut at 1,024 bytes
    if (size < 6) return ParseCode::frameTooShort;

    const int cls = d.at(kAnswerClass);
    const int sub = d.at(kAnswerSub);
    const int s = d.at(kAnswerStatus);
    res->classSub[0] = static_cast<unsigned char>(cls);
    res->classSub[1] = static_cast<unsigned char>(sub);
    res->status = s;
    // Order matters: the status is vetted first, so a reader timeout returns `readerTimedOut` for
    // any class and sub-command, even one with no command entry.
    if (!knownStatus(s)) return ParseCode::recordReady;
    if (s == kStatusReaderTimeout) return ParseCode::readerTimedOut;

    const CommandInfo* command = findCommand(cls, sub);
    if (command == nullptr) return ParseCode::recordReady;
    // The data length is two big-endian bytes, e.g. 0x01 0x2C gives n = 300. The communication
    // mode is sampled once per answer.
    Answer a{*res, d, s, d.at(kAnswerDataLength) << 8 | d.at(kAnswerDataLength + 1), hooks_.getCommunicationMode()};
    switch (cls) {
        case 0x02:
            return parseClass02(command->code, a);
        case 0x03:
            return parseClass03(command->code, a);
        case 0x09:
            return parseClass09(command->code, a);
        case 0x0B:
            return parseClass0B(command->code, a);
        default:
            return ParseCode::recordReady;
    }
}

// Most fields start at frame offset 9, the first data byte, and take `n` bytes; `copy` bounds each
// one by the frame and the field's size.
ParseCode AnswerParser::parseClass02(Command command, Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    const int s = a.s;
    const long n = a.n;
    switch (command) {
        case Command::k0200GetKsn:
            if (s != kStatusSuccess) return ParseCode::recordReady;
            // Send mode 0 reports KSN and version to the listener; any other mode only fills the
            // KSN and hardware serial from fixed offsets and ends reception.
            if (hooks_.getSendMode() == 0) return reportKsnAndVersion(a);
            readKsnAndSerial(a);
            hooks_.StopRec();
            return ParseCode::recordReady;
        case Command::k0280GetExtKsn:
            // Fixed layout, read whatever the status: 8 PSAM bytes at 9, then 10 serial bytes at
            // 17.
            res.psamnoLen = d.copy(res.psamno, sizeof res.psamno, 9, 8);
            res.hardSerialNoLen = d.copy(res.hardSerialNo, sizeof res.hardSerialNo, 17, 10);
            return ParseCode::recordReady;
        case Command::k0203Detector:
            // The detector answer is only parsed in send mode 0; otherwise just the prologue is
            // kept.
            return hooks_.getSendMode() == 0 ? parseSwipe(a) : ParseCode::recordReady;
        case Command::k0204DataEnc:
            // The result is posted as hex and waited for, and `deliveredOnMain` tells the session
            // it has already been reported.
            res.desDataLen = d.copy(res.desData, sizeof res.desData, 9, n);
            calledEncComplete(hexOf(res.desData, res.desDataLen));
            hooks_.StopRec();
            return ParseCode::deliveredOnMain;
        case Command::k0205GetPin:
            res.pinLen = d.copy(res.pin, sizeof res.pin, 9, n);
            return ParseCode::recordReady;
        case Command::k0206GetMac:
            readMac(a);
            return ParseCode::recordReady;
        case Command::k0207GetDes:
            readTracksAndPan(a);
            return ParseCode::recordReady;
        case Command::k0212VT: {
            long c = 9;
            // Two length-prefixed fields back to back; `lv` moves `c` past each one.
            d.lv(res.vtData, res.vtDataLen, c);
            d.lv(res.vtExtra, res.vtExtraLen, c);
            return ParseCode::recordReady;
        }
        case Command::k0220TransPinEnc:
            if (s != kStatusSuccess) return ParseCode::recordReady;
            res.enPinLen = d.copy(res.enPin, sizeof res.enPin, 9, n);
            calledTranPinComplete(hexOf(res.enPin, res.enPinLen));
            hooks_.StopRec();
            return ParseCode::deliveredOnMain;
        case Command::k0221InitApp:
            // Reception ends and `deliveredOnMain` is returned whatever the status, but the
            // listener hears `initComplete` only on success.
            if (s == kStatusSuccess) calldeInitComplete();
            hooks_.StopRec();
            return ParseCode::deliveredOnMain;
        case Command::k0222DESDec:
            if (s != kStatusSuccess) return ParseCode::recordReady;
            res.desDataLen = d.copy(res.desData, sizeof res.desData, 9, n);
            calledDecComplete(hexOf(res.desData, res.desDataLen));
            // Unlike 02 04, the decrypted data is posted but reception is not stopped, and the
            // record still goes back as `recordReady`.
            return ParseCode::recordReady;
        case Command::k0287Userinput:
            res.inputLen = d.copy(res.input, sizeof res.input, 9, n);
            return ParseCode::recordReady;
        case Command::k0293ExtCtrlConOper:
            if (s == kStatusWaitingForCard) {
                // The record's status is reset to 0 while the session goes on waiting for a card.
                res.status = 0;
                return ParseCode::waitingForCard;
            }
            // A track decode failure here is reported to the session as a reader timeout.
            if (s == kStatusTrackDecodeFailed) return ParseCode::readerTimedOut;
            parseCombinedRead(a);
            return ParseCode::recordReady;
        case Command::k02A0EmvSwiper:
            // Any communication mode other than 1 or 2 yields `recordReady` with only the prologue
            // filled.
            if (a.mode == 2) return parseEmvMode2(a);
            if (a.mode == 1) return parseEmvMode1(a);
            return ParseCode::recordReady;
        case Command::k02FFThroughOrders:
            if (s != kStatusSuccess) return ParseCode::recordReady;
            // The data after the index byte is n − 1 bytes; the frame's check byte that
            // follows it is not part of the answer. The length says what the field holds.
            res.ordersIndex = d.at(9);
            res.ordersLen = d.copy(res.Return_orders, sizeof res.Return_orders, 10, n - 1);
            return ParseCode::recordReady;
        default:
            return ParseCode::recordReady;
    }
}

// Class 03 answers: card number (02 00-style fixed copy) and plaintext tracks split by
// `readTrackSplit`.
ParseCode AnswerParser::parseClass03(Command command, Answer& a) {
    switch (command) {
        case Command::k0300GetCardNo:
            if (a.s == kStatusSuccess) {
                a.res.cardnoLen = a.d.copy(a.res.cardno, sizeof a.res.cardno, 9, a.n);
                hooks_.StopRec();
                return ParseCode::recordReady;
            }
            // Waiting for a card returns `deliveredOnMain` with no post and no `StopRec`; other
            // failures return `recordReady`.
            return a.s == kStatusWaitingForCard ? ParseCode::deliveredOnMain : ParseCode::recordReady;
        case Command::k0301GetTrackPlaintext:
            readTrackSplit(a, true);
            return ParseCode::recordReady;
        default:
            return ParseCode::recordReady;
    }
}

ParseCode AnswerParser::parseClass09(Command command, Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    const int s = a.s;
    const long n = a.n;
    // Failures other than those a branch handles end the command in communication mode 2.
    auto failed = [&] {
        // In other modes a failure only returns `recordReady`, with no `StopRec`. In mode 2 an
        // unknown sub-command maps to `subCommandUnknown` and every other failure to
        // `commandFailed`.
        if (a.mode != 2) return ParseCode::recordReady;
        hooks_.StopRec();
        return s == kStatusUnknownSubCommand ? ParseCode::subCommandUnknown : ParseCode::commandFailed;
    };
    switch (command) {
        case Command::k091BTerminalType:
            if (s == kStatusSuccess) {
                parseTerminalType(a);
                return ParseCode::recordReady;
            }
            if (s == kStatusUnknownSubCommand) {
                // Only mode 2 tells the listener the kind is unknown.
                if (a.mode == 2) calldelegateKind("-1");
                return ParseCode::recordReady;
            }
            return failed();
        case Command::k0922UpdateTerminalParameters:
            // While a CA key update runs, every answer goes to `parseCaKeyUpdate`, which handles
            // failure statuses itself.
            if (state_.icNewUpdate) return parseCaKeyUpdate(a);
            if (s == kStatusSuccess) {
                res.paramLen = d.copy(res.param, sizeof res.param, 9, n);
                calldelegateParam(hexOf(res.param, res.paramLen));
                hooks_.StopRec();
                return ParseCode::deliveredOnMain;
            }
            return failed();
        case Command::k0923SecondIssuance:
            if (s == kStatusSuccess) {
                // A successful result is posted without waiting; the failure below waits and posts
                // ["-1", "", ""].
                calldelegateIcReturnData(readIcResult(a));
                hooks_.StopRec();
                return ParseCode::icStepHandled;
            }
            if (s == kStatusIcOperationFailed) {
                calldelegateIcReturnData({"-1", "", ""}, true);
                hooks_.StopRec();
                return ParseCode::icStepHandled;
            }
            return failed();
        case Command::k0932GetDateTime:
            // These three rows copy data only on success with a positive length; otherwise the
            // field stays zero-length.
            if (s == kStatusSuccess && n > 0) res.dateTimeLen = d.copy(res.dateTime, sizeof res.dateTime, 9, n);
            return ParseCode::recordReady;
        case Command::k0934GetDataFromDevice:
            if (s == kStatusSuccess && n > 0) res.deviceDataLen = d.copy(res.deviceData, sizeof res.deviceData, 9, n);
            return ParseCode::recordReady;
        case Command::k0935FlowNumber:
            if (s == kStatusSuccess && n > 0) res.flowNumberLen = d.copy(res.flowNumber, sizeof res.flowNumber, 9, n);
            return ParseCode::recordReady;
        case Command::k0936SaveData:
            // The first 8 data bytes are skipped: with n = 20, 12 bytes are copied from offset 17.
            if (s == kStatusSuccess) res.storedDataLen = d.copy(res.storedData, sizeof res.storedData, 17, n - 8);
            return ParseCode::recordReady;
        default:
            return ParseCode::recordReady;
    }
}

// The last 7 data bytes are the version and the n − 7 before them are the KSN. With n = 17, the
// KSN is 10 bytes at 9..18 and the version 7 bytes at 19..25; with n = 5, the version starts at 9
// and takes all 5.
ParseCode AnswerParser::reportKsnAndVersion(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    const long n = a.n;
    res.ksnLen = d.copy(res.ksn, sizeof res.ksn, 9, n - 7);
    const long versionAt = 9 + std::max(n - 7, 0L);
    res.verLen = d.copy(res.ver, sizeof res.ver, versionAt, std::min(n, 7L));
    std::string version;
    for (int i = 0; i < res.verLen; ++i) {
        unsigned char c = static_cast<unsigned char>(res.ver[i]);
        // Bytes of 0x80 and above become '?', so the version text is plain ASCII.
        version.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    const std::string ksn = hexOf(res.ksn, res.ksnLen);
    // Both posts are non-blocking; the KSN alone is posted before the pair. Then `itavo_getksn` is
    // cleared and reception ends.
    calldelegateksn(ksn);
    calldelegateksnAndVersion({ksn, version});
    state_.itavo_getksn = false;
    hooks_.StopRec();
    return ParseCode::ksnAndVersionDelivered;
}

void AnswerParser::readKsnAndSerial(Answer& a) {
    a.res.ksnLen = a.d.copy(a.res.ksn, sizeof a.res.ksn, 9, 8);
    a.res.hardSerialNoLen = a.d.copy(a.res.hardSerialNo, sizeof a.res.hardSerialNo, 17, 10);
}

void AnswerParser::readMac(Answer& a) {
    SwiperResult& res = a.res;
    // Success status is the default verdict. When `state_.ac_check_mac` holds any non-zero byte,
    // an 8-byte comparison with the received MAC replaces that verdict.
    res.macOk = a.s == kStatusSuccess;
    res.macLen = a.d.copy(res.mac, sizeof res.mac, 9, a.n);
    if (state_.ac_check_mac != std::array<std::uint8_t, 8>{})
        res.macOk = std::memcmp(res.mac, state_.ac_check_mac.data(), 8) == 0;
}

void AnswerParser::readTracksAndPan(Answer& a) {
    SwiperResult& res = a.res;
    // The encrypted tracks are the data minus the trailing 8 PAN bytes: with n = 40, tracks are
    // 9..40 and the PAN 41..48. `max` keeps the PAN start at 9 when n < 8.
    res.trackEncryptionLen = a.d.copy(res.trackEncryption, sizeof res.trackEncryption, 9, a.n - 8);
    res.panLen = a.d.copy(res.pan, sizeof res.pan, 9 + std::max(a.n - 8, 0L), 8);
}

std::vector<std::string> AnswerParser::readIcResult(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    // Layout: result byte at 9, script length L at 10, script at 11..10+L, then the data for n − L
    // − 2 bytes. With L = 4 and n = 20, the script is 11..14 and the data 14 bytes from 15.
    res.icResult = d.at(9);
    // `icScript` holds the script's length byte, then the script; the length counts the
    // script bytes it holds.
    const int scriptBytes = d.copy(res.icScript, sizeof res.icScript, 10, d.at(10) + 1L);
    // One is subtracted for the copied length byte; a frame cut short gives fewer bytes, and an
    // empty copy clamps to 0.
    res.icScriptLen = std::clamp(scriptBytes - 1, 0, d.at(10));
    res.icDataLen = d.copy(res.icData, sizeof res.icData, 11 + d.at(10), a.n - d.at(10) - 2);
    char result[16];
    std::snprintf(result, sizeof result, "%d", res.icResult);
    // The `+ 1` skips the stored length byte so only the script is hexed.
    return {result,
            bytesToHex(ByteView(reinterpret_cast<const std::uint8_t*>(res.icScript) + 1,
                                static_cast<std::size_t>(res.icScriptLen))),
            hexOf(res.icData, res.icDataLen)};
}

ParseCode AnswerParser::parseClass0B(Command command, Answer& a) {
    // Only a successful print-data answer drives paging; every other class 0B answer just keeps
    // the prologue.
    if (command == Command::k0B01PrtData && a.s == kStatusSuccess) return parsePrintPaging(a);
    return ParseCode::recordReady;
}

ParseCode AnswerParser::parseSwipe(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    switch (a.s) {
        case kStatusSuccess:
            break;
        case kStatusWaitingForCard:
            return ParseCode::waitingForCard;
        case kStatusTrackDecodeFailed:
            return ParseCode::trackDataUnreadable;
        case kStatusUnknownSubCommand:
            hooks_.StopRec();
            return ParseCode::subCommandUnknown;
        default:
            return ParseCode::recordReady;
    }
    // Control-mode bit 0x08 selects the long layout: track lengths at 15..17 and fields from 18,
    // instead of 9..11 and 15.
    const bool longLayout = (state_.ctrlmode & 0x08) != 0;
    const long lengths = longLayout ? 15 : 9;
    res.track1Len = d.at(lengths);
    res.track2Len = d.at(lengths + 1);
    res.track3Len = d.at(lengths + 2);
    // `t` is the sum of bytes 9..11, and the random, KSN and plaintext lengths are single bytes at
    // 12..14.
    const long t = d.at(9) + d.at(10) + d.at(11);
    const long r = d.at(12);
    const long k = d.at(13);
    const long p = d.at(14);
    // Fields follow in order. Short layout with t = 24, r = 8, k = 10, p = 16: track block 15..38,
    // random 39..46, KSN 47..56, plaintext 57..72, expiry 73..76, MAC from 77.
    long c = longLayout ? 18 : 15;
    if (t > 0) res.cdmwLen = d.copy(res.cdmw, sizeof res.cdmw, c, t);
    c += t;
    res.randLen = d.copy(res.rand, sizeof res.rand, c, r);
    c += r;
    res.ksnLen = d.copy(res.ksn, sizeof res.ksn, c, k);
    c += k;
    if (p > 0) {
        // `cardPlaintextLen` is a char; `cardReadList` reads it back as unsigned char so lengths
        // 128–255 stay positive.
        res.cardPlaintextLen = static_cast<char>(d.copy(res.cardPlaintext, sizeof res.cardPlaintext, c, p));
        res.carddateLen = d.copy(res.carddate, sizeof res.carddate, c + p, 4);
    }
    c += p;
    // The MAC sits 4 bytes past the cursor (after the expiry slot) even when there is no
    // plaintext.
    if (state_.ctrlmode & 0x02) res.macLen = d.copy(res.mac, sizeof res.mac, c + 4, 8);
    calldelegateICCompleted(cardReadList(res));
    hooks_.StopRec();
    return ParseCode::deliveredOnMain;
}

ParseCode AnswerParser::parseEmvMode2(Answer& a) {
    // Status mapping for mode 2; the user-wait case is reported to the listener here, and only
    // success reads the card fields.
    switch (a.s) {
        case kStatusSuccess:
            break;
        case kStatusWaitingForCard:
            return ParseCode::waitingForCard;
        case kStatusEmvWaitsForUser:
            calldelegateUser();
            return ParseCode::deliveredOnMain;
        case kStatusIcOperationFailed:
            return ParseCode::icOperationFailed;
        case kStatusTrackDecodeFailed:
            return ParseCode::trackDataUnreadable;
        case kStatusUnknownSubCommand:
            hooks_.StopRec();
            return ParseCode::subCommandUnknown;
        default:
            return ParseCode::recordReady;
    }
    // Default layout: the PAN length is recorded and the sequence number is one skipped byte plus
    // one sequence byte.
    return readEmvDelivered(a, EmvReadLayout{});
}

ParseCode AnswerParser::readEmvDelivered(Answer& a, EmvReadLayout layout) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    res.status = 0;
    // Flags: f1 at 9, f3 at 11, f4 at 12, card type at 13, track block length at 14; the block
    // itself starts at 15.
    const int f1 = d.at(9);
    const int f3 = d.at(11);
    const int f4 = d.at(12);
    const long trackBlock = d.at(14);
    if (trackBlock > 0) res.cdmwLen = d.copy(res.cdmw, sizeof res.cdmw, 15, trackBlock);
    long c = 15 + trackBlock;
    // f1 bit 0x10 clear means a random is present. With f4 bit 0x02 it is length-prefixed after
    // the block; otherwise it is the block's tail.
    if (!(f1 & 0x10)) {
        if (f4 & 0x02) {
            d.lv(res.rand, res.randLen, c);  // the random follows the track block
        } else {
            // The random is the tail of the track block.
            long tail = (f1 & 0x01) ? 7 - state_.randLen : 8;
            if (state_.customer == 36) tail = 0;
            tail = std::clamp(tail, 0L, trackBlock);
            res.randLen = d.copy(res.rand, sizeof res.rand, 15 + trackBlock - tail, tail);
            res.cdmwLen = std::max(0, res.cdmwLen - static_cast<int>(tail));
        }
    }
    // Both bits read a three-byte length triple; when both are set, the second triple overwrites
    // the first and the cursor moves 6.
    if (f1 & 0x80) {
        res.track1Len = d.at(c);
        res.track2Len = d.at(c + 1);
        res.track3Len = d.at(c + 2);
        c += 3;
    }
    if (f1 & 0x08) {
        res.track1Len = d.at(c);
        res.track2Len = d.at(c + 1);
        res.track3Len = d.at(c + 2);
        c += 3;
    }
    // Expiry is always 4 bytes. The next byte `b` is always consumed but is only used as the
    // plaintext length when f3 bit 0x40 is clear.
    res.carddateLen = d.copy(res.carddate, sizeof res.carddate, c, 4);
    c += 4;
    const long b = d.at(c);
    ++c;
    if (f3 & 0x40) {
        d.lv(res.cardEncryption, res.cardEncryptionLen, c);
        d.lv(res.cardPlaintext, res.cardPlaintextLen, c);
    } else {
        res.cardPlaintextLen = static_cast<char>(d.copy(res.cardPlaintext, sizeof res.cardPlaintext, c, b));
        c += b;
    }
    // The cursor moves 8 even if the copy was cut by the frame's end.
    if (!(f1 & 0x20)) {
        const int panBytes = d.copy(res.pan, sizeof res.pan, c, 8);
        if (layout.recordsPanLength) res.panLen = panBytes;
        c += 8;
    }
    res.cardType[0] = static_cast<char>(d.at(13));
    res.cardTypeLen = 1;
    // Only card type 1 carries a sequence number, CVM result and field-55 data.
    if (d.at(13) == 1) {
        if (layout.lengthPrefixedSequence) {
            d.lv(res.xulieData, res.xulieDataLen, c);
        } else {
            c += 1;
            res.xulieDataLen = d.copy(res.xulieData, sizeof res.xulieData, c, 1);
            c += 1;
        }
        d.cvmAndField55(res, c);
    }
    d.lv(res.ksn, res.ksnLen, c);
    // The MAC is read at the cursor right after the length-prefixed KSN, without a length byte of
    // its own.
    if (f1 & 0x02) res.macLen = d.copy(res.mac, sizeof res.mac, c, 8);
    calldelegateICCompleted(cardReadList(res));
    hooks_.StopRec();
    // `cardReadDelivered`, not `deliveredOnMain`, tells the session this was a full card read
    // already posted.
    return ParseCode::cardReadDelivered;
}

ParseCode AnswerParser::parseEmvMode1(Answer& a) {
    // Mode 1 posts nothing: the user wait goes back as `emvWaitsForUser`, an IC failure as
    // `icStepHandled`, and track decode failures fall to `recordReady`.
    switch (a.s) {
        case kStatusSuccess:
            break;
        case kStatusWaitingForCard:
            return ParseCode::waitingForCard;
        case kStatusEmvWaitsForUser:
            return ParseCode::emvWaitsForUser;
        case kStatusIcOperationFailed:
            return ParseCode::icStepHandled;
        default:
            return ParseCode::recordReady;
    }
    readEmvRecord(a);
    return ParseCode::recordReady;
}

// Fields start at 14. `t` counts tracks, PAN and date together: with the date flag and a PAN, t =
// 36 leaves 24 track bytes, followed by 8 PAN and 4 date bytes (PAN before date here).
void AnswerParser::readEmvRecord(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    const int flagsA = d.at(9);
    const int flagsB = d.at(10);
    const int flagsC3 = d.at(11);
    res.status = 0;
    res.cardType[0] = static_cast<char>(d.at(13));
    res.cardTypeLen = 1;
    long c = 14;
    // `mode02A0` values 2 and 3 put a length-prefixed card number first; value 1 adds a PIN after
    // the date.
    if (state_.mode02A0 == 2 || state_.mode02A0 == 3) d.lv(res.cardno, res.cardnoLen, c);
    if (flagsB & 0x08) d.lv(res.cardPlaintext, res.cardPlaintextLen, c);
    const long t = d.at(c);
    ++c;
    const long dateLength = (flagsC3 & 0x04) ? 4 : 0;
    const long panLength = (flagsA & 0x20) ? 0 : 8;
    const long tracks = std::max(t - dateLength - panLength, 0L);
    if (flagsA & 0x10)
        res.trackPlaintextLen = d.copy(res.trackPlaintext, sizeof res.trackPlaintext, c, tracks);
    else
        res.trackEncryptionLen = d.copy(res.trackEncryption, sizeof res.trackEncryption, c, tracks);
    c += tracks;
    if (panLength) res.panLen = d.copy(res.pan, sizeof res.pan, c, 8);
    c += panLength;
    if (dateLength) res.carddateLen = d.copy(res.carddate, sizeof res.carddate, c, 4);
    c += dateLength;
    if (state_.mode02A0 == 1) d.lv(res.pin, res.pinLen, c);
    if (d.at(13) == 1) {
        // Two bytes are skipped before the length-prefixed sequence number.
        c += 2;
        d.lv(res.xulieData, res.xulieDataLen, c);
        d.cvmAndField55(res, c);
    }
    if (flagsB & 0x10) d.lv(res.psamno, res.psamnoLen, c);
    if (flagsB & 0x20) d.lv(res.hardSerialNo, res.hardSerialNoLen, c);
    // One byte is skipped before the MAC, which has no length prefix.
    c += 1;
    if (flagsA & 0x02) res.macLen = d.copy(res.mac, sizeof res.mac, c, 8);
}

void AnswerParser::parseCombinedRead(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    // `mode0293` selects the layout: 3 gives an optional card number and the plain tracks, 1 and 2
    // give the longer layout, and any other mode leaves only the prologue. The flags byte is at 9.
    const int m = state_.mode0293;
    const int f = d.at(9);
    long c = 10;
    if (m == 3) {
        if (f & 0x08) d.lv(res.cardno, res.cardnoLen, c);
        d.lv(res.trackPlaintext, res.trackPlaintextLen, c);
        return;
    }
    if (m != 1 && m != 2) return;
    if (f & 0x08) d.lv(res.cardEncryption, res.cardEncryptionLen, c);
    if (f & 0x20)
        d.lv(res.trackPlaintext, res.trackPlaintextLen, c);
    else
        d.lv(res.trackEncryption, res.trackEncryptionLen, c);
    d.lv(res.pin, res.pinLen, c);
    d.lv(res.psamno, res.psamnoLen, c);
    // The loop stops before the frame's last byte. Each pass tests a serial slot, then a MAC slot;
    // a zero byte marks the slot empty and is stepped over. With 00 08 followed by 8 bytes, the
    // serial is skipped and an 8-byte MAC is read.
    const long last = static_cast<long>(d.size()) - 1;
    while (c < last) {
        if (d.at(c) != 0)
            d.lv(res.hardSerialNo, res.hardSerialNoLen, c);
        else
            ++c;
        if (d.at(c) != 0)
            d.lv(res.mac, res.macLen, c);
        else
            ++c;
    }
}

void AnswerParser::parseTerminalType(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    res.deviceKind[0] = static_cast<char>(d.at(9));
    res.deviceKindLen = 1;
    char kind[16];
    // The kind byte is stored raw and posted as two lower-case hex digits, waiting: 0x1b becomes
    // "1b", which the listener receives as 1.
    std::snprintf(kind, sizeof kind, "%02x", d.at(9));
    calldelegateKind(kind);
    readTerminalTypeFields(a);
}

void AnswerParser::readTerminalTypeFields(Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    // Flags at 11 choose which fields follow. Without bit 0x01 the cursor starts at 13; with it,
    // the length at 13 and the bytes from 14 fill both the serial and the KSN.
    const int f = d.at(11);
    long c = 13;
    if (f & 0x01) {
        const long l = d.at(13);
        res.hardSerialNoLen = d.copy(res.hardSerialNo, sizeof res.hardSerialNo, 14, l);
        res.ksnLen = d.copy(res.ksn, sizeof res.ksn, 14, l);
        c = 14 + l;
    }
    if (f & 0x02) d.lv(res.ver, res.verLen, c);
    if (f & 0x04) d.lv(res.bleName, res.bleNameLen, c);
    if (f & 0x08) d.lv(res.bleVer, res.bleVerLen, c);
    if (f & 0x10) d.lv(res.bleMac, res.bleMacLen, c);
    if (f & 0x20) d.lv(res.verDate, res.verDateLen, c);
    if (f & 0x40) {
        // PSAM block: length `l` at c+1, then a two-byte status. Only 90 00 copies the PSAM from
        // c+4; other statuses move the cursor past the block without copying.
        const long l = d.at(c + 1);
        if (d.at(c + 2) == 0x90 && d.at(c + 3) == 0x00) {
            d.copy(res.psamno, sizeof res.psamno, c + 4, l);
            c += 4 + l;
        } else if (d.at(c + 2) != 0x90) {
            c = c + 2 + l + 2;  // past the first status byte
        } else {
            c = c + 3 + l + 2;  // past the second
        }
        // The recorded length is `l`, capped at the field's width.
        res.psamnoLen = static_cast<int>(std::min<long>(l, sizeof res.psamno));
    }
    // The byte at the cursor holds four flags, each stored as 0 or 1.
    const int flags = d.at(c);
    res.termFlag1 = flags & 0x01 ? 1 : 0;
    res.termFlag2 = flags & 0x02 ? 1 : 0;
    res.termFlag4 = flags & 0x04 ? 1 : 0;
    res.termFlag8 = flags & 0x08 ? 1 : 0;
}

void AnswerParser::readTrackSplit(Answer& a, bool withPan) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    const long n = a.n;
    // The whole data is kept as plaintext first, then split.
    res.trackPlaintextLen = d.copy(res.trackPlaintext, sizeof res.trackPlaintext, 9, n);
    // The scans stop where the cursor (a frame offset) reaches the data length.
    const long end = std::min(n, static_cast<long>(d.size()));
    long i = 9;
    const long aStart = i;
    while (i < end && d.at(i) != 0xFF) ++i;
    // Example with n ≥ 20 and data at 9 of 3 bytes, FF FF, 4 bytes, FF: Track A is 9..11, Track B
    // 14..17, and `i` stops at 19, so the PAN is read from 20.
    res.TrackALen = d.copy(res.TrackA, sizeof res.TrackA, aStart, i - aStart);
    while (i < end && d.at(i) == 0xFF) ++i;
    const long bStart = i;
    while (i < end && d.at(i) != 0xFF) ++i;
    res.TrackBLen = d.copy(res.TrackB, sizeof res.TrackB, bStart, i - bStart);
    while (i < end && d.at(i) == 0xFF) ++i;
    if (withPan) res.panLen = d.copy(res.pan, sizeof res.pan, i + 1, 8);
}

ParseCode AnswerParser::parsePrintPaging(Answer& a) {
    // High nibble is the page asked for, low nibble the total: 0x23 asks for page 2 of 3, which
    // sends `prtList[1]`.
    const int page = a.d.at(9) >> 4;
    const int total = a.d.at(9) & 0x0F;
    // A page the job does not hold (0, or beyond its packages) is not sent.
    if (page < 1 || static_cast<std::size_t>(page) > state_.prtList.size()) return ParseCode::recordReady;
    // A page number above the announced total is not answered either.
    if (page > total) return ParseCode::recordReady;
    const Bytes package = state_.prtList[static_cast<std::size_t>(page - 1)];
    // `PCnt` is passed with every package as the copy count.
    const int copies = state_.PCnt;
    if (page < total) {
        // The reader takes the next package 200 µs after its answer. It is sent before the
        // parse returns, so "another package sent" is true when the session hears it.
        platform::Clock::get().sleepFor(std::chrono::microseconds(200));
        commands_.Request_PrtData(page, total, copies, package);
        return ParseCode::printPackageSent;
    }
    // The last page is sent without the delay and returns `recordReady`, so the session knows the
    // job is complete.
    commands_.Request_PrtData(page, total, copies, package);
    return ParseCode::recordReady;
}

ParseCode AnswerParser::parseCaKeyUpdate(Answer& a) {
    SwiperResult& res = a.res;
    // A failed step is logged and reported as handled, without `StopRec`, and the update state is
    // left unchanged.
    if (a.s != kStatusSuccess) {
        platform::log::warning("itavo") << "ic更新出错error = " << a.s;
        return ParseCode::icStepHandled;
    }
    res.paramLen = a.d.copy(res.param, sizeof res.param, 9, a.n);
    // The param's hex text is read as a decimal integer: byte 0x02 gives "02" and 2, which ends
    // the update; 0x12 gives 12 and asks for the next key.
    if (intValue(hexOf(res.param, res.paramLen)) == 2) {
        calldelegateParam("");
        hooks_.StopRec();
        // Reset after the waiting post, so the listener's call in `calldelegateParam` still sees
        // the update in progress.
        state_.pggNum = 0;
        state_.icNewUpdate = false;
    } else {
        // The repair request runs on the global queue, so it is not sent from the input thread
        // during the parse; it captures `this`.
        platform::GlobalQueue::async([this] { commands_.publickeyRepair(); });
    }
    return ParseCode::icStepHandled;
}

}  // namespace itavo
