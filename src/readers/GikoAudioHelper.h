// The two plug-event forwarders of the Nolvar audio reader. The audio jack's presence facade
// reports plugging to NVKTAudioHelper, which passes it on to GikoAudioHelper, which hands it,
// and the audio reader's other callbacks, to its one delegate (the first Nolvar adapter made).
// Both are made on first use and live for the whole run.
//
// GikoAudioHelper holds its delegate weakly: an adapter that is dropped, or leaves the slot
// (detach), hears nothing more. A registration while the slot is held leaves it as it is; an
// empty slot takes the adapter that registers next.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sdk/mx/link/NVAudioPortHelper.h"

namespace readers {

class NVKTAudioListener {
  public:
    virtual ~NVKTAudioListener() = default;
    virtual void onNVDevicePlugged() {}
    virtual void onNVDeviceUnplugged() {}
};

// What the audio reader reports, all of it required.
class GikoAudioPortListener {
  public:
    virtual ~GikoAudioPortListener() = default;
    virtual void onAudioDevicePlugged() = 0;
    virtual void onAudioDeviceUnPlugged() = 0;
    virtual void onGikoWaitingForDevice() = 0;
    virtual void onGikoNoDeviceDetected() = 0;
    virtual void onGikoWaitingForCardSwipe() = 0;
    virtual void onGikoCardSwipeDetected() = 0;
    virtual void onGikoDecodingStart() = 0;
    virtual void onGikoError(int errorCode, const std::string& msg) = 0;
    virtual void onGikoInterrupted() = 0;
    virtual void onGikoTimeout() = 0;
    virtual void onGikoDecodeCompleted(const std::string& formatID, const std::string& ksn,
                                       const std::string& encTracks, int track1Length, int track2Length,
                                       int track3Length, const std::string& randomNumber, const std::string& maskedPAN,
                                       const std::string& expiryDate, const std::string& cardHolderName,
                                       const std::string& cardMAC, const std::string& cardSequensNo,
                                       const std::string& iccData, bool isIcc, const std::string& cardNOEncode) = 0;
    virtual void onGikoDecodeDrror(int decodeResult) = 0;
    virtual void onGikoMicInOut(int inout) = 0;
};

class NVKTAudioHelper final : public mx::NVAudioPortListener {
  public:
    // The shared forwarder, made on first use with `listener` as its delegate and registered
    // with the jack's presence facade; later calls leave its delegate as it is.
    static std::shared_ptr<NVKTAudioHelper> registerNVAudioPortListener(std::shared_ptr<NVKTAudioListener> listener);
    // Unregisters from the presence facade; the shared forwarder stays.
    static void unregisterNVAudioPortListener();
    static bool isNVDevicePresent();

    explicit NVKTAudioHelper(std::shared_ptr<NVKTAudioListener> listener) : delegate_(std::move(listener)) {}
    static std::shared_ptr<NVKTAudioHelper> initWithListener(std::shared_ptr<NVKTAudioListener> listener) {
        return std::make_shared<NVKTAudioHelper>(std::move(listener));
    }

    std::shared_ptr<NVKTAudioListener> delegate() const;
    void setDelegate(std::shared_ptr<NVKTAudioListener> delegate);

    // NVAudioPortListener
    void onDevicePlugged() override;
    void onDeviceUnplugged() override;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<NVKTAudioListener> delegate_;
};

class GikoAudioHelper final : public NVKTAudioListener {
  public:
    // The shared forwarder, made on first use with `listener` as its delegate (and registered
    // as NVKTAudioHelper's delegate); later calls leave a held delegate as it is.
    static std::shared_ptr<GikoAudioHelper> registerGikoAudioPortListener(
        const std::shared_ptr<GikoAudioPortListener>& listener);
    // Unregisters the jack's presence listener; the shared forwarders stay.
    static void unregisterGikoAudioPortListener();
    static bool isGikoDevicePresent();

    explicit GikoAudioHelper(const std::shared_ptr<GikoAudioPortListener>& listener) : delegate_(listener) {}
    static std::shared_ptr<GikoAudioHelper> initWithListener(const std::shared_ptr<GikoAudioPortListener>& listener) {
        return std::make_shared<GikoAudioHelper>(listener);
    }

    std::shared_ptr<GikoAudioPortListener> delegate() const;
    void setDelegate(const std::shared_ptr<GikoAudioPortListener>& delegate);
    // Empties the slot when `listener` holds it.
    void leave(const GikoAudioPortListener* listener);
    int deviceType() const;
    void setDeviceType(int deviceType);

    // NVKTAudioListener
    void onNVDevicePlugged() override;
    void onNVDeviceUnplugged() override;

    // The audio reader's callbacks, each passed on to the delegate.
    void onDevicePlugged();
    void onDeviceUnPlugged();
    void onWaitingForDevice();
    void onNoDeviceDetected();
    void onWaitingForCardSwipe();
    void onCardSwipeDetected();
    void onDecodingStart();
    void onError(int errorCode, const std::string& msg);
    void onInterrupted();
    void onTimeout();
    // Passes the 14 values on with an empty card-number cipher.
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks,
                           int track1Length, int track2Length, int track3Length, const std::string& randomNumber,
                           const std::string& maskedPAN, const std::string& expiryDate,
                           const std::string& cardHolderName, const std::string& cardMAC,
                           const std::string& cardSequensNo, const std::string& iccData, bool isIcc);
    void onDecodeDrror(int decodeResult);
    void onMicInOut(int inout);

  private:
    template <class F>
    void forward(F&& call) const {
        if (auto d = delegate()) call(*d);
    }

    mutable std::mutex mutex_;
    std::weak_ptr<GikoAudioPortListener> delegate_;
    int deviceType_ = 0;
};

}  // namespace readers
