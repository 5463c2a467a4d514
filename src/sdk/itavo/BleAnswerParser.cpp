/*
 * Specialises the audio parser for the BLE reader. ParseResult tells the session an answer
 * arrived, optionally logs the frame, then runs the common parse. The common parse's class
 * dispatch calls back into the overrides here for classes 02, 03 and 09, and any row not handled
 * here falls through to the base parser. The session's device kind chooses between this
 * application's reader and other readers for key-serial and card-read answers. Some class 09
 * results go straight to the listener.
 */
#include "sdk/itavo/BleAnswerParser.h"

#include <algorithm>
#include <cstdio>

#include "platform/log/Log.h"
#include "platform/text/LeadingNumber.h"
#include "sdk/itavo/Frame.h"
#include "sdk/itavo/FrameDump.h"

namespace itavo {

namespace {

constexpr const char* kLog = "itavo.ble";

// A text's leading integer ("11" gives 11, "0a" gives 0).
int intValue(const std::string& text) {
    // Values beyond the int range are held at its ends; a text with no leading number gives 0.
    return static_cast<int>(
        std::clamp<long long>(platform::text::leadingInteger(text).value_or(0), INT32_MIN, INT32_MAX));
}

}  // namespace

ParseCode BleAnswerParser::ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) {
    // A null buffer or a non-positive length becomes an empty view, so answerArrived and the dump
    // run on every call.
    const ByteView frame = buf != nullptr && bufLen > 0 ? ByteView(buf, static_cast<std::size_t>(bufLen)) : ByteView();
    ble_.answerArrived(frame);
    if (ble_.logging()) {
        auto line = platform::log::info(kLog);
        line << " readbuf == ";
        dumpAnswerFrame(line, frame);
    }
    // The base parse gets the raw pointer and length, not the view.
    return AnswerParser::ParseResult(buf, bufLen, res);
}

ParseCode BleAnswerParser::parseClass02(Command command, Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    switch (command) {
        case Command::k0200GetKsn:
            // A failed key-serial request ends with nothing read.
            if (a.s != kStatusSuccess) return ParseCode::recordReady;
            // For this application's reader the result code comes from reportKsnAndVersion; other
            // kinds read key serial and serial number and end as recordReady.
            if (ble_.getDeviceKind() == kOwnReader) return reportKsnAndVersion(a);
            readKsnAndSerial(a);
            return ParseCode::recordReady;
        case Command::k0203Detector:
        case Command::k0221InitApp:
        case Command::k0222DESDec:
            return ParseCode::recordReady;
        case Command::k0204DataEnc:
            // The payload starts at frame byte 9; the destination's size is passed as the bound.
            res.desDataLen = d.copy(res.desData, sizeof res.desData, 9, a.n);
            return ParseCode::recordReady;
        case Command::k0206GetMac:
            readMac(a);
            // Reads the MAC fields and also keeps the raw answer bytes from offset 9.
            res.macCopyLen = d.copy(res.macCopy, sizeof res.macCopy, 9, a.n);
            return ParseCode::recordReady;
        case Command::k0207GetDes:
            if (a.s == kStatusSuccess) readTracksAndPan(a);
            return ParseCode::recordReady;
        case Command::k0220TransPinEnc:
            if (a.s == kStatusSuccess) res.enPinLen = d.copy(res.enPin, sizeof res.enPin, 9, a.n);
            return ParseCode::recordReady;
        case Command::k02A0EmvSwiper:
            return parseEmvRead(a);
        default:
            return AnswerParser::parseClass02(command, a);
    }
}

ParseCode BleAnswerParser::parseEmvRead(Answer& a) {
    const bool logging = ble_.logging();
    if (ble_.getDeviceKind() == kOwnReader) {
        if (logging) platform::log::info(kLog) << "进入i21b解析";
        switch (a.s) {
            case kStatusSuccess:
                // The whole read goes to the main thread; the sequence number of an IC card
                // is a length-prefixed field, and the PAN's length is not recorded.
                return readEmvDelivered(a, EmvReadLayout{false, true});
            case kStatusWaitingForCard:
                return ParseCode::waitingForCard;
            case kStatusEmvWaitsForUser:
                // −8: the controller tells the listener the reader waits for the cardholder.
                return ParseCode::deliveredOnMain;
            // Only logged; the answer still ends as a plain record.
            case kStatusIcOperationFailed:
                if (logging) platform::log::info(kLog) << "ic卡操作失败";
                return ParseCode::recordReady;
            case kStatusUnknownSubCommand:
                return ParseCode::subCommandUnknown;
            default:
                return ParseCode::recordReady;
        }
    }
    // Other device kinds use the plain record layout and have no separate results for a failed IC
    // operation or an unknown subcommand; both end as recordReady.
    if (logging) platform::log::info(kLog) << "card read answer for device kind " << ble_.getDeviceKind();
    switch (a.s) {
        case kStatusSuccess:
            readEmvRecord(a);
            return ParseCode::recordReady;
        case kStatusWaitingForCard:
            return ParseCode::waitingForCard;
        case kStatusEmvWaitsForUser:
            return ParseCode::deliveredOnMain;
        default:
            return ParseCode::recordReady;
    }
}

