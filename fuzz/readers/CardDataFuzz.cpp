// Raw answers as the reader session hands them to the adapters: the input sets the result
// record's length fields, which may claim more than their fields hold (or less than
// nothing), and its raw frame. The record goes through each adapter's answer handling and the card-data
// readings; the same bytes, cut into texts, go through the read input and the "FF00"
// assembly.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "readers/CardData.h"
#include "readers/Identification.h"
#include "readers/Itavo4K.h"
#include "readers/ItavoAudioICVpos.h"
#include "readers/ItavoAudioVpos.h"
#include "readers/ItavoICCard.h"
#include "readers/PosDeviceKind.h"
#include "readers/ReadInput.h"
#include "sdk/itavo/SwiperResult.h"

namespace {

class Quiet : public readers::PosResponse {
  public:
    void posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model) override {
        if (model) sink += model->cardInfo.size();
    }
    void onDeviceKind(int kind) override { sink += static_cast<std::size_t>(kind); }
    std::size_t sink = 0;
};

struct Adapters {
    std::shared_ptr<Quiet> delegate = std::make_shared<Quiet>();
    std::shared_ptr<readers::ItavoICCard> ic = readers::ItavoICCard::create(delegate);
    std::shared_ptr<readers::Itavo4K> mini = readers::Itavo4K::create(delegate);
    std::shared_ptr<readers::ItavoAudioVpos> printer = readers::ItavoAudioVpos::create(delegate);
    std::shared_ptr<readers::ItavoAudioICVpos> secondIC = readers::ItavoAudioICVpos::create(delegate);
};

// The next text of the input: a length byte, then that many bytes.
std::string_view take(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return {};
    const std::size_t n = std::min<std::size_t>(data[0], size - 1);
    std::string_view text(reinterpret_cast<const char*>(data + 1), n);
    data += n + 1;
    size -= n + 1;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        platform::RunLoop::bindMainThread();
        platform::log::setMinimumLevel(platform::log::Level::error);
        return true;
    }();
    (void)ready;
    static Adapters* adapters = new Adapters();

    // The length fields first (two bytes each, signed, times four: past every field and
    // negative too), then the raw frame; every data field holds the input's next byte.
    auto res = std::make_unique<itavo::SwiperResult>();
    std::memset(res.get(), size > 0 ? data[size - 1] : 0, sizeof *res);
    auto length = [&]() -> int {
        if (size < 2) return 0;
        const auto v = static_cast<std::int16_t>(data[0] | data[1] << 8);
        data += 2;
        size -= 2;
        return v * 4;
    };
    res->status = length() % 3;
    res->psamnoLen = length();
    res->hardSerialNoLen = length();
    res->cardPlaintextLen = static_cast<char>(length());
    res->cardEncryptionLen = static_cast<char>(length());
    res->trackEncryptionLen = length();
    res->TrackALen = length();
    res->TrackBLen = length();
    res->pinLen = length();
    res->randLen = length();
    res->macLen = length();
    res->carddateLen = length();
    res->xulieDataLen = length();
    res->data55Len = length();
    const std::string_view frame = take(data, size);
    if (!frame.empty()) std::memcpy(res->raw, frame.data(), frame.size());
    res->rawLen = length() % 2 == 0 ? static_cast<int>(frame.size()) : length();
    const int status = size > 0 ? static_cast<int>(data[0] % 4) - 3 : 0;  // −3 … 0
    (void)readers::identifyAudioIC(*res);
    (void)readers::identifyPrinter(*res);
    (void)readers::identifySecondIC(*res);
    (void)readers::assembleFF00(readers::decodedReadFromRecord(*res));
    (void)readers::assemblePrinterCard(readers::printerValuesFromRecord(*res, size % 2 == 0), "FD");
    (void)readers::plainCardNumberOfRecord(*res);
    for (int s : {0, status}) {
        adapters->ic->dataArrive(res.get(), s);
        adapters->mini->dataArrive(res.get(), s);
        adapters->printer->dataArrive(res.get(), s);
        adapters->secondIC->dataArrive(res.get(), s);
    }

    readers::DecodedRead read;
    read.ksn = take(data, size);
    read.encTracks = take(data, size);
    read.track1Length = size > 0 ? static_cast<std::int8_t>(data[0]) : 0;
    read.track2Length = size > 1 ? static_cast<std::int8_t>(data[1]) * 3 : 0;
    read.track3Length = size > 2 ? data[2] : 0;
    read.randomNumber = take(data, size);
    read.cardNumber = take(data, size);
    read.expiryDate = take(data, size);
    read.mac = take(data, size);
    read.cardserial = take(data, size);
    read.emvDataInfo = take(data, size);
    (void)readers::assembleFF00(read);
    adapters->ic->onDecodeCompleted("", read.ksn, read.encTracks, read.track1Length, read.track2Length,
                                    read.track3Length, read.randomNumber, read.cardNumber, "", read.expiryDate, "",
                                    read.mac, "", 0, read.cardserial, read.emvDataInfo, "");
    (void)readers::readInput(
        {std::string(take(data, size)), std::string(take(data, size)), std::string(take(data, size))});
    (void)readers::deviceWithString(take(data, size));
    return 0;
}
