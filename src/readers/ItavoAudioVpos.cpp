/*
 * Drives the audio reader that has a printer. create builds the adapter and sets up the session.
 * readcard marks a read as running and sends the extended control command through sendRead.
 * dataArrive sorts each answer into unanswered, identification or card data. The printer flag from
 * identification later picks the card-data tag.
 */
#include "readers/ItavoAudioVpos.h"

#include "platform/log/Log.h"
#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Log.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/SwiperResult.h"

namespace readers {

namespace log = platform::log;

std::shared_ptr<ItavoAudioVpos> ItavoAudioVpos::create(std::shared_ptr<PosResponse> delegate) {
    // The constructor is protected, so make_shared cannot be used. The setup runs only once the
    // shared_ptr exists, because takeSession needs shared_from_this.
    std::shared_ptr<ItavoAudioVpos> adapter(new ItavoAudioVpos(std::move(delegate)));
    adapter->initIRonSDK();
    return adapter;
}

void ItavoAudioVpos::initIRonSDK() {
    itavo::vcom& session = takeSession();
    session.setCommmunicatinMode(0);
    session.setMode(1, 0);  // Bell-202 with MAC out, F2F in
    readcard_ = false;
}

bool ItavoAudioVpos::readcard(int, const PosStartData& data) {
    readcard_ = true;
    return sendRead([&](itavo::vcom& session) {
        const ReadInput input = readInput(data);
        // The lambda runs inside sendRead, so input outlives this view.
        const itavo::ByteView cash(reinterpret_cast<const std::uint8_t*>(input.cash.data()), input.cash.size());
        session.Request_ExtCtrlConOper(1, 1, 1, 1, 31, input.random, cash, input.appendData, 60);
    });
}

bool ItavoAudioVpos::deviceFindWith(const itavo::SwiperResult& res) {
    const Identification found = identifyPrinter(res);
    // An answer without the printer value keeps the earlier flag.
    if (found.printer) bigType_ = *found.printer;
    if (found.kind) sendDeviceType(*found.kind);
    return found.identifies;
}

void ItavoAudioVpos::dataArrive(itavo::SwiperResult* res, int status) {
    log::info(kLogModule) << "收到数据," << status;
    if (status == -3) {
        // Unanswered: while idle the identification request, while reading the card read; either
        // way nothing more is coming, and the waiting screen is told so.
        readcard_ = false;
        sendDeviceType(-1);
        return;
    }
    // Other statuses and null results are dropped without a report.
    if (status != 0 || !res) return;
    const bool hasPsam = res->psamnoLen > 0;
    if (deviceFindWith(*res)) {
        // The identification answer is used up, and one without a PSAM number also reports no
        // record.
        if (!hasPsam) report(nullptr);
        return;
    }
    if (!hasPsam) {
        report(nullptr);
        return;
    }
    // The read ends only here, once card data is decoded.
    readcard_ = false;
    reportPrinterCard(printerValuesFromRecord(*res, false), bigType_ ? "FD" : "FE", {});
}

void ItavoAudioVpos::onTimeout() {
    logLine("刷卡器连接超时");
    sendDeviceType(-1);
}

void ItavoAudioVpos::onError(int code, const std::string& message) {
    platform::log::info(kLogModule) << "出错:" << message << "," << code;
}

void ItavoAudioVpos::onDeviceKind(int kind) { sendDeviceType(kind); }

void ItavoAudioVpos::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    std::string joined;
    // Separators go only between entries: {"a","b"} gives "a, b".
    for (const auto& v : ksnAndVersion) joined += (joined.empty() ? "" : ", ") + v;
    log::info(kLogModule) << "ksn & version " << joined;
}

void ItavoAudioVpos::onDecodeDrror(int) { logLine("//解析卡号、磁道信息等数据出错时，回调此接口"); }

void ItavoAudioVpos::onMicInOut(int state) { log::info(kLogModule) << "mic插入/拔出," << state; }

}  // namespace readers
