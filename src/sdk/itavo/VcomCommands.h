// The audio reader session's command builders: each builds its payload, records what the
// answer parser needs, and plays it at once through the session. A payload that cannot be
// built (see CommandBuilder) is not played; the builder logs it and the caller's time-out
// never starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommandBuilder.h"
#include "sdk/itavo/SessionHooks.h"
#include "sdk/itavo/SessionState.h"

namespace itavo {

class Transactioninfo;

class VcomCommands {
  public:
    VcomCommands(SessionHooks& hooks, SessionState& state) : hooks_(hooks), state_(state), builder_(state) {}

    SessionState& state() { return state_; }

    void Request_GetKsn();
    void f2f_getksn();
    void Request_GetExtKsn();
    void Request_GetRandom(int n);
    void startDetector(int ctrlMode, ByteView random, ByteView data, int time);
    void f2f_getMiWenCiKa(int ctrlMode, int timeout, ByteView random, ByteView data);
    void Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random, ByteView data);
    void Request_DESEnc(int keyIndex, int pinIndex, ByteView random, ByteView data, int timeout);
    void Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random, ByteView panData, int time);
    void Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data);
    void Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data);
    void Request_GetMac2(int flag, int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data);
    void Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data);
    void Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    void Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    void Request_GetDes(int mode, int keyIndex, ByteView random, int time);
    void Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    void Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey);
    void Request_ReNewVT(ByteView vendor, ByteView terid);
    void Request_VT();
    void TransPinEnc(ByteView pin, ByteView random, int timeout);
    void Request_InitApp();
    void Request_DESDec(int keyIndex, int pinIndex, ByteView random, ByteView data, int timeout);
    void Get_Userinput(int mode, int timeout, int min, int max, int keyIndex, ByteView random, ByteView title);
    void Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    void Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, int ctrlMode,
                                ByteView random, ByteView cash, ByteView appendData, int time);
    void stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, ByteView ctrlMode, ByteView random,
                        ByteView cash, ByteView appendData, int time, const Transactioninfo& info);
    void Request_ThroughOrders(int a, int ordersIndex, ByteView orders, int timeout);
    void Request_GetCardNo(int timeout);
    void request_cardNo();
    void Request_GetTrackPlaintext(int timeout);
    void request_TrackExpress();
    void Request_Exit();
    void Request_BatLevel();
    void Request_ReTrans();
    void getTerminalType();
    void UpdateTerminalParameters(int a, int pageNum, ByteView data, int time);
    // Sends the next CA key page (09 22) while pages remain; sets the IC-update flag.
    void publickeyRepair();
    void secondIssuance(ByteView tag, ByteView data, int time);
    void Request_ReNewTMK(ByteView mainKey, int time);
    void Request_SetDateTime(ByteView dateTime, int timeout);
    void Request_GetDateTime();
    void Request_SaveDataToDevice(ByteView data, int timeout);
    void Request_GetDataFromDevice(int n);
    void Request_GetDataFromDevice1(const std::vector<int>& items);
    void Request_FlowNumber();
    void saveData(ByteView data, int timeout);
    void Request_PrtState();
    void Request_PrtData(int page, int totalPackage, int count, ByteView data);
    // Prints `lines` (each starting with its two attribute characters) `copies` times:
    // packs them and sends the first package; the parser sends the rest as the reader asks.
    // 0 when sent; −1 when a line is too long (nothing sent) or the text exceeds 1,500
    // bytes (the listener also gets dataArrive with no record and −4).
    int rmPrint2(const std::vector<std::string>& lines, int copies);
    int rmPrint3(const std::vector<std::string>& lines, int copies, int pakLen) { return rmPrint2(lines, copies); }
    void cashboxControl(int timeout);
    void display(std::string_view text, int timer);

  private:
    void play(const std::optional<Bytes>& payload, const char* what);

    SessionHooks& hooks_;
    SessionState& state_;
    CommandBuilder builder_;
};

}  // namespace itavo
