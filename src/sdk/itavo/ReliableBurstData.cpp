/*
 * Counts the credits behind burst writes to the reader. enableReliableBurstTransmit stores the
 * air-patch channel and asks for a grant, decodeReliableBurstTransmitEvent adds the granted
 * credits, and reliableBurstTransmit spends them. callDelegateLocked tells the delegate when
 * another write may go. Before the first grant, isReliableBurstTransmit recognises the
 * confirmation of the single pending write with response and releases the next one. All state sits
 * behind one recursive mutex, which stays held while the delegate is called.
 */
#include "sdk/itavo/ReliableBurstData.h"

#include "platform/log/Log.h"

namespace itavo {

using platform::ble::Characteristic;
using platform::ble::WriteType;

namespace {

constexpr std::uint8_t kVendorModeEnable = 0x03;
constexpr std::uint8_t kBurstEnable = 0x24;  // also the event code of a grant
constexpr std::size_t kEventBytes = 20;      // an event is examined up to this many bytes

}  // namespace

void ReliableBurstData::enableReliableBurstTransmit(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                                    const std::shared_ptr<Characteristic>& airPatchCharacteristic) {
    // Without a characteristic nothing is stored and no command is written.
    if (!airPatchCharacteristic) return;
    bool vendorMode;
    {
        std::lock_guard lock(mutex_);
        airPatchCharacteristic_ = airPatchCharacteristic;
        peripheral_ = peripheral;
        vendorMode = vendorMPEnable_;
    }
    // The vendor mode is switched on only by the first enable, because sendVendorMPEnable sets the
    // flag; it takes the lock again itself.
    if (!vendorMode) sendVendorMPEnable();
    // The enable command is written on every call, even when the vendor mode was already on.
    if (peripheral) peripheral->writeValue(Bytes{kBurstEnable}, airPatchCharacteristic, WriteType::withResponse);
}

void ReliableBurstData::sendVendorMPEnable() {
    std::shared_ptr<Characteristic> airPatch;
    std::shared_ptr<platform::ble::Peripheral> peripheral;
    {
        std::lock_guard lock(mutex_);
        airPatch = airPatchCharacteristic_;
        // peripheral_ is weak: a reader that is gone yields null and nothing is written, although
        // the flag was still set just below.
        peripheral = peripheral_.lock();
        if (!airPatch) return;
        vendorMPEnable_ = true;
    }
    if (!peripheral) return;
    peripheral->setNotifyValue(true, airPatch);
    peripheral->writeValue(Bytes{kVendorModeEnable}, airPatch, WriteType::withResponse);
}

bool ReliableBurstData::reliableBurstTransmit(ByteView data, const std::shared_ptr<Characteristic>& characteristic) {
    std::lock_guard lock(mutex_);
    // The target characteristic is remembered so that later confirmations and delegate calls can
    // be matched against it.
    if (!transparentDataWriteChar_ || transparentDataWriteChar_ != characteristic)
        transparentDataWriteChar_ = characteristic;
    // Without an enabled air-patch channel there is no reader to write to (nothing is sent).
    auto peripheral = peripheral_.lock();
    // Before any grant each write goes with response, and sendData_ false marks it pending until
    // isReliableBurstTransmit sees its confirmation.
    if (credit_ == kNoGrantYet) {
        if (peripheral)
            peripheral->writeValue(Bytes(data.begin(), data.end()), characteristic, WriteType::withResponse);
        sendData_ = false;
        return true;
    }
    // Every granted credit is spent: the write waits for the next grant. Counting on would
    // wrap the credit to an unlimited number of writes.
    if (credit_ == 0) {
        platform::log::warning("itavo.ble") << "burst write refused: no credit left";
        return false;
    }
    // Example: with 3 credits left, this write leaves 2 and the delegate is called again at once.
    // The write that leaves 0 clears haveCredit_, so the next grant calls the delegate.
    --credit_;
    if (peripheral) peripheral->writeValue(Bytes(data.begin(), data.end()), characteristic, WriteType::withoutResponse);
    if (credit_ > 0)
        callDelegateLocked();
    else
        haveCredit_ = false;
    return true;
}

void ReliableBurstData::decodeReliableBurstTransmitEvent(ByteView event) {
    // Bytes past the 20th are ignored.
    event = event.first(std::min(event.size(), kEventBytes));
    // A grant is 00 24 MTU(2) credits; a shorter event holds no credit count.
    if (event.size() < 5 || event[0] != 0x00 || event[1] != kBurstEnable) return;
    std::lock_guard lock(mutex_);
    const std::uint32_t mtu = static_cast<std::uint32_t>(event[2]) << 8 | event[3];
    // An MTU less 3 is the write size, so an MTU of 23 gives 20. An MTU below 3 gives 0 instead of
    // wrapping around.
    maxMtu_ = mtu >= 3 ? mtu - 3 : 0;
    // The first grant replaces the sentinel with 0 and records its count as maxCredit_, which
    // canDisconnect compares against.
    if (credit_ == kNoGrantYet) {
        credit_ = 0;
        maxCredit_ = event[4];
    }
    // Later grants add to what is left: 2 credits left plus a grant of 4 gives 6.
    credit_ += event[4];
    // The delegate is called here only when writing had stopped for lack of credit; otherwise
    // reliableBurstTransmit keeps calling it after each write.
    if (!haveCredit_) {
        haveCredit_ = true;
        callDelegateLocked();
    }
}

bool ReliableBurstData::isReliableBurstTransmit(const std::shared_ptr<Characteristic>& characteristic) {
    std::lock_guard lock(mutex_);
    // Only the first confirmation of a pending write on the remembered characteristic counts; a
    // repeat, or a confirmation for another characteristic, returns false.
    if (!transparentDataWriteChar_ || sendData_ || transparentDataWriteChar_ != characteristic) return false;
    callDelegateLocked();
    sendData_ = true;
    return true;
}

void ReliableBurstData::callDelegateLocked() {
    if (!transparentDataWriteChar_) return;
    if (auto d = delegate_.lock()) d->reliableBurstData(*this, transparentDataWriteChar_);
}

bool ReliableBurstData::canSendReliableBurstTransmit() const {
    std::lock_guard lock(mutex_);
    // Before any grant the answer is whether no write with response is pending.
    if (credit_ == kNoGrantYet) return sendData_;
    return credit_ != 0;
}

bool ReliableBurstData::canDisconnect() const {
    std::lock_guard lock(mutex_);
    if (credit_ == kNoGrantYet) return true;
    return credit_ >= maxCredit_;
}

std::uint32_t ReliableBurstData::transmitSize() const {
    std::lock_guard lock(mutex_);
    return maxMtu_;
}

std::shared_ptr<ReliableBurstDataDelegate> ReliableBurstData::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void ReliableBurstData::setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::uint32_t ReliableBurstData::credit() const {
    std::lock_guard lock(mutex_);
    return credit_;
}

std::uint32_t ReliableBurstData::maxCredit() const {
    std::lock_guard lock(mutex_);
    return maxCredit_;
}

bool ReliableBurstData::haveCredit() const {
    std::lock_guard lock(mutex_);
    return haveCredit_;
}

}  // namespace itavo
