// The adapter of the Itavo audio-jack IC reader (kinds 1 and 4): the combined magnetic-stripe
// and IC read (02 A0) over the 4 kbaud modem, the reader kind from any of three answers
// (terminal type, KSN and version, raw key-serial answer), and "FF00" card data from a
// decoded read or from a raw card answer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "readers/ItavoAudioPos.h"

namespace readers {

class ItavoICCard : public ItavoAudioPos {
  public:
    // Created through here only: the session's listener slot needs the shared adapter.
    static std::shared_ptr<ItavoICCard> create(std::shared_ptr<PosResponse> delegate);

    bool readcard(int mode, const PosStartData& data) override;
    // An identification answer: reports the kind it names (if any) and answers true.
    bool deviceFindWith(const itavo::SwiperResult& res);

    // The session's errors for a card the reader could not read.
    static constexpr int kChipReadFailed = 134;
    static constexpr int kTrackReadFailed = 129;

    // SwiperStateChangedListener
    void onTimeout() override;
    // A time-out (-3, 3) or a card the reader could not read reports kind -1; other errors
    // change nothing.
    void onError(int code, const std::string& message) override;
    void onDeviceKind(int terminalType) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks,
                           int track1Length, int track2Length, int track3Length, const std::string& randomNumber,
                           const std::string& cardNumber, const std::string& pan, const std::string& expiryDate,
                           const std::string& cardHolderName, const std::string& mac, const std::string& qtPlayReadBuf,
                           int cardType, const std::string& cardserial, const std::string& emvDataInfo,
                           const std::string& cvmData) override;
    void dataArrive(itavo::SwiperResult* result, int status) override;

  protected:
    using ItavoAudioPos::ItavoAudioPos;
    void initIRonSDK();
};

}  // namespace readers
