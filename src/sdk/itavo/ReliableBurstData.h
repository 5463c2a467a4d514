// Credit-based flow control for writes without response to the reader's transparent-data
// characteristic. The reader's radio module grants credits and announces its MTU in events
// on the air-patch characteristic (00 24 MTU(2) credits); each write without response spends
// a credit. Until the first grant the object falls back to writes with response, one at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ble/Characteristic.h"
#include "platform/ble/Peripheral.h"
#include "sdk/itavo/Bytes.h"

namespace itavo {

class ReliableBurstData;

class ReliableBurstDataDelegate {
  public:
    virtual ~ReliableBurstDataDelegate() = default;
    // The next write to `transparentDataWriteChar` may be sent.
    virtual void reliableBurstData(ReliableBurstData& transmit,
                                   const std::shared_ptr<platform::ble::Characteristic>& transparentDataWriteChar) = 0;
};

class ReliableBurstData {
  public:
    // `credit` before the first grant.
    static constexpr std::uint32_t kNoGrantYet = 0x7FFFFFFF;

    ReliableBurstData() = default;
    ReliableBurstData(const ReliableBurstData&) = delete;
    ReliableBurstData& operator=(const ReliableBurstData&) = delete;

    static const char* version() { return "1.2"; }

    // Stores the air-patch characteristic and the reader, switches the vendor command mode on
    // (once) and writes the enable command 24. Nothing without a characteristic.
    void enableReliableBurstTransmit(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                     const std::shared_ptr<platform::ble::Characteristic>& airPatchCharacteristic);
    // Notifications of the air-patch characteristic on, then the vendor mode byte 03.
    void sendVendorMPEnable();
    // Sends one write: with response before the first grant, without response (spending a
    // credit) after it. Returns false, writing nothing, when every granted credit is spent.
    bool reliableBurstTransmit(ByteView data, const std::shared_ptr<platform::ble::Characteristic>& characteristic);
    // One air-patch event; only grants (00 24, at least 5 bytes) count.
    void decodeReliableBurstTransmitEvent(ByteView event);
    // A write to `characteristic` was confirmed: true when it was this object's pending write
    // with response.
    bool isReliableBurstTransmit(const std::shared_ptr<platform::ble::Characteristic>& characteristic);

    bool canSendReliableBurstTransmit() const;
    // Before the first grant always; afterwards once every granted credit has come back.
    bool canDisconnect() const;
    // The announced MTU less 3 (20 before any grant).
    std::uint32_t transmitSize() const;

    std::shared_ptr<ReliableBurstDataDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate);

    // For tests: the credits left and those of the first grant.
    std::uint32_t credit() const;
    std::uint32_t maxCredit() const;
    bool haveCredit() const;

  private:
    // Tells the delegate the next write may go (the lock is held, as the protocol does).
    void callDelegateLocked();

    // The delegate may transmit again from inside its call: the lock is recursive.
    mutable std::recursive_mutex mutex_;
    std::uint32_t credit_ = kNoGrantYet;
    std::uint32_t maxCredit_ = 0;
    std::uint32_t maxMtu_ = 20;
    bool vendorMPEnable_ = false;
    bool sendData_ = true;
    bool haveCredit_ = true;
    std::shared_ptr<platform::ble::Characteristic> airPatchCharacteristic_;
    std::shared_ptr<platform::ble::Characteristic> transparentDataWriteChar_;
    std::weak_ptr<platform::ble::Peripheral> peripheral_;
    std::weak_ptr<ReliableBurstDataDelegate> delegate_;
};

}  // namespace itavo
