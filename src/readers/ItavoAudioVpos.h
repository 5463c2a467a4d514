// The adapter of the Itavo audio-jack reader with a printer (kind 32): Bell-202 commands with
// a MAC, F2F answers. Its card read (02 93) has the reader take the PIN itself, so its
// records carry the encrypted PIN block and ask for no PIN; the card number stays encrypted.
// The reader model (answer 02 80, byte 19) chooses the card-data tag: models 0x41 and 0x17
// ("FD00", and receipts may be printed on them) or 0x11 ("FE00"). A command left unanswered
// (identification or card read) reports kind -1. The same session carries the receipts the
// checkout prints.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "readers/ItavoAudioPos.h"

namespace readers {

class ItavoAudioVpos : public ItavoAudioPos {
  public:
    static std::shared_ptr<ItavoAudioVpos> create(std::shared_ptr<PosResponse> delegate);

    bool readcard(int mode, const PosStartData& data) override;
    bool bigType() const override { return bigType_.load(); }
    // A card read is running (from its start until a card answer is decoded or the read goes
    // unanswered).
    bool isReading() const { return readcard_.load(); }
    // An identification answer: sets the printer flag, reports the kind and answers true.
    bool deviceFindWith(const itavo::SwiperResult& res);

    // SwiperStateChangedListener
    void onTimeout() override;
    // Reader errors only log (the code after the text).
    void onError(int code, const std::string& message) override;
    void onDeviceKind(int kind) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void onDecodeDrror(int code) override;
    void onMicInOut(int state) override;
    void dataArrive(itavo::SwiperResult* result, int status) override;

  protected:
    using ItavoAudioPos::ItavoAudioPos;
    void initIRonSDK();

  private:
    std::atomic<bool> readcard_{false};
    std::atomic<bool> bigType_{false};
};

}  // namespace readers
