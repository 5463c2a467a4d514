/*
 * Connects the audio-jack IC reader's session callbacks to the shared ItavoAudioPos plumbing.
 * create puts the session in communication mode 2, and readcard sends one combined read through
 * sendRead. The answers then come back through the listener methods. Identification answers
 * (terminal type, KSN and version, or a raw record that identifyAudioIC recognises) become a kind
 * through sendDeviceType. A decoded read or a raw card record becomes an FF00 CardInfoModel with
 * the plain card number and goes out through report. Time-outs and unreadable cards report kind -1
 * so the waiting screen stops waiting.
 */
#include "readers/ItavoICCard.h"

#include "platform/log/Log.h"
#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Log.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperResult.h"
#include "sdk/itavo/Transactioninfo.h"

namespace readers {
namespace {

// Passes the text's characters as raw bytes, so the amount goes to the reader as its text rather
// than as a parsed number.
itavo::ByteView bytesOf(const std::string& text) {
    return itavo::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

std::shared_ptr<ItavoICCard> ItavoICCard::create(std::shared_ptr<PosResponse> delegate) {
    // initIRonSDK runs only once the adapter is owned by a shared_ptr, because the session's
    // listener slot needs the shared adapter.
    std::shared_ptr<ItavoICCard> adapter(new ItavoICCard(std::move(delegate)));
    adapter->initIRonSDK();
    return adapter;
}

void ItavoICCard::initIRonSDK() {
    itavo::vcom& session = takeSession();
    session.setCommmunicatinMode(2);  // 4 kbaud square FSK both ways
}

bool ItavoICCard::readcard(int, const PosStartData& data) {
    return sendRead([&](itavo::vcom& session) {
        const ReadInput input = readInput(data);
        // A function-local static, so the hex is converted once, on the first read, and reused by
        // every later read.
        static const itavo::Bytes kControl = itavo::hexToBytes("83030000");
        // The combined stripe and IC read: random and append data come from readInput, and the
        // amount goes as the bytes of its text.
        session.stat_EmvSwiper(1, 1, 1, 1, kControl, input.random, bytesOf(input.cash), input.appendData, 30,
                               itavo::Transactioninfo());
    });
}

bool ItavoICCard::deviceFindWith(const itavo::SwiperResult& res) {
    const Identification found = identifyAudioIC(res);
    // A raw answer may identify the reader without naming a kind. Then nothing is reported, but
    // the caller still treats the answer as handled.
    if (found.kind) sendDeviceType(*found.kind);
    return found.identifies;
}

void ItavoICCard::onTimeout() {
    logLine("刷卡器连接超时");
    sendDeviceType(-1);
}

void ItavoICCard::onError(int code, const std::string& message) {
    if (code == -3 || code == 3) {
        logLine("超时了");
        sendDeviceType(-1);
        return;
    }
    // The reader's answer to a chip or stripe it could not read: this read is over, and the
    // waiting screen hears so (the person is asked to present the card again).
    if (code == kChipReadFailed || code == kTrackReadFailed) {
        platform::log::info(kLogModule) << "出错:" << message << "," << code;
        sendDeviceType(-1);
    }
}

void ItavoICCard::onDeviceKind(int terminalType) { sendDeviceType(kindOfTerminalType(terminalType)); }

void ItavoICCard::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    // The version is the second entry, and a shorter list passes no version. kindOfVersion also
    // gets whether the session hears a headset, which is false when there is no session.
    const auto version = ksnAndVersion.size() > 1 ? std::optional<std::string>(ksnAndVersion[1]) : std::nullopt;
    auto* session = mVcom();
    sendDeviceType(kindOfVersion(version, session && session->hasHeadset()));
}

void ItavoICCard::onDecodeCompleted(const std::string&, const std::string& ksn, const std::string& encTracks,
                                    int track1Length, int track2Length, int track3Length,
                                    const std::string& randomNumber, const std::string& cardNumber, const std::string&,
                                    const std::string& expiryDate, const std::string&, const std::string& mac,
                                    const std::string&, int, const std::string& cardserial,
                                    const std::string& emvDataInfo, const std::string&) {
    DecodedRead read{ksn,        encTracks,  track1Length, track2Length, track3Length, randomNumber,
                     cardNumber, expiryDate, mac,          cardserial,   emvDataInfo};
    auto model = std::make_shared<CardInfoModel>(assembleFF00(read));
    model->cardNum = plainCardNumber(cardNumber);
    report(std::move(model));
}

void ItavoICCard::dataArrive(itavo::SwiperResult* res, int status) {
    // -3 is the session's time-out: the read is over and the screen hears kind -1.
    if (status == -3) {
        sendDeviceType(-1);
        return;
    }
    if (status != 0 || !res) return;
    // Identification answers are consumed here and are never taken for card data.
    if (deviceFindWith(*res)) return;
    // Only a successful record carrying random data counts as card data; anything else is dropped
    // without a report.
    if (res->status != 0 || res->randLen <= 0) return;
    auto model = std::make_shared<CardInfoModel>(assembleFF00(decodedReadFromRecord(*res)));
    model->cardNum = plainCardNumberOfRecord(*res);
    report(std::move(model));
}

}  // namespace readers
