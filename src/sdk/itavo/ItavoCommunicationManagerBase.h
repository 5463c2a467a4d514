// The BLE reader session: the audio session's command set over a BLE link. It searches for
// readers, opens and closes the link, sends each command payload, times the command out
// (the payload's time-out byte + 5 s), parses the answers with its own parser and reports to
// one `CommunicationCallBack` listener; a search reports to a `DeviceSearchListener`. The
// link itself is the controller it creates and owns (ITBluetoothController).
//
// getInstance() blocks its first caller (keeping the caller's run loop turning) until the
// Bluetooth central has reported its state. Commands are issued one at a time; a new command
// replaces the time-out of the previous one.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/itavo/AnswerHelpers.h"
#include "sdk/itavo/BleAnswerParser.h"
#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommunicationCallBack.h"
#include "sdk/itavo/HandleData.h"
#include "sdk/itavo/ITBluetoothController.h"
#include "sdk/itavo/SessionState.h"
#include "sdk/itavo/VcomCommands.h"

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

namespace itavo {

class Transactioninfo;

class ItavoCommunicationManagerBase : public ControllerOwner,
                                      public std::enable_shared_from_this<ItavoCommunicationManagerBase> {
  public:
    static constexpr const char* kSdkVersion = "voclib sdk ver 5.10 2015-02-09";

    // The one session of the process, created on the first call.
    static ItavoCommunicationManagerBase& getInstance();
    // A session of its own (tests); blocks like the first getInstance().
    static std::shared_ptr<ItavoCommunicationManagerBase> create();
    ~ItavoCommunicationManagerBase() override;
    ItavoCommunicationManagerBase(const ItavoCommunicationManagerBase&) = delete;
    ItavoCommunicationManagerBase& operator=(const ItavoCommunicationManagerBase&) = delete;

    void setDebug(int flag);
    void setDeviceKind(int kind) { deviceTag_.store(kind); }
    int getDeviceKind() const { return deviceTag_.load(); }
    void setCommunication(std::weak_ptr<CommunicationCallBack> listener);
    std::shared_ptr<CommunicationCallBack> communication() const;
    void setCustomer(int customer);
    std::string GetSDKVerson() const { return kSdkVersion; }
    int tCount() const { return tCount_.load(); }
    // Texts the owner keeps with the session for its card and PIN prompts; the session itself
    // never reads them.
    std::string cardMsg() const;
    void setCardMsg(std::string text);
    std::string pinMsg() const;
    void setPinMsg(std::string text);
    ITBluetoothController& controller() { return *bltc_; }

    // Search and link. The session runs one search at a time: a new one replaces the one under
    // way, and its results go to the new listener.
    // Starts a scan and ends it after `timeoutMs` / 1000 whole seconds (stopSearching).
    int searchDevices(std::weak_ptr<DeviceSearchListener> listener, long timeoutMs);
    // Ends the search; the search listener hears discoverComplete.
    void stopSearching();
    // Ends the search under way only when `listener` began it, and says whether it did; its
    // listener hears discoverComplete. A search begun for another listener, or one begun on
    // another thread while this runs, goes on. Any thread.
    bool stopSearchingFor(const DeviceSearchListener* listener);
    // Opens the link to the reader with this identifier text: up to three attempts, each
    // waiting up to `timeoutMs`; 0 connected, −1 not. Blocks the caller. An open is given up
    // (−1, unless its link came up first) when `givenUp` answers true: it is asked once the
    // open has begun and before each attempt. Whoever makes it answer true then calls
    // cancelOpen, which ends an attempt's wait at once.
    int openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> listener, long timeoutMs,
                   std::function<bool()> givenUp = {});
    // The same for a reader found by the last search.
    int openDevice(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                   std::weak_ptr<CommunicationCallBack> listener, long timeoutMs, std::function<bool()> givenUp = {});
    // Gives up the open under way that names `listener`: its wait ends at once and no further
    // attempt is made. Nothing when no open names `listener` (another listener's open goes
    // on); an open that begins later asks its `givenUp`. Any thread.
    void cancelOpen(const CommunicationCallBack* listener);
    void closeDevice();
    // Closes the link as closeDevice does, telling its close to `listener` alone (the one whose
    // link it is; none when it is gone), whoever the session names by then.
    void closeDeviceTelling(const std::weak_ptr<CommunicationCallBack>& listener);
    bool isConnected() const;

    // Sends one payload (lower-case hex) and arms its time-out; 0. −1 when the payload is
    // longer than the link carries (nothing sent; the listener hears onError −1).
    int mySendData(const std::string& payloadHex);

