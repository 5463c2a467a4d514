// The payload builders the BLE reader session borrows: each returns the payload as
// lower-case hex text (empty when it cannot be built, see CommandBuilder). The process's
// instance keeps builder state of its own, never the audio session's; a session's own
// instance records into that session's state, where its answer parser reads it back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommandBuilder.h"
#include "sdk/itavo/ParseCode.h"
#include "sdk/itavo/SessionState.h"
#include "sdk/itavo/SwiperResult.h"

namespace itavo {

class HandleData {
  public:
    // The one instance, created on first use.
    static HandleData& getInstance();

    HandleData() : builder_(ownState_) {}
    // Builders that record what they sent (the MAC check value, the 02 93 mode) in `state`.
    explicit HandleData(SessionState& state) : builder_(state) {}
    HandleData(const HandleData&) = delete;
    HandleData& operator=(const HandleData&) = delete;
    SessionState& state() { return builder_.state(); }

    std::string Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random, ByteView data);
    std::string Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random, ByteView panData, int time);
    std::string Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data);
    std::string Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data);
    std::string Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data);
    std::string Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    std::string Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac);
    std::string Request_GetDes(int mode, int keyIndex, ByteView random, int time);
    std::string Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    std::string Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey);
    std::string Request_ReNewVT(ByteView vendor, ByteView terid);
    std::string Get_Userinput(int mode, int timeout, int min, int max, int keyIndex, ByteView random, ByteView title);
    std::string Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time);
    std::string Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex, int ctrlMode,
                                       ByteView random, ByteView cash, ByteView appendData, int time);
    std::string Request_PrtData(int page, int totalPackage, int count, ByteView data);
    std::string display(std::string_view text, int timer);

    // See the answer helpers; `ParseResult` parses nothing here: recordReady.
    int GetEnPinData(ByteView answer, std::span<std::uint8_t> pin) const;
    ParseCode ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) const {
        return ParseCode::recordReady;
    }

  private:
    SessionState ownState_;
    CommandBuilder builder_;
};

}  // namespace itavo
