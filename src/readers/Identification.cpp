/*
 * Turns the raw bytes of an Itavo reader answer into an Identification: whether it is an
 * identification answer, which kind to report and, for the printer adapter, the printer flag. The
 * audio IC and second IC readings share identifyClass02 and differ only in what an unknown model
 * byte yields. The printer reading walks the same class, sub-command and model bytes with its own
 * status check, class 0B case and flag. Two helpers map a terminal-type number and a version text
 * to kinds.
 */
#include "readers/Identification.h"

#include "readers/CardData.h"
#include "readers/PosDeviceKind.h"
#include "sdk/itavo/SwiperResult.h"

namespace readers {
namespace {

bool isClass02(const itavo::SwiperResult& res) { return rawByte(res, kAnswerClassByte) == 0x02; }

// A class 02 answer: sub 00 is the mini reader; sub 80 names the model (11 the IC board, 17 and
// 41 the printer), and `otherModel` stands for any other model.
Identification identifyClass02(const itavo::SwiperResult& res, Identification otherModel) {
    // Any class other than 02 gives the empty Identification: not identifying, no kind, no flag.
    if (!isClass02(res)) return {};
    const int sub = rawByte(res, kAnswerSubByte);
    if (sub == 0x00) return {true, PosDeviceKindAudioMini, std::nullopt};
    // Sub-commands other than 00 and 80 are not identification answers.
    if (sub != 0x80) return {};
    switch (rawByte(res, kModelByte)) {
        case 0x11:
            return {true, PosDeviceKindAudioICBoard, std::nullopt};
        case 0x17:
        case 0x41:
            return {true, PosDeviceKindAudioPrinter, std::nullopt};
        default:
            return otherModel;
    }
}

}  // namespace

Identification identifyAudioIC(const itavo::SwiperResult& res) {
    // An unknown model still counts as identifying, so the caller stops there, but no kind is
    // reported.
    return identifyClass02(res, {true, std::nullopt, std::nullopt});
}

Identification identifyPrinter(const itavo::SwiperResult& res) {
    if (res.status != 0) return {};
    const int cls = rawByte(res, kAnswerClassByte);
    // Class 0B identifies with kind Unknown, with no sub-command or model check.
    if (cls == 0x0B) return {true, PosDeviceKindUnknown, std::nullopt};
    if (cls != 0x02) return {};
    const int sub = rawByte(res, kAnswerSubByte);
    if (sub == 0x00) return {true, PosDeviceKindAudioMini, std::nullopt};
    if (sub != 0x80) return {};
    switch (rawByte(res, kModelByte)) {
        case 0x17:
        case 0x41:
            return {true, PosDeviceKindAudioPrinter, true};
        case 0x11:
            // Model 11 is reported with the printer kind but with the flag false.
            return {true, PosDeviceKindAudioPrinter, false};
        default:
            return {};
    }
}

Identification identifySecondIC(const itavo::SwiperResult& res) { return identifyClass02(res, {}); }

int kindOfTerminalType(int terminalType) {
    if (terminalType == 0) return PosDeviceKindAudioICBoard;
    if (terminalType == 5) return PosDeviceKindAudioIC;
    return PosDeviceKindUnknown;
}

int kindOfVersion(const std::optional<std::string>& version, bool headset) {
    // A missing version becomes empty text, which matches none of the markers.
    const std::string text = version.value_or("");
    // vAC is checked first, so a text holding both vAC and VQT gives AudioIC.
    if (text.find("vAC") != std::string::npos) return PosDeviceKindAudioIC;
    if (text.find("VQT") != std::string::npos || text.find("vHH") != std::string::npos) return PosDeviceKindAudioMini;
    return headset ? PosDeviceKindAudioICBoard : PosDeviceKindBluetooth;
}

}  // namespace readers