    // Command builders: each sends its payload at once.
    void Request_GetKsn();
    void Request_GetRandom(int n);
    void Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random, ByteView data);
    void Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random, ByteView panData, int time);
    void Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data);
    void Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data);
    void Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data);
    void Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    void Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    void Request_GetDes(int mode, int keyIndex, ByteView random, int time);
    void Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    void Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey);
    void Request_ReNewVT(ByteView vendor, ByteView terid);
    void Request_VT();
    void TransPinEnc(ByteView pin, ByteView random, int timeout);
    void Get_Userinput(int mode, int timeout, int min, int max, int keyIndex, ByteView random, ByteView title);
    void Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    void Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, int ctrlMode,
                                ByteView random, ByteView cash, ByteView appendData, int time);
    // The EMV card read (02 A0); `ctrlMode` holds 4 control bytes.
    void stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, ByteView ctrlMode, ByteView random,
                        ByteView cash, ByteView appendData, int time, const Transactioninfo& info);
    // The same with the card-input and PIN prompts the reader shows.
    void stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, ByteView ctrlMode,
                        ByteView titleInPutCard, ByteView titleInPutPwd, ByteView random, ByteView cash,
                        ByteView appendData, int time, const Transactioninfo& info);
    void Request_ThroughOrders(int a, int ordersIndex, ByteView orders, int timeout);
    void Request_GetCardNo(int timeout);
    void Request_GetTrackPlaintext(int timeout);
    // The link test frame, then 09 07.
    void Request_Exit();
    void Request_BatLevel();
    void Request_ReTrans();
    void getTerminalType();
    void UpdateTerminalParameters(int a, int pageNum, ByteView data, int time);
    void publickeyRepair();
    void secondIssuance(ByteView tag, ByteView data, int time);
    void Request_ReNewTMK(ByteView mainKey, int time);
    // Key indexes and key hex texts; lists of different lengths use the shorter one.
    void Request_ReNewTMK2(const std::vector<int>& indexes, const std::vector<std::string>& keys, int time);
    void Request_ReNewTMK3(ByteView data, int time);
    void Request_SetDateTime(ByteView dateTime, int timeout);
    void Request_GetDateTime();
    void Request_SaveDataToDevice(ByteView data, int timeout);
    void Request_GetDataFromDevice(int n);
    void Request_GetDataFromDevice1(const std::vector<int>& items);
    void Request_FlowNumber();
    void saveData(ByteView data, int timeout);
    void Request_PrtState();
    void Request_PrtData(int page, int totalPackage, int count, ByteView data);
    // Does nothing; 0.
    int rmPrint(ByteView data, int printCnt) { return 0; }
    // Prints `lines` `copies` times as the audio session does: 0 when the first package was
    // sent; −1 for a line over 200 bytes or more than 1,500 text bytes (then also
    // dataArrive with no record and −4).
    int rmPrint2(const std::vector<std::string>& lines, int copies);
    int rmPrint3(const std::vector<std::string>& lines, int copies, int pakLen) { return rmPrint2(lines, copies); }
    void display(std::string_view text, int timer);

    // Answer helpers.
    int GetEnPinData(ByteView answer, std::span<std::uint8_t> pin) const;
    En23CiDao getEn23CiDao(ByteView answer) const { return itavo::getEn23CiDao(answer); }
    std::string HexValue(const std::uint8_t* bytes, int count) const { return itavo::HexValue(bytes, count); }
    void HexPrint(const std::uint8_t* bytes, int count) const { (void)itavo::HexValue(bytes, count); }
    // These read the last answer frame the session received; false / empty when there is none.
    bool GetExtKsnRetData(std::array<std::uint8_t, 8>& ksn, std::array<std::uint8_t, 10>& hardNo) const;
    std::string GetKsnRetData() const;
    // Zeros the first 25 bytes of the kept answer and returns it.
    Bytes SetNullToRetData();

    // The answer parser (the controller calls it on its delivery thread).
    ParseCode ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) override;
    // Ends the running command's time-out.
    void invalidateCommandTimer() override;
    // The command's time-out: onTimeout for device kind 6, else dataArrive (none, −3).
    // Nothing when `generation` is not the running command's time-out.
    void updateStatus(std::uint64_t generation);

    // Re-posts of the parser.
    AnswerParser& parser() { return parser_; }
    SessionState& state() { return state_; }

  private:
    class Hooks;
    class ListenerBridge;

    ItavoCommunicationManagerBase();
    void start();
    bool logging() const { return itavoLog1_.load() != 0; }
    // Sends a payload a builder returned (empty: it could not be built, nothing is sent).
    void sendBuilt(const std::string& payloadHex, const char* what);
    // Ends the search of `listener`'s own that runs, then makes up to three attempts to open the
    // link with `open`, each naming `listener` as the link's listener, until one links or the open
    // is given up; the last attempt's result.
    int openWithRetries(const std::weak_ptr<CommunicationCallBack>& listener, const std::function<int()>& open,
                        const std::function<bool()>& givenUp);
    void logPayload(const char* what, const std::string& payloadHex) const;
    // Ends the search under way when `meant` (asked under the search lock) says it is the one
    // meant, and says whether it did: its time-out and scan stop under that lock, so that a search
    // begun on another thread meanwhile is not touched; then its listener hears discoverComplete.
    bool endSearch(const std::function<bool()>& meant);
    // Ends the search under way when the object `owner` began it (none: nothing ends).
    bool endSearchOf(const void* owner);

    std::shared_ptr<ITBluetoothController> bltc_;
    std::unique_ptr<platform::SerialQueue> timers_;  // the command time-outs run here
    std::unique_ptr<Hooks> hooks_;
    SessionState state_;
    VcomCommands commands_;
    BleAnswerParser parser_;
    HandleData myHandData_;  // the borrowed builders, recording into state_

    std::atomic<int> itavoLog1_{0};
    std::atomic<int> deviceTag_{-1};
    std::atomic<int> tCount_{0};
    // Held while a search begins or ends (its scan, time-out and listener), never while a
    // listener is told anything; taken before the controller's own lock.
    std::mutex searchMutex_;
    std::shared_ptr<platform::Timer> ttimer_;  // the search time-out; set while a search runs
    const void* searcher_ = nullptr;           // the object whose search runs (compared, never used)
    mutable std::mutex mutex_;                 // guards the fields below
    std::weak_ptr<CommunicationCallBack> communication_;
    bool opening_ = false;                           // an open is under way
    const CommunicationCallBack* opener_ = nullptr;  // the listener it names (compared, never used)
    std::shared_ptr<platform::Timer> itTimer_;       // the running command's time-out
    std::uint64_t timerGeneration_ = 0;              // counts time-outs armed and ended
    Bytes retdata_;                                  // the last answer frame
    std::string cardMsg_;
    std::string pinMsg_;
};

}  // namespace itavo
