/*
 * Hands the BLE session the payload builders as hex text. Each request method forwards its
 * arguments to the `CommandBuilder` and passes the optional payload through `text`, so a payload
 * the builder refuses comes back as an empty string. The builder writes into whichever
 * `SessionState` it was constructed with. For the shared instance from `getInstance` that is the
 * instance's own state; for an instance built with a session's state, it is that session's state.
 * The only answer call, `GetEnPinData`, forwards to the free helper of the same name.
 */
#include "sdk/itavo/HandleData.h"

#include "sdk/itavo/AnswerHelpers.h"
#include "sdk/itavo/HexCodec.h"

namespace itavo {
namespace {

// The empty string is the only sign that the builder produced nothing; callers test for it instead
// of an optional.
std::string text(const std::optional<Bytes>& payload) { return payload ? bytesToHex(*payload) : std::string(); }

}  // namespace

// The function-local static is constructed on the first call, and the language makes that
// construction thread-safe. It uses the default constructor, so this instance records into its own
// `ownState_`.
HandleData& HandleData::getInstance() {
    static HandleData instance;
    return instance;
}

std::string HandleData::Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random, ByteView data) {
    return text(builder_.Request_DataEnc(keyIndex, timeout, mode, random, data));
}
std::string HandleData::Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random, ByteView panData,
                                       int time) {
    return text(builder_.Request_GetPin(mode, keyIndex, cash, random, panData, time));
}
std::string HandleData::Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data) {
    return text(builder_.Request_GetMac(mode, keyIndex, random, data));
}
std::string HandleData::Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData, ByteView data) {
    // The builder takes one more argument than this wrapper exposes, fixed here at 4; callers of
    // the wrapper cannot choose it.
    return text(builder_.Request_GetMac1(mode, keyIndex, random, otherData, data, 4));
}
std::string HandleData::Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data) {
    return text(builder_.Request_CheckMac(mode, keyIndex, random, data));
}
std::string HandleData::Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac) {
    return text(builder_.Request_CheckMac2(mode, keyIndex, random, data, mac));
}
std::string HandleData::Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data, ByteView mac) {
    return text(builder_.Request_CheckMacEx(mode, keyIndex, random, data, mac));
}
std::string HandleData::Request_GetDes(int mode, int keyIndex, ByteView random, int time) {
    return text(builder_.Request_GetDes(mode, keyIndex, random, time));
}
std::string HandleData::Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time) {
    return text(builder_.Request_ConOper(ctrl, random, cash, appendData, time));
}
std::string HandleData::Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey) {
    return text(builder_.Request_ReNewKey(mode, pinKey, macKey, desKey));
}
std::string HandleData::Request_ReNewVT(ByteView vendor, ByteView terid) {
    return text(builder_.Request_ReNewVT(vendor, terid));
}
std::string HandleData::Get_Userinput(int mode, int timeout, int min, int max, int keyIndex, ByteView random,
                                      ByteView title) {
    return text(builder_.Get_Userinput(mode, timeout, min, max, keyIndex, random, title));
}
std::string HandleData::Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData, int time) {
    return text(builder_.Request_ExtConOper(ctrl, random, cash, appendData, time));
}
std::string HandleData::Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                               int ctrlMode, ByteView random, ByteView cash, ByteView appendData,
                                               int time) {
    // The arguments go through in the same order as the wrapper's parameters, so the three key
    // indices must not be swapped.
    return text(builder_.Request_ExtCtrlConOper(mode, pinKeyIndex, desKeyIndex, macKeyIndex, ctrlMode, random, cash,
                                                appendData, time));
}
std::string HandleData::Request_PrtData(int page, int totalPackage, int count, ByteView data) {
    return text(builder_.Request_PrtData(page, totalPackage, count, data));
}
// The parameter is named `textToShow`, not `text` as in the header. Here it would otherwise hide
// the `text` helper that converts the result.
std::string HandleData::display(std::string_view textToShow, int timer) {
    return text(builder_.display(textToShow, timer));
}

// The `itavo::` qualification is needed because inside the class the unqualified name would find
// this member, not the free function.
int HandleData::GetEnPinData(ByteView answer, std::span<std::uint8_t> pin) const {
    return itavo::GetEnPinData(answer, pin);
}

}  // namespace itavo
