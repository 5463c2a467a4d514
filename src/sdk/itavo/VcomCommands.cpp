/*
 * Turns each reader request into a played command: every method hands its arguments to the
 * CommandBuilder, which shares the session state, and play sends the built bytes as hex text
 * through the session hooks. A few methods first change state that the answer parser reads: the
 * KSN request clears the f2f answer length, publickeyRepair steps through the CA key pages, and
 * rmPrint2 stores the print packages and copy count before sending the first package. Nothing here
 * waits for an answer; replies come back through the parser, possibly on another thread.
 */
#include "sdk/itavo/VcomCommands.h"

#include "sdk/itavo/CaKeys.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/Transactioninfo.h"

#include "platform/log/Log.h"

namespace itavo {

// An empty payload means the builder could not fit the arguments into one command; it is logged
// under `what`, nothing is played, and so no answer should be expected.
void VcomCommands::play(const std::optional<Bytes>& payload, const char* what) {
    if (!payload) {
        platform::log::warning("itavo") << what << ": arguments too long for one command; nothing sent";
        return;
    }
    // Played at once on the caller's thread; any answer is handled later by the parser, not
    // returned here.
    hooks_.playCmd(bytesToHex(*payload));
}

void VcomCommands::Request_GetKsn() {
    // Reset before the command is built or sent, so the parser starts this exchange with a zero
    // f2f answer length; f2f_getksn leaves the value as it is.
    state_.f2fAnswerLength = 0;
    play(builder_.Request_GetKsn(), "Request_GetKsn");
}
// The wrappers from here on add nothing beyond play: the same arguments reach the builder in the
// same order, and the text name only labels the warning.
void VcomCommands::f2f_getksn() { play(builder_.f2f_getksn(), "f2f_getksn"); }
void VcomCommands::Request_GetExtKsn() { play(builder_.Request_GetExtKsn(), "Request_GetExtKsn"); }
void VcomCommands::Request_GetRandom(int n) { play(builder_.Request_GetRandom(n), "Request_GetRandom"); }
void VcomCommands::startDetector(int ctrlMode, ByteView random, ByteView data, int time) {
    play(builder_.startDetector(ctrlMode, random, data, time), "startDetector");
}
void VcomCommands::f2f_getMiWenCiKa(int ctrlMode, int timeout, ByteView random, ByteView data) {
    play(builder_.f2f_getMiWenCiKa(ctrlMode, timeout, random, data), "f2f_getMiWenCiKa");
}
void VcomCommands::Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random, ByteView data) {
    play(builder_.Request_DataEnc(keyIndex, timeout, mode, random, data), "Request_DataEnc");
}
void VcomCommands::Request_DESEnc(int keyIndex, int pinIndex, ByteView random, ByteView data, int timeout) {
    play(builder_.Request_DESEnc(keyIndex, pinIndex, random, data, timeout), "Request_DESEnc");
}
void VcomCommands::Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random, ByteView panData, int time) {
    play(builder_.Request_GetPin(mode, keyIndex, cash, random, panData, time), "Request_GetPin");
}
void VcomCommands::Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data) {
    play(builder_.Request_GetMac(mode, keyIndex, random, data), "Request_GetMac");
}
void VcomCommands::Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data) {
    play(builder_.Request_GetMac1(mode, keyIndex, random, otherData, data), "Request_GetMac1");
}
void VcomCommands::Request_GetMac2(int flag, int mode, int keyIndex, ByteView random, ByteView otherData,
                                   ByteView data) {
    play(builder_.Request_GetMac2(flag, mode, keyIndex, random, otherData, data), "Request_GetMac2");
}
void VcomCommands::Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data) {
    play(builder_.Request_CheckMac(mode, keyIndex, random, data), "Request_CheckMac");
}
void VcomCommands::Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac) {
    play(builder_.Request_CheckMac2(mode, keyIndex, random, data, mac), "Request_CheckMac2");
}
void VcomCommands::Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac) {
    play(builder_.Request_CheckMacEx(mode, keyIndex, random, data, mac), "Request_CheckMacEx");
}
void VcomCommands::Request_GetDes(int mode, int keyIndex, ByteView random, int time) {
    play(builder_.Request_GetDes(mode, keyIndex, random, time), "Request_GetDes");
}
void VcomCommands::Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time) {
    play(builder_.Request_ConOper(ctrl, random, cash, appendData, time), "Request_ConOper");
}
void VcomCommands::Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey) {
    play(builder_.Request_ReNewKey(mode, pinKey, macKey, desKey), "Request_ReNewKey");
}
void VcomCommands::Request_ReNewVT(ByteView vendor, ByteView terid) {
    play(builder_.Request_ReNewVT(vendor, terid), "Request_ReNewVT");
}
void VcomCommands::Request_VT() { play(builder_.Request_VT(), "Request_VT"); }
void VcomCommands::TransPinEnc(ByteView pin, ByteView random, int timeout) {
    play(builder_.TransPinEnc(pin, random, timeout), "TransPinEnc");
}
void VcomCommands::Request_InitApp() { play(builder_.Request_InitApp(), "Request_InitApp"); }
void VcomCommands::Request_DESDec(int keyIndex, int pinIndex, ByteView random, ByteView data, int timeout) {
    play(builder_.Request_DESDec(keyIndex, pinIndex, random, data, timeout), "Request_DESDec");
}
void VcomCommands::Get_Userinput(int mode, int timeout, int min, int max, int keyIndex, ByteView random,
                                 ByteView title) {
    play(builder_.Get_Userinput(mode, timeout, min, max, keyIndex, random, title), "Get_Userinput");
}
void VcomCommands::Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time) {
    play(builder_.Request_ExtConOper(ctrl, random, cash, appendData, time), "Request_ExtConOper");
}
void VcomCommands::Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, int ctrlMode,
                                          ByteView random, ByteView cash, ByteView appendData, int time) {
    play(builder_.Request_ExtCtrlConOper(mode, pinKeyIndex, desKeyIndex, macKeyIndex, ctrlMode, random, cash,
                                         appendData, time),
         "Request_ExtCtrlConOper");
}
// The builder reads the Transactioninfo as it stands at this call; changing it afterwards does not
// affect the command already played.
void VcomCommands::stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, ByteView ctrlMode,
                                  ByteView random, ByteView cash, ByteView appendData, int time,
                                  const Transactioninfo& info) {
    play(builder_.stat_EmvSwiper(mode, pinKeyIndex, desKeyIndex, macKeyIndex, ctrlMode, random, cash, appendData, time,
                                 info),
         "stat_EmvSwiper");
}
void VcomCommands::Request_ThroughOrders(int a, int ordersIndex, ByteView orders, int timeout) {
    play(builder_.Request_ThroughOrders(a, ordersIndex, orders, timeout), "Request_ThroughOrders");
}
void VcomCommands::Request_GetCardNo(int timeout) { play(builder_.Request_GetCardNo(timeout), "Request_GetCardNo"); }
void VcomCommands::request_cardNo() { play(builder_.request_cardNo(), "request_cardNo"); }
void VcomCommands::Request_GetTrackPlaintext(int timeout) {
    play(builder_.Request_GetTrackPlaintext(timeout), "Request_GetTrackPlaintext");
}
void VcomCommands::request_TrackExpress() { play(builder_.request_TrackExpress(), "request_TrackExpress"); }
void VcomCommands::Request_Exit() { play(builder_.Request_Exit(), "Request_Exit"); }
void VcomCommands::Request_BatLevel() { play(builder_.Request_BatLevel(), "Request_BatLevel"); }
void VcomCommands::Request_ReTrans() { play(builder_.Request_ReTrans(), "Request_ReTrans"); }
void VcomCommands::getTerminalType() { play(builder_.getTerminalType(), "getTerminalType"); }
// Also the sender for publickeyRepair, which passes a = 0 and time 10 with one decoded CA key
// page.
void VcomCommands::UpdateTerminalParameters(int a, int pageNum, ByteView data, int time) {
    play(builder_.UpdateTerminalParameters(a, pageNum, data, time), "UpdateTerminalParameters");
}