ParseCode BleAnswerParser::parseClass03(Command command, Answer& a) {
    SwiperResult& res = a.res;
    switch (command) {
        case Command::k0300GetCardNo:
            // The card number's length is the one byte d[8].
            if (a.s == kStatusSuccess)
                res.cardPlaintextLen =
                    static_cast<char>(a.d.copy(res.cardPlaintext, sizeof res.cardPlaintext, 9, a.d.at(8)));
            return ParseCode::recordReady;
        case Command::k0301GetTrackPlaintext:
            readTrackSplit(a, false);
            return ParseCode::recordReady;
        default:
            return AnswerParser::parseClass03(command, a);
    }
}

ParseCode BleAnswerParser::parseClass09(Command command, Answer& a) {
    SwiperResult& res = a.res;
    const FrameBytes& d = a.d;
    auto listener = ble_.communication();
    switch (command) {
        case Command::k091BTerminalType: {
            res.deviceKind[0] = static_cast<char>(d.at(9));
            res.deviceKindLen = 1;
            char kind[8];
            // The kind is kept as its raw byte and also as two hex digits read back as a decimal
            // number: 0x06 gives "06" and 6, while 0x1a gives "1a" and 1.
            std::snprintf(kind, sizeof kind, "%02x", d.at(9));
            if (listener) listener->onDeviceKind(intValue(kind));
            readTerminalTypeFields(a);
            return ParseCode::recordReady;
        }
        case Command::k0922UpdateTerminalParameters:
            // While a new IC update is flagged, the answer is a CA-key update step and takes its
            // own path.
            if (state_.icNewUpdate) return parseCaKeyUpdate(a);
            if (a.s == kStatusSuccess) {
                res.paramLen = d.copy(res.param, sizeof res.param, 9, a.n);
                if (listener) listener->onLoadParam(hexOf(res.param, res.paramLen));
            } else if (listener) {
                // Failures reach the listener as text codes: "-2" for an unknown subcommand, "-1"
                // otherwise.
                listener->onLoadParam(a.s == kStatusUnknownSubCommand ? "-2" : "-1");
            }
            // Every answer to 09 22 outside a CA-key update ends as icStepHandled, success or not.
            return ParseCode::icStepHandled;
        case Command::k0923SecondIssuance: {
            // -3 is left for statuses not listed below; those also keep their status in the
            // record.
            int result = -3;
            std::string script, data;
            switch (a.s) {
                case kStatusSuccess:
                    result = 0;
                    // A success with no payload reports 0 with empty script and data.
                    if (a.n != 0) {
                        auto texts = readIcResult(a);
                        // The first text's leading number becomes the result; the second and third
                        // texts are the script and the data.
                        result = intValue(texts[0]);
                        script = std::move(texts[1]);
                        data = std::move(texts[2]);
                    }
                    break;
                case kStatusUnknownSubCommand:
                    result = -2;
                    break;
                case kStatusIcOperationFailed:
                    result = -1;
                    break;
                default:
                    res.status = a.s;
                    break;
            }
            if (listener) listener->onICResponse(result, script, data);
            return ParseCode::icOperationFailed;  // −9 for every answer to 09 23
        }
        case Command::k0937ReNewTMK3:
            if (a.s == kStatusSuccess) {
                res.randLen = d.copy(res.rand, sizeof res.rand, 9, a.n);
                // The random value is logged only with secret sensitivity.
                if (ble_.logging())
                    platform::log::info(kLog)
                        << "len ==" << res.randLen << " rand="
                        << platform::log::bytes(ByteView(reinterpret_cast<const std::uint8_t*>(res.rand),
                                                         static_cast<std::size_t>(res.randLen)),
                                                platform::log::Sensitivity::secret);
            }
            return ParseCode::recordReady;
        default:
            return AnswerParser::parseClass09(command, a);
    }
}

}  // namespace itavo
