/*
 * Implements what the audio-jack adapters share: taking the one reader session and listening to
 * it, testing for a plugged reader, stopping and closing the session, and passing kinds and card
 * records to the delegate. A subclass calls takeSession from its setup, then reads through
 * sendRead, which relies on hasHeadset; its answers go through reportPrinterCard to report. Once
 * the adapter is detached, nothing reaches the delegate. The session pointer is atomic, so close
 * can take it exactly once while other threads read it through mVcom.
 */
#include "readers/ItavoAudioPos.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/store/Bundle.h"
#include "platform/store/PropertyList.h"
#include "readers/Log.h"

namespace readers {

itavo::vcom& ItavoAudioPos::takeSession() {
    itavo::vcom& session = itavo::vcom::getInstance();
    // Stored before the listener is set and the session opened, so reports that arrive during open
    // already find the session through mVcom.
    vcom_ = &session;
    session.setEventListener(shared_from_this());
    session.open();
    session.setDebug(1);
    return session;
}

bool ItavoAudioPos::isSessionListener(itavo::vcom& session) const {
    // The cast is needed because, with several bases, the listener part of this object need not
    // share the address of this.
    return session.eventListener().get() == static_cast<const itavo::SwiperStateChangedListener*>(this);
}

bool ItavoAudioPos::hasHeadset() {
    auto* session = mVcom();
    if (session && session->hasHeadset()) return checkDeviceType();
    // Weak, so the posted alert does not keep the adapter alive; if it is gone, the alert still
    // shows with an empty delegate.
    std::weak_ptr<ItavoAudioPos> weak = weak_from_this();
    auto show = [weak] {
        auto alert = std::make_shared<platform::ui::AlertView>(
            kNoReaderTitle, kNoReaderMessage, std::weak_ptr<platform::ui::AlertViewDelegate>(weak.lock()), "现在购买",
            std::vector<std::string>{"关闭"});
        alert->setTag(kNoReaderAlertTag);
        alert->show();
    };
    // Either way false returns at once, without waiting for the alert.
    if (platform::RunLoop::isMainThread())
        show();
    else
        platform::postMain(show);
    return false;
}

bool ItavoAudioPos::readerInJack() {
    auto* session = mVcom();
    return session && session->hasHeadset() && checkDeviceType();
}

bool ItavoAudioPos::checkDeviceType() {
    auto path = platform::store::Bundle::main().pathForResource("DeviceTypeLimit", "plist");
    if (!path) return true;
    auto limit = platform::store::readPropertyList(*path);
    // A plist that fails to parse or is not a dictionary gives true, the same as no plist.
    return !(limit && limit->is_object());
}

void ItavoAudioPos::stop() {
    if (auto* session = mVcom()) session->StopRec();
    if (logsStopAndClose()) logLine("停止刷卡动作");
}

void ItavoAudioPos::close() {
    // exchange lets only one of two racing close calls close the session; the other finds null.
    if (auto* session = vcom_.exchange(nullptr)) {
        if (isSessionListener(*session)) session->setEventListener(nullptr);
        session->close();
    }
    if (logsStopAndClose()) logLine("关闭音频收发功能");
}

void ItavoAudioPos::detach() {
    Pos::detach();
    // Only this adapter's own registration is withdrawn: the adapter that replaced it has
    // already taken the slot.
    if (auto* session = mVcom(); session && isSessionListener(*session)) session->setEventListener(nullptr);
}

void ItavoAudioPos::sendDeviceType(int kind) {
    if (isDetached()) return;
    if (auto d = posDelegate()) d->onDeviceKind(kind);
}

void ItavoAudioPos::report(std::shared_ptr<CardInfoModel> model) {
    if (isDetached()) return;
    // The base handling runs first; the pointer is moved only in the second call, so the first
    // gets its own copy.
    Pos::posResponseDataWithCardInfoModel(model);
    if (auto d = posDelegate()) d->posResponseDataWithCardInfoModel(std::move(model));
}

void ItavoAudioPos::reportPrinterCard(const PrinterCardValues& v, std::string_view tag, std::string plainNumber) {
    namespace log = platform::log;
    if (v.tracks.empty()) {
        report(nullptr);
        return;
    }
    // The values as the reader gave them, card data by size only.
    const std::size_t split = std::min(static_cast<std::size_t>(v.track2Length) * 2, v.tracks.size());
    log::info(kLogModule) << "KSN信息 ----- > " << v.terminal;
    log::info(kLogModule) << "磁道信息 ----- > " << log::track(v.tracks);
    log::info(kLogModule) << "二磁数据 ----- > " << log::track(v.tracks.substr(0, split));
    log::info(kLogModule) << "三磁数据 ----- > " << log::track(v.tracks.substr(split));
    log::info(kLogModule) << "2磁长度 ----- >" << v.track2Length
                          << ",16:" << (v.track2Length == 0 ? std::string("18") : intToHexString(v.track2Length, 2));
    log::info(kLogModule) << "3磁长度 ----- >" << v.track3Length << ",16:" << intToHexString(v.track3Length, 2);
    log::info(kLogModule) << "随机数 ----- > " << v.random;
    // Half the hex text length is its byte count: 16 characters give 8.
    log::info(kLogModule) << "随机数长度 ----- > " << intToHexString(static_cast<int>(v.random.size() / 2), 2);
    log::info(kLogModule) << "卡号 ----- > " << log::secret(v.card);
    log::info(kLogModule) << "卡号长度 ----- > " << intToHexString(static_cast<int>(v.card.size() / 2), 2);
    log::info(kLogModule) << "卡有效期 ----- > " << log::secret(v.expiry);
    log::info(kLogModule) << "MAC ----- > " << v.mac;
    auto model = assemblePrinterCard(v, tag);
    if (!model) {
        report(nullptr);
        return;
    }
    log::info(kLogModule) << "所有信息 ----- > " << model->cardInfo.substr(0, 8) << " " << log::track(model->cardInfo);
    // Overrides the assembled card number with the caller's.
    model->cardNum = std::move(plainNumber);
    report(std::make_shared<CardInfoModel>(std::move(*model)));
}

void ItavoAudioPos::logLine(std::string_view line) { platform::log::info(kLogModule) << line; }

void ItavoAudioPos::onDevicePlugged() { logLine("刷卡器插入手机"); }
void ItavoAudioPos::onDeviceUnPlugged() { logLine("刷卡器已从手机拔出"); }
void ItavoAudioPos::onWaitingForDevice() { logLine("正在搜索刷卡器"); }
void ItavoAudioPos::onNoDeviceDetected() { logLine("没有刷卡器硬件设备"); }
void ItavoAudioPos::onWaitingForCardSwipe() { logLine("可以进行刷卡动作"); }
void ItavoAudioPos::onCardSwipeDetected() { logLine("检测到刷卡动作"); }
void ItavoAudioPos::onDecodingStart() { logLine("开始解析或读取卡号、磁道等相关信息"); }
void ItavoAudioPos::onInterrupted() { logLine("刷卡器操作被中断"); }

}  // namespace readers