// Each call sends at most one page: with pggNum 0 it sends page 0 and leaves 1, the next call
// sends page 1 and leaves 2, and any later call (or any other value) sends nothing. The IC-update
// flag is set in every case, even when no page goes out.
void VcomCommands::publickeyRepair() {
    state_.icNewUpdate = true;
    if (state_.pggNum != 0 && state_.pggNum != 1) return;  // both pages sent
    // The counter moves on before the page goes out: the reader's answer may come back (on
    // the input thread) before this call returns.
    const int page = state_.pggNum++;
    // The page text is decoded from hex to bytes for the builder, and play encodes the finished
    // payload back to hex. Nothing in this method resets pggNum, so after two pages further calls
    // send nothing until it is 0 again.
    UpdateTerminalParameters(0, page, hexToBytes(caKeyPages()[static_cast<std::size_t>(page)]), 10);
}

void VcomCommands::secondIssuance(ByteView tag, ByteView data, int time) {
    play(builder_.secondIssuance(tag, data, time), "secondIssuance");
}
void VcomCommands::Request_ReNewTMK(ByteView mainKey, int time) {
    play(builder_.Request_ReNewTMK(mainKey, time), "Request_ReNewTMK");
}
void VcomCommands::Request_SetDateTime(ByteView dateTime, int timeout) {
    play(builder_.Request_SetDateTime(dateTime, timeout), "Request_SetDateTime");
}
void VcomCommands::Request_GetDateTime() { play(builder_.Request_GetDateTime(), "Request_GetDateTime"); }
void VcomCommands::Request_SaveDataToDevice(ByteView data, int timeout) {
    play(builder_.Request_SaveDataToDevice(data, timeout), "Request_SaveDataToDevice");
}
void VcomCommands::Request_GetDataFromDevice(int n) {
    play(builder_.Request_GetDataFromDevice(n), "Request_GetDataFromDevice");
}
void VcomCommands::Request_GetDataFromDevice1(const std::vector<int>& items) {
    play(builder_.Request_GetDataFromDevice1(items), "Request_GetDataFromDevice1");
}
void VcomCommands::Request_FlowNumber() { play(builder_.Request_FlowNumber(), "Request_FlowNumber"); }
void VcomCommands::saveData(ByteView data, int timeout) { play(builder_.saveData(data, timeout), "saveData"); }
void VcomCommands::Request_PrtState() { play(builder_.Request_PrtState(), "Request_PrtState"); }
void VcomCommands::Request_PrtData(int page, int totalPackage, int count, ByteView data) {
    play(builder_.Request_PrtData(page, totalPackage, count, data), "Request_PrtData");
}

