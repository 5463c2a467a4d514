// The command layer's answer side: the dispatcher that gives each answer its meaning, the
// queue step, and the card dictionary and card records built from the card-data answers.
// Answer payload: the command code (2 bytes), 2 bytes not read, the status as an ASCII digit
// ("0" success) and a TLV list (DCCommon::ResolveTLV).
#include <algorithm>
#include <cstdio>

#include "platform/log/Log.h"
#include "platform/text/Hex.h"
#include "sdk/dacoria/DCAPDU.h"
#include "sdk/dacoria/DCCommon.h"
#include "sdk/dacoria/DCTextValues.h"

namespace dacoria {
namespace {

constexpr const char* kLog = "dacoria";

// Command codes as read high byte first from an answer's first two bytes; for example the bytes D1
// 22 give kD122ReadMagneticCard.
constexpr std::uint16_t kF101ReadDeviceInfo = 0xF101;
constexpr std::uint16_t k1D12IfReadCard = 0x1D12;
constexpr std::uint16_t kD121OpenCardReader = 0xD121;
constexpr std::uint16_t kD122ReadMagneticCard = 0xD122;
constexpr std::uint16_t k1C05StandardProcess = 0x1C05;
constexpr std::uint16_t k1E05Mac = 0x1E05;
constexpr std::uint16_t k1A21PinBlock = 0x1A21;
constexpr std::uint16_t k1D10Electric = 0x1D10;
constexpr std::uint16_t k1D08Reset = 0x1D08;
constexpr std::uint16_t k1E03MainKey = 0x1E03;
constexpr std::uint16_t k1E04WorkingKey = 0x1E04;

// Returns a pointer into the dictionary rather than a copy, or null when the key is absent. The
// pointer stays valid only while the dictionary is unchanged.
const std::string* field(const Dictionary& fields, const char* key) {
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
}

// A field that is there with at least `digits` digits (or exactly, when `exact`).
bool has(const Dictionary& fields, const char* key, std::size_t digits = 0, bool exact = false) {
    // The count is of characters, and they are not checked to be digits. With the value "1234",
    // has(f, k, 2) is true and has(f, k, 2, true) is false.
    const std::string* value = field(fields, key);
    if (!value) return false;
    return exact ? value->size() == digits : value->size() >= digits;
}

std::string withoutF(std::string text) {
    // Every 'F' is removed, not only trailing padding: "1234FF" gives "1234", and an F in the
    // middle would go too.
    text.erase(std::remove(text.begin(), text.end(), 'F'), text.end());
    return text;
}

// At least two hex digits: 16 gives "10", and a value above 255 gives more. Lower case is used
// only for the chip record's track-2 length.
std::string hex2(std::size_t value, bool upper = true) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", static_cast<unsigned>(value));
    return text;
}

// Four upper-case hex digits; for example 58 gives "003A".
std::string hex4(std::size_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

void DCAPDU::onReceiveCommandResult(std::int32_t length, platform::ByteView payload) {
    // Clamps the view to the reported length. A negative length gives an empty view, and a length
    // above the payload size keeps the whole payload.
    payload = payload.first(std::min<std::size_t>(payload.size(), static_cast<std::size_t>(std::max(length, 0))));
    // Answers carry card data: only the length and the command code are logged.
    if (payload.size() >= 2)
        platform::log::debug(kLog) << "receiveCommandResult:(" << payload.size() << ") code "
                                   << platform::text::toHex(payload.first(2));
    else
        platform::log::debug(kLog) << "receiveCommandResult:(" << payload.size() << ")";
    if (payload.size() < 2) return;  // no code: it cannot be told whose answer it is
    // For example, the bytes 1D 12 give 0x1D12.
    const std::uint16_t code = static_cast<std::uint16_t>(payload[0] << 8 | payload[1]);
    // Only an answer with the code of the frame waiting at the head is that frame's answer.
    // Anything else (a late answer to a frame that timed out, the second answer to a frame
    // written twice) takes the side path and leaves the queue and its timer as they are.
    const bool forHead = isCanRecData_ && headWritten_ && !arrayData_.empty() && codeOf(arrayData_.front()) == code;
    if (!forHead) {
        // The status is an ASCII digit, so '0' gives 0. A stray answer shorter than 5 bytes is
        // dropped without any report.
        if (payload.size() >= 5) sidePath(code, static_cast<int>(payload[4]) - 0x30);
        return;
    }
    // The timer stops as soon as the answer is known to be the head's, even if the payload is too
    // short to carry a status. The queue then advances regardless.
    stopResponseTimer();
    if (payload.size() >= 5)
        mainPath(code, static_cast<int>(payload[4]) - 0x30, DCCommon::ResolveTLV(payload.subspan(5)));
    // The queue advances after every head answer, whether the status was success or an error.
    queueStep();
}

namespace {

// The report of a status other than 0.
std::pair<std::int32_t, std::int32_t> errorOf(int status) {
    // For example, '7' gives 7, which maps to {kErrorTimeout, 7}. A non-digit byte such as 'A'
    // gives 17 and falls to the default branch, {kErrorDataField, 17}.
    switch (status) {
        case 9:
            return {kErrorInsertIC, 9};
        case 7:
            return {kErrorTimeout, 7};
        case 6:
            return {kErrorICCard, 6};
        default:
            return {kErrorDataField, status};
    }
}

}  // namespace

void DCAPDU::mainPath(std::uint16_t code, int status, const Dictionary& fields) {
    // Acceptance closes here; queueStep reopens it only when another frame is waiting.
    isCanRecData_ = false;
    // On a failing status only the error is reported. Unlike sidePath, a failed key load here
    // never calls onDidLoadMainKey(false) or onDidUpdateKey(false).
    if (status != 0) {
        auto [error, detail] = errorOf(status);
        report(error, detail);
        return;
    }
    // With no delegate the answers below are dropped silently. The handlers called from the switch
    // fetch the delegate themselves.
    auto d = delegate();
    switch (code) {
        case kF101ReadDeviceInfo:
            return deviceInformation(fields);
        case k1D12IfReadCard:
            return cardPresent(fields);
        case kD121OpenCardReader:
            return kindOfCard(fields);
        case kD122ReadMagneticCard:
            return magneticStripeData(fields);
        case k1C05StandardProcess:
            return chipData(fields);
        case k1E05Mac:
            return macAnswer(fields);
        case k1A21PinBlock:
            // The PIN block and the battery reading need field "1" to be present, but it may have
            // any length, including zero.
            if (!has(fields, "1")) return report(kErrorDataField, 0);
            if (d) d->onEncryptPinBlock(fields.at("1"));
            return;
        case k1D10Electric:
            if (!has(fields, "1")) return report(kErrorDataField, 0);
            if (d) d->returnElectric(fields.at("1"));
            return;
        case k1D08Reset:
            if (d) d->onDidCancelCard();
            return;
        case k1E03MainKey:
            if (d) d->onDidLoadMainKey(true);
            return;
        case k1E04WorkingKey:
            if (d) d->onDidUpdateKey(true);
            return;
        default:
            return;  // 1C 06, 1D 09, 1E 06, 1E 08, 80 AA, F1 03 and the rest carry nothing to report
    }
}

// A stray answer matters only if it is a key-load answer, which is reported with its success, or
// if its status is nonzero, which is reported as an error. A stray success for any other code does
// nothing.
void DCAPDU::sidePath(std::uint16_t code, int status) {
    auto d = delegate();
    if (code == k1E03MainKey && d) d->onDidLoadMainKey(status == 0);
    if (code == k1E04WorkingKey && d) d->onDidUpdateKey(status == 0);
    if (status != 0) {
        auto [error, detail] = errorOf(status);
        report(error, detail);
    }
}

void DCAPDU::queueStep() {
    // One head leaves the queue per answer; the next frame goes out as soon as the transport
    // is free, timed like any other.
    if (!arrayData_.empty()) arrayData_.pop_front();
    headWritten_ = false;
    pendingWrite_ = false;
    if (arrayData_.empty()) return;
    isCanRecData_ = true;
    // If the transport is busy, the new head is left unwritten with pendingWrite_ set, and no
    // timer is armed for it here.
    if (bluetooth_->isCanSendData()) {
        writeHead();
        armResponseTimer();
    } else {
        pendingWrite_ = true;
    }
}

void DCAPDU::deviceInformation(const Dictionary& fields) {
    const std::string* terminal = field(fields, "1");
    const std::string* psam = field(fields, "7");
    // A missing field resets the value kept from an earlier answer to nullopt, rather than keeping
    // the old one.
    terminalNumber_ = terminal ? DCCommon::getStringFromAscll(*terminal) : std::nullopt;
    Psam_ = psam ? DCCommon::getStringFromAscll(*psam) : std::nullopt;
    // The card record is rebuilt from scratch on every device-information answer, so it begins
    // with only "ksn" and "psamNo".
    cardDic_.clear();
    if (terminalNumber_) cardDic_["ksn"] = *terminalNumber_;
    if (Psam_) cardDic_["psamNo"] = *Psam_;
    auto d = delegate();
    // onlyReadDeviceInfo_ is a one-shot flag: the answer goes to DCEMVReturnDeviceInfo and the
    // flag clears. Without the flag, the card read continues through onIfReadCard.
    if (onlyReadDeviceInfo_) {
        Dictionary info;
        if (terminalNumber_) info["terminalId"] = *terminalNumber_;
        if (Psam_) info["psamNo"] = *Psam_;
        if (d) d->DCEMVReturnDeviceInfo(info);
        onlyReadDeviceInfo_ = false;
        return;
    }
    if (d) d->onIfReadCard();
}

void DCAPDU::cardPresent(const Dictionary& fields) {
    const std::string* ready = field(fields, "1");
    if (!ready || *ready != "00") return;  // no reader ready: the card read stops here
    auto d = delegate();
    if (!d) return;
    d->onWaitingForCard();
    d->onAfterOpenCardReader();
}

void DCAPDU::kindOfCard(const Dictionary& fields) {
    kindOfCardDic_ = fields;
    const std::string* kind = field(fields, "1");
    // Only the value 1 gives "0". A missing field or any other value gives "1".
    cardDic_["cardType"] = kind && intValue(*kind) == 1 ? "0" : "1";
    if (auto d = delegate()) d->onOpenCardReader(kindOfCardDic_);
}

void DCAPDU::magneticStripeData(const Dictionary& fields) {
    // The flag marks a magnetic record in progress that macAnswer will complete. Each failure path
    // below clears it again.
    readTrack_ = true;
    // Enciphered tracks: whole 8-byte blocks, at least 24 bytes.
    const std::string* tracks = field(fields, "A");
    // For example, 48 hex digits are 24 bytes and pass, while 40 digits are 20 bytes and fail. A
    // missing field counts as 0 bytes and fails on the minimum, so *tracks is non-null below.
    const std::size_t trackBytes = tracks ? tracks->size() / 2 : 0;
    if (trackBytes % 8 != 0 || trackBytes < 24) {
        readTrack_ = false;
        report(kErrorMagneticRead, 5);
        return;
    }
    // Field "4" needs at least 8 characters and "C" at least 8. Fields "7", "8" and "9" must be
    // exactly 2 characters, and "5" and "6" need only be present.
    if (!has(fields, "4", 8) || !has(fields, "5") || !has(fields, "6") || !has(fields, "7", 2, true) ||
        !has(fields, "8", 2, true) || !has(fields, "9", 2, true) || !has(fields, "C", 8)) {
        readTrack_ = false;
        report(kErrorDataField, 0);
        return;
    }
    const std::string cardNum = withoutF(fields.at("5"));
    const std::string random = fields.at("4").substr(0, 8);
    cardDic_["track1Length"] = fields.at("7");
    cardDic_["track2Length"] = fields.at("8");
    cardDic_["track3Length"] = fields.at("9");
    cardDic_["encTrack"] = *tracks;
    cardDic_["expiryDate"] = fields.at("6");
    cardDic_["randomNumber"] = random;
    cardDic_["cardSerial"] = "";
    cardDic_["emvDataInfo"] = "";
    cardDic_["cardNum"] = cardNum;

    const std::string terminal = terminalNumber_.value_or("");
    const std::string psam = Psam_.value_or("");
    // The record body is: the three track lengths, "04", half the combined length of the terminal
    // and PSAM texts, and the card-number digit count (16 digits gives "10"). Then come the
    // tracks, the random number, the terminal and PSAM texts, the ASCII form of the card number,
    // and the first 8 characters of field "C".
    std::string body = fields.at("7") + fields.at("8") + fields.at("9") + "04" +
                       hex2((terminal.size() + psam.size()) / 2) + hex2(cardNum.size()) + *tracks + random + terminal +
                       psam + DCCommon::getAscllFromString(cardNum).value_or("") + fields.at("C").substr(0, 8);
    // The length counts the body bytes plus the 8 bytes of the MAC that macAnswer appends later.
    // For example, a 200-digit body gives 100 + 8 = 108, written as "006C".
    MfinalData_ = "FF00" + hex4(body.size() / 2 + 8) + body;

    // In a card-number-only read, readTrack_ is cleared so that the MAC answer delivers no record.
    // cardDic_ and MfinalData_ are still filled.
    if (onlyReadCard_) {
        platform::log::debug(kLog) << "card number " << platform::log::cardNumber(cardNum);
        if (auto d = delegate()) d->onDidOnlyReturnCardNumber(cardNum);
        readTrack_ = false;
    }
}

void DCAPDU::chipData(const Dictionary& fields) {
    // Exactly 8 characters in field "1" means a chip-card error. The next check then requires more
    // than 8, so emv.substr(emv.size() - 8) takes the last 8 characters without underflow.
    if (has(fields, "1", 8, true)) {
        report(kErrorICCard, 0);
        return;
    }
    if (!has(fields, "1", 8) || !has(fields, "2") || !has(fields, "4") || !has(fields, "5") || !has(fields, "6") ||
        !has(fields, "7") || !has(fields, "8")) {
        report(kErrorDataField, 0);
        return;
    }
    readICCard_ = true;
    const std::string& emv = fields.at("1");
    const std::string cardNum = withoutF(fields.at("7"));
    const std::string track2 = fields.at("8");
    // Track 2's byte count in lower-case hex; for example, 38 digits are 19 bytes, giving "13".
    const std::string track2Length = hex2(track2.size() / 2, false);
    cardDic_["cardNum"] = cardNum;
    cardDic_["track1Length"] = "00";
    cardDic_["track2Length"] = track2Length;
    cardDic_["track3Length"] = "00";
    cardDic_["encTrack2"] = track2;
    cardDic_["expiryDate"] = fields.at("5");
    cardDic_["randomNumber"] = fields.at("2");
    cardDic_["cardSerial"] = DCCommon::getStringFromAscll(fields.at("4")).value_or("");
    cardDic_["emv55DataInfo"] = emv;
    cardDic_["pan"] = fields.at("6");

    const std::string terminal = terminalNumber_.value_or("");
    const std::string psam = Psam_.value_or("");
    // The layout mirrors the magnetic record: "00" for track 1, then track 2's length, "00" for
    // track 3, and "04". After the counts come track 2, the last 8 characters of field "1", the
    // terminal and PSAM texts, and the ASCII forms of the card number and the expiry date.
    std::string body = "00" + track2Length + "00" + "04" + hex2((terminal.size() + psam.size()) / 2) +
                       hex2(cardNum.size()) + track2 + emv.substr(emv.size() - 8) + terminal + psam +
                       DCCommon::getAscllFromString(cardNum).value_or("") +
                       DCCommon::getAscllFromString(fields.at("5")).value_or("");
    // The same +8 as the magnetic record, for the MAC appended in macAnswer.
    NfinalICData_ = "FF00" + hex4(body.size() / 2 + 8) + body;

    // As with the magnetic record, the number is delivered at once and the MAC answer will build
    // no record.
    if (onlyReadCard_) {
        if (auto d = delegate()) d->onDidOnlyReturnCardNumber(cardNum);
        readICCard_ = false;
    }
}

void DCAPDU::macAnswer(const Dictionary& fields) {
    const std::string* mac = field(fields, "1");
    // The MAC is kept even when its length is wrong or no card read is pending.
    if (mac) {
        MAC_ = *mac;
        cardDic_["mac"] = *mac;
    }
    // A card-number-only read ends at its MAC answer: the flag clears and no card dictionary is
    // delivered.
    if (onlyReadCard_) {
        onlyReadCard_ = false;
        return;
    }
    // With no record pending, the MAC is only stored.
    if (!readICCard_ && !readTrack_) return;
    // The MAC must be exactly 16 hex digits. Anything else, or no MAC at all, ends both reads with
    // a data-field error.
    if (!mac || mac->size() != 16) {
        // The card record ends with an 8-byte MAC.
        readICCard_ = false;
        readTrack_ = false;
        report(kErrorDataField, 0);
        return;
    }
    auto d = delegate();
    if (readICCard_) {
        // Without a delegate the flag still clears, but the MAC is never appended and no record is
        // delivered.
        if (d) {
            NfinalICData_ += MAC_;
            platform::log::debug(kLog) << "mac received";
            cardDic_["encICAll"] = NfinalICData_;
            d->onDCEMVCardData(cardDic_);
        }
        readICCard_ = false;
    }
    // If both flags were set, the dictionary would be delivered twice: first with the chip record,
    // then with the magnetic record.
    if (readTrack_) {
        if (d) {
            MfinalData_ += MAC_;
            platform::log::debug(kLog) << "mac received";
            cardDic_["encTrackAll"] = MfinalData_;
            // "pan" is set only by the chip answer, so it is emptied for a magnetic record.
            cardDic_["pan"] = "";
            d->onDCEMVCardData(cardDic_);
        }
        readTrack_ = false;
    }
}

}  // namespace dacoria
