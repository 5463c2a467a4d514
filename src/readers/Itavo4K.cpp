/*
 * Drives the Itavo mini reader. create builds the adapter and configures the session before
 * returning it, and readcard starts a detector swipe through sendRead. Identification answers and
 * reported kinds go to the manager through sendDeviceType. Decoded swipes become a CardInfoModel
 * passed to report, and time-outs or errors 3 and −3 end the read through endRead. screen_,
 * guarded by screenMutex_, holds the reading screen; detach and endRead take it out so that later
 * callbacks cannot reach it.
 */
#include "readers/Itavo4K.h"

#include "platform/log/Log.h"
#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Log.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/SwiperResult.h"

namespace readers {

namespace log = platform::log;

std::shared_ptr<Itavo4K> Itavo4K::create(std::shared_ptr<PosResponse> delegate) {
    std::shared_ptr<Itavo4K> adapter(new Itavo4K(std::move(delegate)));
    // Session setup runs before the pointer is returned, so no caller sees an unconfigured
    // session.
    adapter->initIRonSDK();
    return adapter;
}

void Itavo4K::initIRonSDK() {
    itavo::vcom& session = takeSession();
    session.setCommmunicatinMode(2);
    session.setMode(0, 0);
    session.setF2F4k(true);
}

bool Itavo4K::readcard(int, const PosStartData& data) {
    return sendRead([&](itavo::vcom& session) {
        // The amount is worked out with the rest of the input, but the swipe does not carry it.
        const ReadInput input = readInput(data);
        // The session call runs inside sendRead's callback, with random and append data taken from
        // readInput.
        session.startDetector(3, input.random, input.appendData, 30);
    });
}

std::shared_ptr<PosResponse> Itavo4K::delegate() const {
    std::lock_guard lock(screenMutex_);
    return screen_;
}

void Itavo4K::setDelegate(std::shared_ptr<PosResponse> delegate) {
    // After detach a late setDelegate is ignored, so a screen cannot attach itself to a detached
    // adapter.
    if (isDetached()) return;
    std::lock_guard lock(screenMutex_);
    screen_ = std::move(delegate);
}

void Itavo4K::detach() {
    ItavoAudioPos::detach();
    // gone is declared before the lock, so the old screen is released only after screenMutex_ is
    // unlocked, and its destructor cannot deadlock on it.
    std::shared_ptr<PosResponse> gone;
    std::lock_guard lock(screenMutex_);
    gone.swap(screen_);
}

void Itavo4K::onTimeout() {
    logLine("刷卡器连接超时");
    endRead();
}

void Itavo4K::onError(int code, const std::string& message) {
    log::info(kLogModule) << "错误提示," << code << "," << message;
    // Only codes 3 and −3 end the read; any other error is only logged.
    if (code != -3 && code != 3) return;
    endRead();
}

void Itavo4K::endRead() {
    // A read a screen waits for ends there, and only there: the reader is still the one
    // identified, so the manager keeps it and the next read goes to the same reader. Without
    // a screen's read the -1 is an identification answer, the manager's.
    std::shared_ptr<PosResponse> screen;
    {
        std::lock_guard lock(screenMutex_);
        // Taking the screen out under the lock means a second time-out or error right after finds
        // the slot empty and sends −1 to the manager instead.
        screen.swap(screen_);
    }
    // A detached adapter reports nothing, though the slot has already been emptied above.
    if (isDetached()) return;
    if (screen)
        screen->onDeviceKind(-1);
    else
        sendDeviceType(-1);
}

void Itavo4K::onDeviceKind(int kind) {
    log::info(kLogModule) << "返回设备号" << kind;
    sendDeviceType(kind);
}

void Itavo4K::onGetKsnCompleted(const std::string& ksn) { log::info(kLogModule) << "ksn " << ksn; }

void Itavo4K::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    std::string joined;
    // The separator is added only once joined is non-empty, so the entries "a", "b" give "a, b".
    for (const auto& v : ksnAndVersion) joined += (joined.empty() ? "" : ", ") + v;
    log::info(kLogModule) << "ksn & verson \n" << joined;
    // The version is the second entry; with fewer than two entries it is nullopt, which
    // kindOfVersion treats as holding no marker. For example, ["ksn", "VQT…"] gives AudioMini.
    const auto version = ksnAndVersion.size() > 1 ? std::optional<std::string>(ksnAndVersion[1]) : std::nullopt;
    auto* session = mVcom();
    // With no session, headset counts as false, so a version with no marker gives Bluetooth.
    sendDeviceType(kindOfVersion(version, session && session->hasHeadset()));
}

