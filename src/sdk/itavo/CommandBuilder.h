// Builds the payload of every reader command: 00, class, sub-command, time-out byte (s),
// data length (2 bytes, big-endian), data. The codes come from the command set
// (CommandSet.h), which also lists the builders of each command. Builders that the parser
// depends on also record what they sent in the session's `SessionState`.
//
// Arguments that go into a one-byte field are cut to their low 8 bits. A builder refuses
// (returns nothing, records nothing) when a length-prefixed field would exceed 255 bytes or
// the payload would exceed `kMaxPayload`: no transport could carry it whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/SessionState.h"

namespace itavo {

class Transactioninfo;

// The largest payload any transport carries (the BLE link's frame buffer less its header).
inline constexpr std::size_t kMaxPayload = 2044;

// The 8-byte XOR fold of `data`: zero-padded to whole blocks, blocks XORed together.
std::array<std::uint8_t, 8> xorFold(ByteView data);

// Print packaging: lines (UTF-8, each starting with its two attribute characters) into the
// packages 0B 01 sends one by one.
struct PrintPackages {
    enum class Outcome { ok, lineTooLong, tooMuchText };
    Outcome outcome = Outcome::ok;
    std::vector<Bytes> packages;
};
// A line longer than 200 bytes in GB18030 (attribute characters included), shorter than
// its two attribute characters, or not encodable gives `lineTooLong`; more than 1,500 text
// bytes in all give `tooMuchText`.
PrintPackages packPrintLines(const std::vector<std::string>& lines);

class CommandBuilder {
  public:
    explicit CommandBuilder(SessionState& state) : state_(state) {}

    SessionState& state() { return state_; }

    std::optional<Bytes> Request_GetKsn();  // sets the KSN-request flag
    std::optional<Bytes> f2f_getksn();      // time-out 0
    std::optional<Bytes> Request_GetExtKsn();
    std::optional<Bytes> Request_GetRandom(int n);
    std::optional<Bytes> startDetector(int ctrlMode, ByteView random, ByteView data, int time);
    std::optional<Bytes> f2f_getMiWenCiKa(int ctrlMode, int timeout, ByteView random, ByteView data);
    std::optional<Bytes> Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random, ByteView data);
    std::optional<Bytes> Request_DESEnc(int keyIndex, int pinIndex, ByteView random, ByteView data, int timeout);
    std::optional<Bytes> Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random, ByteView panData,
                                        int time);
    std::optional<Bytes> Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data);
    // `timeout` is 6 on the audio session, 4 from `HandleData`. Key index −1 leaves its byte out.
    std::optional<Bytes> Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data,
                                         int timeout = 6);
    std::optional<Bytes> Request_GetMac2(int flag, int mode, int keyIndex, ByteView random, ByteView otherData,
                                         ByteView data);
    std::optional<Bytes> Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data);
    std::optional<Bytes> Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    std::optional<Bytes> Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    std::optional<Bytes> Request_GetDes(int mode, int keyIndex, ByteView random, int time);
    std::optional<Bytes> Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    std::optional<Bytes> Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey);
    std::optional<Bytes> Request_ReNewVT(ByteView vendor, ByteView terid);
    std::optional<Bytes> Request_VT();
    std::optional<Bytes> TransPinEnc(ByteView pin, ByteView random, int timeout);
    std::optional<Bytes> Request_InitApp();
    std::optional<Bytes> Request_DESDec(int keyIndex, int pinIndex, ByteView random, ByteView data, int timeout);
    std::optional<Bytes> Get_Userinput(int mode, int timeout, int min, int max, int keyIndex, ByteView random,
                                       ByteView title);
    std::optional<Bytes> Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    std::optional<Bytes> Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                int ctrlMode, ByteView random, ByteView cash, ByteView appendData,
                                                int time);
    // The combined magnetic-stripe and IC read. `ctrlMode` holds 4 control bytes.
    std::optional<Bytes> stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, ByteView ctrlMode,
                                        ByteView random, ByteView cash, ByteView appendData, int time,
                                        const Transactioninfo& info);
    // The same read with the two prompts the reader shows, card input first, each as L|text
    // after the key indexes (BLE reader). It always carries today's date-time and stores
    // only the mode and the random length.
    std::optional<Bytes> stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, ByteView ctrlMode,
                                        ByteView titleInPutCard, ByteView titleInPutPwd, ByteView random, ByteView cash,
                                        ByteView appendData, int time, const Transactioninfo& info);
    std::optional<Bytes> Request_ThroughOrders(int a, int ordersIndex, ByteView orders, int timeout);
    std::optional<Bytes> Request_GetCardNo(int timeout);
    std::optional<Bytes> request_cardNo();  // time-out 64
    std::optional<Bytes> Request_GetTrackPlaintext(int timeout);
    std::optional<Bytes> request_TrackExpress();  // time-out 4
    std::optional<Bytes> Request_Exit();
    // The BLE reader's link test that goes before 09 07: 00 09 07 0A 03 01, `count` (modulo
    // 256), the bytes 00..35, F7..FF, then five times 32 33 34 35 F7..FF. 135 bytes, whose
    // length field keeps the fixed 03 01.
    static Bytes Request_ExitTestFrame(int count);
    std::optional<Bytes> Request_BatLevel();
    std::optional<Bytes> Request_ReTrans();
    std::optional<Bytes> getTerminalType();
    std::optional<Bytes> UpdateTerminalParameters(int a, int pageNum, ByteView data, int time);
    std::optional<Bytes> secondIssuance(ByteView tag, ByteView data, int time);
    std::optional<Bytes> Request_ReNewTMK(ByteView mainKey, int time);
    // Several main keys (BLE reader): per key its index and the character count of its hex
    // text (one byte each), then the text as bytes; after the number of keys. Lists of
    // different lengths use the shorter one. Nothing when a key text exceeds 255 characters.
    std::optional<Bytes> Request_ReNewTMK2(const std::vector<int>& indexes, const std::vector<std::string>& keys,
                                           int time);
    // 09 37 (BLE reader): the data unchanged.
    std::optional<Bytes> Request_ReNewTMK3(ByteView data, int time);
    std::optional<Bytes> Request_SetDateTime(ByteView dateTime, int timeout);
    std::optional<Bytes> Request_GetDateTime();
    std::optional<Bytes> Request_SaveDataToDevice(ByteView data, int timeout);
    std::optional<Bytes> Request_GetDataFromDevice(int n);
    std::optional<Bytes> Request_GetDataFromDevice1(const std::vector<int>& items);
    std::optional<Bytes> Request_FlowNumber();
    std::optional<Bytes> saveData(ByteView data, int timeout);
    std::optional<Bytes> Request_PrtState();
    std::optional<Bytes> Request_PrtData(int page, int totalPackage, int count, ByteView data);
    std::optional<Bytes> cashboxControl(int timeout);
    // `text` is UTF-8 and is sent in GB18030. Nothing when it cannot be encoded.
    std::optional<Bytes> display(std::string_view text, int timer);

  private:
    SessionState& state_;
};

}  // namespace itavo
