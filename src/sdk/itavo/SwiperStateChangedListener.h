// The listener of the audio reader session. Every operation has an empty default; the
// session calls them from the main thread, the caller's thread, the audio input thread or
// a time-out worker, so an implementation accepts calls from any of them.
#pragma once

#include <string>
#include <vector>

#include "sdk/itavo/SwiperResult.h"

namespace itavo {

class SwiperStateChangedListener {
  public:
    virtual ~SwiperStateChangedListener() = default;

    virtual void initComplete() {}
    virtual void desEncComplete(const std::string& result) {}
    virtual void desDecComplete(const std::string& result) {}
    virtual void tranPinComplete(const std::string& result) {}
    virtual void onDevicePlugged() {}
    virtual void onDeviceUnPlugged() {}
    virtual void onWaitingForDevice() {}
    virtual void onNoDeviceDetected() {}
    virtual void onWaitingForCardSwipe() {}
    virtual void onWaitingForCardSwipeForZuDore() {}
    virtual void secondReturnDataFromZuDore() {}
    virtual void onCardSwipeDetected() {}
    virtual void onDecodingStart() {}
    virtual void onICcardInput() {}
    virtual void onError(int code, const std::string& message) {}
    virtual void onDeviceReady() {}
    virtual void onInterrupted() {}
    virtual void onTimeout() {}
    virtual void onGetKsnCompleted(const std::string& ksn) {}
    virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {}
    // A decoded card read. Texts are lower-case hex unless named otherwise.
    virtual void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks,
                                   int track1Length, int track2Length, int track3Length,
                                   const std::string& randomNumber, const std::string& cardNumber,
                                   const std::string& pan, const std::string& expiryDate,
                                   const std::string& cardHolderName, const std::string& mac,
                                   const std::string& qtPlayReadBuf, int cardType, const std::string& cardserial,
                                   const std::string& emvDataInfo, const std::string& cvmData) {}
    virtual void onDecodeDrror(int code) {}
    // `result` is none for failures (−2 no headset, −3 time-out, −4 print data too long);
    // it lives only for the duration of the call.
    virtual void dataArrive(SwiperResult* result, int status) {}
    virtual void onMicInOut(int state) {}
    virtual void EmvOperationWaitiing() {}
    virtual void onDeviceKind(int kind) {}
    virtual void onLoadParam(const std::string& param) {}
    virtual void onICResponse(int result, const std::string& resScript, const std::string& data) {}
    // Optional: returns true when the listener handles the end of a CA key update; the
    // default (false) means "not implemented", and the session reports `onLoadParam` instead.
    virtual bool didfinishICUpdate() { return false; }
};

}  // namespace itavo
