/*
 * Turns each builder call into one reader payload through PayloadWriter. The constructor lays down
 * the six-byte header, chained byte, raw and lv calls append the data fields in the order the
 * command expects, and finish fills in the big-endian data length or refuses the payload. Every
 * builder that returns an optional goes through finish, so a spoiled field or an oversized payload
 * yields nothing. Builders that record into the shared SessionState do so after a successful
 * finish, except Request_GetKsn, which sets its flag first. Request_ExitTestFrame alone is
 * assembled by hand, and the MAC requests XOR-fold their data to 8 bytes with xorFold before
 * sending it.
 */
#include "sdk/itavo/CommandBuilder.h"

#include "sdk/itavo/CommandSet.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/Transactioninfo.h"

#include "platform/text/Encoding.h"

#include <algorithm>
#include <cstdio>

namespace itavo {
namespace {

// Accumulates one payload; any field that cannot be encoded spoils it.
class PayloadWriter {
  public:
    // The header is 00, class, sub-command and time-out byte, then two placeholder length bytes
    // that finish overwrites; the data starts at offset 6.
    PayloadWriter(Command command, int timeout) {
        bytes_ = {0x00, commandClass(command), subCommand(command), low(timeout), 0x00, 0x00};
    }

    // Appends one byte cut to its low 8 bits, so 300 goes out as 2C and −1 as FF.
    PayloadWriter& byte(int value) {
        bytes_.push_back(low(value));
        return *this;
    }
    PayloadWriter& raw(ByteView data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // L|bytes: a length byte, then the bytes (the length byte 00 is sent for an empty field).
    PayloadWriter& lv(ByteView data) {
        // The length byte of a 256-byte field would read 00; marking the writer spoiled makes
        // finish discard the whole payload instead.
        if (data.size() > 0xFF) ok_ = false;
        byte(static_cast<int>(data.size()));
        return raw(data);
    }

    std::optional<Bytes> finish() {
        // The data length is everything after the six header bytes; with payloads capped at 2,044
        // bytes it is at most 2,038 and fits two big-endian bytes, e.g. 300 data bytes give 01 2C.
        const std::size_t length = bytes_.size() - 6;
        if (!ok_ || bytes_.size() > kMaxPayload) return std::nullopt;
        bytes_[4] = static_cast<std::uint8_t>(length >> 8);
        bytes_[5] = static_cast<std::uint8_t>(length & 0xFF);
        // Leaves the writer's buffer moved-from; each builder calls finish once, as its last step.
        return std::move(bytes_);
    }

  private:
    static std::uint8_t low(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

    Bytes bytes_;
    bool ok_ = true;
};

}  // namespace

// Byte i goes to lane i mod 8, which equals zero-padding to whole blocks and XORing them: for 10
// bytes, bytes 8 and 9 fold into lanes 0 and 1, and empty data gives eight zeros.
std::array<std::uint8_t, 8> xorFold(ByteView data) {
    std::array<std::uint8_t, 8> out{};
    for (std::size_t i = 0; i < data.size(); ++i) out[i % 8] ^= data[i];
    return out;
}

std::optional<Bytes> CommandBuilder::Request_GetKsn() {
    // The flag is set before building; this payload has no data fields, so finish cannot refuse
    // it.
    state_.itavo_getksn = true;
    return PayloadWriter(Command::k0200GetKsn, 3).finish();
}

std::optional<Bytes> CommandBuilder::f2f_getksn() { return PayloadWriter(Command::k0200GetKsn, 0).finish(); }

std::optional<Bytes> CommandBuilder::Request_GetExtKsn() { return PayloadWriter(Command::k0280GetExtKsn, 4).finish(); }

std::optional<Bytes> CommandBuilder::Request_GetRandom(int n) {
    return PayloadWriter(Command::k0202GetRandom, 4).byte(n).finish();
}

std::optional<Bytes> CommandBuilder::startDetector(int ctrlMode, ByteView random, ByteView data, int time) {
    // Fields: control mode, L|random, L|data; the control mode is recorded only when the payload
    // is produced.
    auto p = PayloadWriter(Command::k0203Detector, time).byte(ctrlMode).lv(random).lv(data).finish();
    if (p) state_.ctrlmode = ctrlMode;
    return p;
}

std::optional<Bytes> CommandBuilder::f2f_getMiWenCiKa(int ctrlMode, int timeout, ByteView random, ByteView data) {
    // Builds the same 02 03 payload; only the argument order differs.
    return startDetector(ctrlMode, random, data, timeout);
}

std::optional<Bytes> CommandBuilder::Request_DataEnc(int keyIndex, int timeout, int mode, ByteView random,
                                                     ByteView data) {
    // Request_DataEnc and Request_DESEnc share the 02 04 layout of two index bytes, L|random, then
    // the data with no length byte, so its size follows only from the payload length.
    return PayloadWriter(Command::k0204DataEnc, timeout).byte(mode).byte(keyIndex).lv(random).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Request_DESEnc(int keyIndex, int pinIndex, ByteView random, ByteView data,
                                                    int timeout) {
    return PayloadWriter(Command::k0204DataEnc, timeout).byte(keyIndex).byte(pinIndex).lv(random).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Request_GetPin(int mode, int keyIndex, ByteView cash, ByteView random,
                                                    ByteView panData, int time) {
    // Any PAN block that is not exactly 8 bytes, empty included, is replaced by eight zero bytes,
    // so the field always has the same size.
    static constexpr std::uint8_t kNoPan[8] = {};
    return PayloadWriter(Command::k0205GetPin, time)
        .byte(mode)
        .byte(keyIndex)
        .lv(cash)
        .lv(random)
        .raw(panData.size() == 8 ? panData : ByteView(kNoPan))
        .finish();
}

std::optional<Bytes> CommandBuilder::Request_GetMac(int mode, int keyIndex, ByteView random, ByteView data) {
    PayloadWriter w(Command::k0206GetMac, 4);
    // Mode, a zero byte, key index, L|random, then the 8-byte fold; with empty data the fold is
    // left out altogether, unlike Request_GetMac2.
    w.byte(mode).byte(0x00).byte(keyIndex).lv(random);
    if (!data.empty()) w.raw(xorFold(data));
    auto p = w.finish();
    // Resets the recorded MAC to zeros, the same value Request_CheckMac records when it has no MAC
    // to split off.
    if (p) state_.ac_check_mac = {};
    return p;
}

std::optional<Bytes> CommandBuilder::Request_GetMac1(int mode, int keyIndex, ByteView random, ByteView otherData,
                                                     ByteView data, int timeout) {
    PayloadWriter w(Command::k0206GetMac, timeout);
    w.byte(mode).byte(0x00);
    // Key index −1 leaves its byte out, moving L|random one byte forward.
    if (keyIndex != -1) w.byte(keyIndex);
    w.lv(random).lv(otherData);
    if (!data.empty()) w.raw(xorFold(data));
    auto p = w.finish();
    if (p) state_.ac_check_mac = {};
    return p;
}

std::optional<Bytes> CommandBuilder::Request_GetMac2(int flag, int mode, int keyIndex, ByteView random,
                                                     ByteView otherData, ByteView data) {
    PayloadWriter w(Command::k0206GetMac, 32);
    w.byte(mode).byte(0x00);
    if (keyIndex != -1) w.byte(keyIndex);
    w.lv(random).lv(otherData);
    // Flag 1 sends the data itself, unfolded, when there is any; otherwise the fold is sent, so
    // this request always carries at least eight data bytes after the two L fields.
    if (flag == 1 && !data.empty())
        w.raw(data);
    else
        w.raw(xorFold(data));  // eight zero bytes for empty data
    auto p = w.finish();
    if (p) state_.ac_check_mac = {};
    return p;
}

std::optional<Bytes> CommandBuilder::Request_CheckMac(int mode, int keyIndex, ByteView random, ByteView data) {
    // More than 11 bytes: the last 8 are the MAC to check, of which the reader compares 4.
    std::array<std::uint8_t, 8> check{};
    ByteView folded = data;
    // Example: 20 bytes fold their first 12 and record bytes 12 to 15; 11 bytes or fewer are
    // folded whole, and the recorded MAC stays all zeros.
    if (data.size() > 11) {
        folded = data.first(data.size() - 8);
        std::copy_n(data.begin() + static_cast<long>(data.size() - 8), 4, check.begin());
    }
    PayloadWriter w(Command::k0206GetMac, 4);
    // The payload is what Request_GetMac would build for the shortened data; what differs is the
    // MAC recorded below.
    w.byte(mode).byte(0x00).byte(keyIndex).lv(random);
    if (!folded.empty()) w.raw(xorFold(folded));
    auto p = w.finish();
    if (p) state_.ac_check_mac = check;
    return p;
}

std::optional<Bytes> CommandBuilder::Request_CheckMac2(int mode, int keyIndex, ByteView random, ByteView data,
                                                       ByteView mac) {
    PayloadWriter w(Command::k0206GetMac, 4);
    // The second byte is 01 here, where the MAC-generating requests above send 00.
    w.byte(mode).byte(0x01).byte(keyIndex).lv(random);
    // With empty data neither the fold nor the MAC block is sent, so `mac` is then ignored.
    if (!data.empty()) {
        // Always 8 MAC bytes; a shorter MAC is padded with zeros rather than read past.
        std::array<std::uint8_t, 8> macBlock{};
        std::copy_n(mac.begin(), std::min<std::size_t>(mac.size(), 8), macBlock.begin());
        w.raw(xorFold(data)).raw(macBlock);
    }
    auto p = w.finish();
    if (p) state_.ac_check_mac = {};
    return p;
}

std::optional<Bytes> CommandBuilder::Request_CheckMacEx(int mode, int keyIndex, ByteView random, ByteView data,
                                                        ByteView mac) {
    PayloadWriter w(Command::k0206GetMac, 4);
    // Unlike Request_CheckMac2, `mac` is appended as given, at any length and even with empty
    // data, and the recorded MAC is left as it was.
    w.byte(mode).byte(0x01).byte(keyIndex).lv(random);
    if (!data.empty()) w.raw(xorFold(data));
    return w.raw(mac).finish();
}

std::optional<Bytes> CommandBuilder::Request_GetDes(int mode, int keyIndex, ByteView random, int time) {
    return PayloadWriter(Command::k0207GetDes, time).byte(mode).byte(keyIndex).lv(random).finish();
}

std::optional<Bytes> CommandBuilder::Request_ConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData,
                                                     int time) {
    return PayloadWriter(Command::k0208ConOper, time).byte(ctrl).lv(random).lv(cash).lv(appendData).finish();
}

std::optional<Bytes> CommandBuilder::Request_ReNewKey(int mode, ByteView pinKey, ByteView macKey, ByteView desKey) {
    const ByteView keys[3] = {pinKey, macKey, desKey};
    // The count byte comes before the entries, so it is counted first: PIN and DES keys alone give
    // count 2, then 01 L|pin 03 L|des.
    int present = 0;
    for (const auto& k : keys) present += k.empty() ? 0 : 1;
    PayloadWriter w(Command::k0210ReNewKey, 4);
    w.byte(mode).byte(present);
    for (int i = 0; i < 3; ++i) {
        if (!keys[i].empty()) w.byte(i + 1).lv(keys[i]);  // 01 PIN, 02 MAC, 03 DES
    }
    return w.finish();
}

std::optional<Bytes> CommandBuilder::Request_ReNewVT(ByteView vendor, ByteView terid) {
    return PayloadWriter(Command::k0211ReNewVT, 4).lv(vendor).lv(terid).finish();
}

std::optional<Bytes> CommandBuilder::Request_VT() { return PayloadWriter(Command::k0212VT, 4).finish(); }

std::optional<Bytes> CommandBuilder::TransPinEnc(ByteView pin, ByteView random, int timeout) {
    // The random goes before the PIN, the reverse of the parameter order.
    return PayloadWriter(Command::k0220TransPinEnc, timeout).lv(random).lv(pin).finish();
}

std::optional<Bytes> CommandBuilder::Request_InitApp() { return PayloadWriter(Command::k0221InitApp, 8).finish(); }

std::optional<Bytes> CommandBuilder::Request_DESDec(int keyIndex, int pinIndex, ByteView random, ByteView data,
                                                    int timeout) {
    return PayloadWriter(Command::k0222DESDec, timeout).byte(keyIndex).byte(pinIndex).lv(random).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Get_Userinput(int mode, int timeout, int min, int max, int keyIndex,
                                                   ByteView random, ByteView title) {
    return PayloadWriter(Command::k0287Userinput, timeout)
        .byte(mode)
        .byte(min)
        .byte(max)
        .byte(keyIndex)
        .lv(random)
        .lv(title)
        .finish();
}

std::optional<Bytes> CommandBuilder::Request_ExtConOper(int ctrl, ByteView random, ByteView cash, ByteView appendData,
                                                        int time) {
    return PayloadWriter(Command::k0288ExtConOper, time).byte(ctrl).lv(random).lv(cash).lv(appendData).finish();
}

std::optional<Bytes> CommandBuilder::Request_ExtCtrlConOper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                            int ctrlMode, ByteView random, ByteView cash,
                                                            ByteView appendData, int time) {
    // The field order differs from the parameters: ctrlMode goes right after mode, before the
    // three key indexes.
    auto p = PayloadWriter(Command::k0293ExtCtrlConOper, time)
                 .byte(mode)
                 .byte(ctrlMode)
                 .byte(pinKeyIndex)
                 .byte(desKeyIndex)
                 .byte(macKeyIndex)
                 .lv(random)
                 .lv(cash)
                 .lv(appendData)
                 .finish();
    if (p) state_.mode0293 = mode;
    return p;
}

std::optional<Bytes> CommandBuilder::stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                    ByteView ctrlMode, ByteView random, ByteView cash,
                                                    ByteView appendData, int time, const Transactioninfo& info) {
    // Control byte 3 chooses the date-time and byte 0 is recorded, so a view shorter than four
    // bytes is refused before anything is read.
    if (ctrlMode.size() < 4) return std::nullopt;
    // The TLV block, its own byte count first. A count that needs more than two digits
    // would shift every following byte; such a block is refused.
    const std::size_t elements = (info.date() + info.time() + info.type() + info.currencyCode()).size() / 2;
    if (elements > 0xFF) return std::nullopt;
    // The TLV block goes out raw after L|cash, with no length prefix added here.
    const Bytes t = hexToBytes(info.getString());
    // Date-time: the caller's when bit 1 of the fourth control byte asks for it, else now.
    std::string dateTime =
        (ctrlMode[3] & 0x02) && !info.dateTimeString().empty() ? info.dateTimeString() : localDateTimeDigits();
    // Pads with '0' or truncates to exactly 14 digits, which become 7 bytes after hex conversion;
    // an 8-digit value gains six trailing zeros.
    dateTime.resize(14, '0');
    const Bytes dt = hexToBytes(dateTime);

    auto p = PayloadWriter(Command::k02A0EmvSwiper, time)
                 .byte(mode)
                 .raw(ctrlMode.first(4))
                 .raw(dt)
                 .byte(pinKeyIndex)
                 .byte(desKeyIndex)
                 .byte(macKeyIndex)
                 .lv(random)
                 .lv(cash)
                 .raw(t)
                 .lv(appendData)
                 .finish();
    // On success it records the mode, the random's length and the first control byte, narrowed to
    // a signed byte.
    if (p) {
        state_.mode02A0 = mode;
        state_.randLen = static_cast<int>(random.size());
        state_.ctrlmode = static_cast<std::int8_t>(ctrlMode[0]);
    }
    return p;
}

std::optional<Bytes> CommandBuilder::stat_EmvSwiper(int mode, int pinKeyIndex, int desKeyIndex, int macKeyIndex,
                                                    ByteView ctrlMode, ByteView titleInPutCard, ByteView titleInPutPwd,
                                                    ByteView random, ByteView cash, ByteView appendData, int time,
                                                    const Transactioninfo& info) {
    if (ctrlMode.size() < 4) return std::nullopt;
    const std::size_t elements = (info.date() + info.time() + info.type() + info.currencyCode()).size() / 2;
    if (elements > 0xFF) return std::nullopt;
    const Bytes t = hexToBytes(info.getString());
    // There is no caller date-time here: the local date-time is always sent.
    const Bytes dt = hexToBytes(localDateTimeDigits());
    auto p = PayloadWriter(Command::k02A0EmvSwiper, time)
                 .byte(mode)
                 .raw(ctrlMode.first(4))
                 .raw(dt)
                 .byte(pinKeyIndex)
                 .byte(desKeyIndex)
                 .byte(macKeyIndex)
                 .lv(titleInPutCard)
                 .lv(titleInPutPwd)
                 .lv(random)
                 .lv(cash)
                 .raw(t)
                 .lv(appendData)
                 .finish();
    if (p) {
        state_.mode02A0 = mode;
        state_.randLen = static_cast<int>(random.size());
    }
    return p;
}

std::optional<Bytes> CommandBuilder::Request_ThroughOrders(int a, int ordersIndex, ByteView orders, int timeout) {
    return PayloadWriter(Command::k02FFThroughOrders, timeout).byte(a).byte(ordersIndex).raw(orders).finish();
}

std::optional<Bytes> CommandBuilder::Request_GetCardNo(int timeout) {
    return PayloadWriter(Command::k0300GetCardNo, timeout).finish();
}
// Same command as Request_GetCardNo, with a fixed time-out of 64.
std::optional<Bytes> CommandBuilder::request_cardNo() { return PayloadWriter(Command::k0300GetCardNo, 64).finish(); }
std::optional<Bytes> CommandBuilder::Request_GetTrackPlaintext(int timeout) {
    return PayloadWriter(Command::k0301GetTrackPlaintext, timeout).finish();
}
std::optional<Bytes> CommandBuilder::request_TrackExpress() {
    return PayloadWriter(Command::k0301GetTrackPlaintext, 4).finish();
}
std::optional<Bytes> CommandBuilder::Request_Exit() { return PayloadWriter(Command::k0907Exit, 4).finish(); }

Bytes CommandBuilder::Request_ExitTestFrame(int count) {
    // Built by hand rather than through PayloadWriter, so neither kMaxPayload nor the length
    // computation applies: the time-out byte 0A and the length bytes 03 01 are fixed.
    Bytes p = {0x00, commandClass(Command::k0907Exit), subCommand(Command::k0907Exit), 0x0A, 0x03, 0x01};
    p.push_back(static_cast<std::uint8_t>(count & 0xFF));
    // Size: 6 header + 1 count + 54 (00..35) + 9 (F7..FF) + 5 × (4 + 9) = 135 bytes; a count of
    // 300 is sent as 2C.
    for (int b = 0x00; b <= 0x35; ++b) p.push_back(static_cast<std::uint8_t>(b));
    auto tail = [&p] {
        for (int b = 0xF7; b <= 0xFF; ++b) p.push_back(static_cast<std::uint8_t>(b));
    };
    tail();
    for (int i = 0; i < 5; ++i) {
        p.insert(p.end(), {0x32, 0x33, 0x34, 0x35});
        tail();
    }
    return p;
}
std::optional<Bytes> CommandBuilder::Request_BatLevel() { return PayloadWriter(Command::k0908BatLevel, 4).finish(); }
std::optional<Bytes> CommandBuilder::Request_ReTrans() { return PayloadWriter(Command::k0909ReTrans, 4).finish(); }
std::optional<Bytes> CommandBuilder::getTerminalType() { return PayloadWriter(Command::k091BTerminalType, 3).finish(); }

std::optional<Bytes> CommandBuilder::UpdateTerminalParameters(int a, int pageNum, ByteView data, int time) {
    return PayloadWriter(Command::k0922UpdateTerminalParameters, time).byte(a).byte(pageNum).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::secondIssuance(ByteView tag, ByteView data, int time) {
    // Only the first two tag bytes are sent; a shorter tag is refused.
    if (tag.size() < 2) return std::nullopt;
    return PayloadWriter(Command::k0923SecondIssuance, time).raw(tag.first(2)).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Request_ReNewTMK2(const std::vector<int>& indexes,
                                                       const std::vector<std::string>& keys, int time) {
    const std::size_t count = std::min(indexes.size(), keys.size());
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Capping at 255 keeps the character count to two hex digits, so each head is exactly four
        // characters and head[8] holds it with its terminator.
        if (keys[i].size() > 0xFF) return std::nullopt;
        char head[8];
        // Example: index 1 and key text 00112233 give head 0108, so the entry becomes 01 08 00 11
        // 22 33; the length byte counts characters (8), not the 4 bytes that follow.
        std::snprintf(head, sizeof head, "%02x%02x", indexes[i] & 0xFF, static_cast<int>(keys[i].size()));
        text += head;
        text += keys[i];
    }
    return PayloadWriter(Command::k0926ReNewTMK, time).byte(static_cast<int>(count)).raw(hexToBytes(text)).finish();
}

std::optional<Bytes> CommandBuilder::Request_ReNewTMK3(ByteView data, int time) {
    return PayloadWriter(Command::k0937ReNewTMK3, time).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Request_ReNewTMK(ByteView mainKey, int time) {
    // A fixed 01 00 precedes L|mainKey.
    return PayloadWriter(Command::k0926ReNewTMK, time).byte(0x01).byte(0x00).lv(mainKey).finish();
}

std::optional<Bytes> CommandBuilder::Request_SetDateTime(ByteView dateTime, int timeout) {
    return PayloadWriter(Command::k0931SetDateTime, timeout).raw(dateTime).finish();
}

std::optional<Bytes> CommandBuilder::Request_GetDateTime() {
    return PayloadWriter(Command::k0932GetDateTime, 5).finish();
}

std::optional<Bytes> CommandBuilder::Request_SaveDataToDevice(ByteView data, int timeout) {
    return PayloadWriter(Command::k0933SaveDataToDevice, timeout).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Request_GetDataFromDevice(int n) {
    return PayloadWriter(Command::k0934GetDataFromDevice, 0x10).byte(n).finish();
}

std::optional<Bytes> CommandBuilder::Request_GetDataFromDevice1(const std::vector<int>& items) {
    PayloadWriter w(Command::k0934GetDataFromDevice, 0x10);
    // One byte per item, each cut to 8 bits; an empty list sends no data at all.
    for (int item : items) w.byte(item);
    return w.finish();
}

std::optional<Bytes> CommandBuilder::Request_FlowNumber() {
    return PayloadWriter(Command::k0935FlowNumber, 5).finish();
}

std::optional<Bytes> CommandBuilder::saveData(ByteView data, int timeout) {
    return PayloadWriter(Command::k0936SaveData, timeout).raw(data).finish();
}

std::optional<Bytes> CommandBuilder::Request_PrtState() { return PayloadWriter(Command::k0B00PrtState, 4).finish(); }

std::optional<Bytes> CommandBuilder::Request_PrtData(int page, int totalPackage, int count, ByteView data) {
    // Page in the high nibble, package count in the low one: page 2 of 3 gives 23. The byte is cut
    // to 8 bits, so a page above 15 loses its high bits.
    return PayloadWriter(Command::k0B01PrtData, 25)
        .byte(page << 4 | (totalPackage & 0x0F))
        .byte(count)
        .raw(data)
        .finish();
}

std::optional<Bytes> CommandBuilder::cashboxControl(int timeout) {
    return PayloadWriter(Command::k0B02CashboxControl, timeout).finish();
}

std::optional<Bytes> CommandBuilder::display(std::string_view text, int timer) {
    // Fails only on text GB18030 cannot encode; the encoded bytes go unprefixed, so their count
    // follows from the payload length.
    auto encoded = platform::text::encode(text, platform::text::Encoding::gb18030);
    if (!encoded) return std::nullopt;
    return PayloadWriter(Command::k0D00Display, timer).raw(*encoded).finish();
}

}  // namespace itavo
