// The adapter of the Itavo mini audio-jack reader (kind 8): the encrypted swipe (02 03) over
// the 4 kbaud modem, "FF00" card data without IC fields. Every report goes to the delegate it
// was created with (the reader manager); a screen that starts a read becomes the adapter's
// own delegate, to which the manager passes the card records on. Identification results
// therefore reach the manager even while a screen reads; a read that ends without a card (a
// time-out, a reader that went silent) is told to that screen only.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "readers/ItavoAudioPos.h"

namespace readers {

class Itavo4K : public ItavoAudioPos {
  public:
    static std::shared_ptr<Itavo4K> create(std::shared_ptr<PosResponse> delegate);

    bool readcard(int mode, const PosStartData& data) override;
    // The screen reading through this adapter (not the receiver of its reports).
    std::shared_ptr<PosResponse> delegate() const override;
    void setDelegate(std::shared_ptr<PosResponse> delegate) override;
    void detach() override;

    // SwiperStateChangedListener
    void onTimeout() override;
    void onError(int code, const std::string& message) override;
    void onDeviceKind(int kind) override;
    void onGetKsnCompleted(const std::string& ksn) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks,
                           int track1Length, int track2Length, int track3Length, const std::string& randomNumber,
                           const std::string& cardNumber, const std::string& pan, const std::string& expiryDate,
                           const std::string& cardHolderName, const std::string& mac, const std::string& qtPlayReadBuf,
                           int cardType, const std::string& cardserial, const std::string& emvDataInfo,
                           const std::string& cvmData) override;
    void onDecodeDrror(int code) override;
    void onMicInOut(int state) override;
    void onDeviceReady() override;
    void onICcardInput() override;
    void onWaitingForCardSwipeForZuDore() override;
    void secondReturnDataFromZuDore() override;
    void onLoadParam(const std::string& param) override;
    void EmvOperationWaitiing() override;
    void dataArrive(itavo::SwiperResult* result, int status) override;

  protected:
    using ItavoAudioPos::ItavoAudioPos;
    void initIRonSDK();
    bool logsStopAndClose() const override { return false; }

  private:
    // A time-out or error: -1 to the screen whose read it ends, else to the manager.
    void endRead();

    mutable std::mutex screenMutex_;
    std::shared_ptr<PosResponse> screen_;
};

}  // namespace readers