void Itavo4K::onDecodeCompleted(const std::string&, const std::string& ksn, const std::string& encTracks,
                                int track1Length, int track2Length, int track3Length, const std::string& randomNumber,
                                const std::string& cardNumber, const std::string&, const std::string& expiryDate,
                                const std::string&, const std::string& mac, const std::string&, int,
                                const std::string& cardserial, const std::string& emvDataInfo, const std::string&) {
    DecodedRead read{ksn,        encTracks,  track1Length, track2Length, track3Length, randomNumber,
                     cardNumber, expiryDate, mac,          cardserial,   emvDataInfo};
    // The record is assembled from the decoded fields first; the IC fields and card number are
    // adjusted on the model afterwards.
    auto model = std::make_shared<CardInfoModel>(assembleFF00(read));
    // A magnetic-stripe reader: no IC fields, whatever the report holds.
    model->data55.clear();
    model->sequensNo.clear();
    model->cardNum = plainCardNumber(cardNumber);
    report(std::move(model));
}

void Itavo4K::onDecodeDrror(int code) {
    log::info(kLogModule) << "解析卡号、磁道信息等数据出错时，回调此接口:" << code;
}
void Itavo4K::onMicInOut(int state) { log::info(kLogModule) << "设备插入or拔出 " << state; }
void Itavo4K::onDeviceReady() { logLine("电话中断结束设备准备好了"); }
void Itavo4K::onICcardInput() { logLine("插入ic卡"); }
void Itavo4K::onWaitingForCardSwipeForZuDore() { logLine("通知监听器可以进行艾刷刷卡动作"); }
void Itavo4K::secondReturnDataFromZuDore() { logLine("解析艾刷返回的数据信息"); }
void Itavo4K::onLoadParam(const std::string& param) { log::info(kLogModule) << "参数下载," << param; }
void Itavo4K::EmvOperationWaitiing() { logLine("检测到IC卡插入回调,通知客户端正在进行ic卡操作,用户禁止拔卡"); }

void Itavo4K::dataArrive(itavo::SwiperResult* res, int status) {
    // A non-zero status or a missing result is dropped without logging.
    if (status != 0 || !res) return;
    const Identification found = identifyAudioIC(*res);
    if (found.kind) {
        sendDeviceType(*found.kind);
        return;
    }
    // An identifying answer without a kind (unknown model byte) stops here too, so it is not
    // logged as card data.
    if (found.identifies) return;
    // Any other answer only goes to the log, its card data redacted.
    log::info(kLogModule) << "MAC:" << recordHex(res->mac, sizeof res->mac, res->macLen);
    log::info(kLogModule) << "cardEncryption:"
                          << log::secret(recordHex(res->cardEncryption, sizeof res->cardEncryption,
                                                   static_cast<unsigned char>(res->cardEncryptionLen)));
    log::info(kLogModule) << "pan:" << log::cardNumber(recordHex(res->pan, sizeof res->pan, res->panLen));
    log::info(kLogModule) << "psamno:" << recordHex(res->psamno, sizeof res->psamno, res->psamnoLen);
    log::info(kLogModule) << "hardSerialNo:"
                          << recordHex(res->hardSerialNo, sizeof res->hardSerialNo, res->hardSerialNoLen);
    log::info(kLogModule) << "pinEncryption:" << log::pinBlock(recordHex(res->pin, sizeof res->pin, res->pinLen));
}

}  // namespace readers