// The copy count is stored before packing, and the package list is stored even when packing fails,
// so both hold this call's values whatever the outcome.
int VcomCommands::rmPrint2(const std::vector<std::string>& lines, int copies) {
    state_.PCnt = copies;
    PrintPackages packed = packPrintLines(lines);
    state_.prtList = packed.packages;
    // A too-long line only returns −1; unlike too much text, the listener hears nothing.
    if (packed.outcome == PrintPackages::Outcome::lineTooLong) return -1;
    if (packed.outcome == PrintPackages::Outcome::tooMuchText) {
        // The listener may be absent; then the −4 report is dropped and only the return value
        // tells the caller.
        if (auto listener = hooks_.eventListener()) listener->dataArrive(nullptr, -4);
        return -1;
    }
    if (!state_.prtList.empty()) {
        // Pages are numbered from 1: the first package goes as page 1 of prtList.size() with the
        // copy count, e.g. three packages and 2 copies send (1, 3, 2, first package).
        Request_PrtData(1, static_cast<int>(state_.prtList.size()), state_.PCnt, state_.prtList.front());
    }
    // When prtList is empty nothing is sent and 0 is still returned.
    return 0;
}

void VcomCommands::cashboxControl(int timeout) { play(builder_.cashboxControl(timeout), "cashboxControl"); }
// The text is passed to the builder as a view and is read only during this call.
void VcomCommands::display(std::string_view text, int timer) { play(builder_.display(text, timer), "display"); }

}  // namespace itavo
