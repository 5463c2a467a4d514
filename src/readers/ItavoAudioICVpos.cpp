/*
 * Adapter for the second audio IC reader. create sets communication mode 1 before returning it.
 * readcard starts an EMV read with a fixed control block, plus the cash amount and the random and
 * append data from readInput. In dataArrive an answer is first checked as an identification
 * through identifySecondIC, and anything else is reported as printer card data with format "FE".
 * Time-outs send −1 to the manager; errors and KSN answers are only logged.
 */
#include "readers/ItavoAudioICVpos.h"

#include "platform/log/Log.h"
#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Log.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/SwiperResult.h"
#include "sdk/itavo/Transactioninfo.h"

namespace readers {

std::shared_ptr<ItavoAudioICVpos> ItavoAudioICVpos::create(std::shared_ptr<PosResponse> delegate) {
    std::shared_ptr<ItavoAudioICVpos> adapter(new ItavoAudioICVpos(std::move(delegate)));
    adapter->initIRonSDK();
    return adapter;
}

void ItavoAudioICVpos::initIRonSDK() {
    itavo::vcom& session = takeSession();
    session.setCommmunicatinMode(1);
}

bool ItavoAudioICVpos::readcard(int, const PosStartData& data) {
    return sendRead([&](itavo::vcom& session) {
        const ReadInput input = readInput(data);
        // Function-local static: parsed once on the first read and reused for later reads.
        static const itavo::Bytes kControl = itavo::hexToBytes("223B0300");
        // Views the cash text's bytes without copying; input outlives the view because both live
        // in this lambda until stat_EmvSwiper returns.
        const itavo::ByteView cash(reinterpret_cast<const std::uint8_t*>(input.cash.data()), input.cash.size());
        session.stat_EmvSwiper(1, 1, 1, 1, kControl, input.random, cash, input.appendData, 30,
                               itavo::Transactioninfo());
    });
}

bool ItavoAudioICVpos::deviceFindWith(const itavo::SwiperResult& res) {
    const Identification found = identifySecondIC(res);
    if (found.kind) sendDeviceType(*found.kind);
    // Returns identifies, not whether a kind was sent, so an unknown model byte still stops
    // dataArrive without a card report.
    return found.identifies;
}

void ItavoAudioICVpos::dataArrive(itavo::SwiperResult* res, int status) {
    platform::log::info(kLogModule) << "收到数据," << status;
    // Only answers: time-outs and reader statuses end here.
    if (status != 0 || !res) return;
    if (deviceFindWith(*res)) return;
    // Any answer that is not an identification is treated as a card record.
    reportPrinterCard(printerValuesFromRecord(*res, true), "FE", plainCardNumberOfRecord(*res));
}

void ItavoAudioICVpos::onTimeout() {
    logLine("刷卡器连接超时");
    // Unlike the mini reader's adapter, a time-out here always goes to the manager as −1, whether
    // or not a screen is reading.
    sendDeviceType(-1);
}

void ItavoAudioICVpos::onError(int code, const std::string& message) {
    platform::log::info(kLogModule) << "出错:" << message << "," << code;
}

void ItavoAudioICVpos::onDeviceKind(int kind) { sendDeviceType(kind); }

void ItavoAudioICVpos::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    std::string joined;
    for (const auto& v : ksnAndVersion) joined += (joined.empty() ? "" : ", ") + v;
    platform::log::info(kLogModule) << "ksn & verson \n" << joined;
}

}  // namespace readers
