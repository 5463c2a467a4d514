/*
 * Keeps one process-wide NVKTAudioHelper and one process-wide GikoAudioHelper. Each is created
 * under its own class lock by the first register call and handed back to every later caller. The
 * Giko helper makes itself the NV helper's listener, so a jack plug event runs from the facade to
 * NVKTAudioHelper::onDevicePlugged, then GikoAudioHelper::onNVDevicePlugged, then the Giko
 * delegate. A per-instance mutex guards each delegate slot and the device type. Forwarding copies
 * the delegate out under that lock and calls it after the lock is released.
 */
#include "readers/GikoAudioHelper.h"

namespace readers {
namespace {

// Serialises the check-and-create of the shared NV helper, so two first callers cannot both create
// and register one.
std::mutex& ktClassLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<NVKTAudioHelper>& ktShared() {
    // Allocated with new and never freed here, so the shared pointer is not torn down during
    // static destruction; it is read and written only under ktClassLock.
    static auto* shared = new std::shared_ptr<NVKTAudioHelper>();
    return *shared;
}

std::mutex& gikoClassLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<GikoAudioHelper>& gikoShared() {
    // Same arrangement as ktShared, guarded by gikoClassLock.
    static auto* shared = new std::shared_ptr<GikoAudioHelper>();
    return *shared;
}

}  // namespace

// --- NVKTAudioHelper

std::shared_ptr<NVKTAudioHelper> NVKTAudioHelper::registerNVAudioPortListener(
    std::shared_ptr<NVKTAudioListener> listener) {
    std::lock_guard lock(ktClassLock());
    auto& shared = ktShared();
    // Creation and registration with the facade happen only on the call that finds the slot empty.
    if (!shared) {
        shared = initWithListener(std::move(listener));
        mx::NVAudioPortHelper::registerAudioPortListener(shared);
    } else if (!shared->delegate()) {
        shared->setDelegate(std::move(listener));
    }
    return shared;
}

// Leaves ktShared set, so a later register call finds the helper and does not register it with the
// facade again.
void NVKTAudioHelper::unregisterNVAudioPortListener() { mx::NVAudioPortHelper::unregisterAudioPortListener(); }

bool NVKTAudioHelper::isNVDevicePresent() { return mx::NVAudioPortHelper::isDevicePresent(); }

std::shared_ptr<NVKTAudioListener> NVKTAudioHelper::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void NVKTAudioHelper::setDelegate(std::shared_ptr<NVKTAudioListener> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

void NVKTAudioHelper::onDevicePlugged() {
    // delegate() copies the pointer under the lock and returns before the call, so the listener
    // may call setDelegate without deadlocking on the non-recursive mutex_.
    if (auto d = delegate()) d->onNVDevicePlugged();
}

void NVKTAudioHelper::onDeviceUnplugged() {
    if (auto d = delegate()) d->onNVDeviceUnplugged();
}

// --- GikoAudioHelper

std::shared_ptr<GikoAudioHelper> GikoAudioHelper::registerGikoAudioPortListener(
    const std::shared_ptr<GikoAudioPortListener>& listener) {
    std::lock_guard lock(gikoClassLock());
    auto& shared = gikoShared();
    if (!shared) {
        shared = initWithListener(listener);
        // If the NV helper already exists with a delegate, this registration leaves that delegate
        // in place and plug events do not reach the new Giko helper.
        NVKTAudioHelper::registerNVAudioPortListener(shared);
    } else if (!shared->delegate()) {
        shared->setDelegate(listener);
    }
    return shared;
}

// Calls the facade directly, the same call NVKTAudioHelper makes; both shared helpers stay in
// their slots.
void GikoAudioHelper::unregisterGikoAudioPortListener() { mx::NVAudioPortHelper::unregisterAudioPortListener(); }

bool GikoAudioHelper::isGikoDevicePresent() { return mx::NVAudioPortHelper::isDevicePresent(); }

std::shared_ptr<GikoAudioPortListener> GikoAudioHelper::delegate() const {
    std::lock_guard lock(mutex_);
    // lock() yields null once the listener is gone, and forward then does nothing.
    return delegate_.lock();
}

void GikoAudioHelper::setDelegate(const std::shared_ptr<GikoAudioPortListener>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void GikoAudioHelper::leave(const GikoAudioPortListener* listener) {
    std::lock_guard lock(mutex_);
    // Compares addresses, so only the current holder can clear the slot; any other listener, or an
    // already expired slot, leaves it as it is.
    if (auto held = delegate_.lock(); held && held.get() == listener) delegate_.reset();
}

int GikoAudioHelper::deviceType() const {
    std::lock_guard lock(mutex_);
    return deviceType_;
}

void GikoAudioHelper::setDeviceType(int deviceType) {
    std::lock_guard lock(mutex_);
    deviceType_ = deviceType;
}

// Plug events from the NV helper go through the same forwarders as the reader's own plug
// callbacks.
void GikoAudioHelper::onNVDevicePlugged() { onDevicePlugged(); }
void GikoAudioHelper::onNVDeviceUnplugged() { onDeviceUnPlugged(); }

void GikoAudioHelper::onDevicePlugged() {
    forward([](GikoAudioPortListener& d) { d.onAudioDevicePlugged(); });
}
void GikoAudioHelper::onDeviceUnPlugged() {
    forward([](GikoAudioPortListener& d) { d.onAudioDeviceUnPlugged(); });
}
void GikoAudioHelper::onWaitingForDevice() {
    forward([](GikoAudioPortListener& d) { d.onGikoWaitingForDevice(); });
}
void GikoAudioHelper::onNoDeviceDetected() {
    forward([](GikoAudioPortListener& d) { d.onGikoNoDeviceDetected(); });
}
void GikoAudioHelper::onWaitingForCardSwipe() {
    forward([](GikoAudioPortListener& d) { d.onGikoWaitingForCardSwipe(); });
}
void GikoAudioHelper::onCardSwipeDetected() {
    forward([](GikoAudioPortListener& d) { d.onGikoCardSwipeDetected(); });
}
void GikoAudioHelper::onDecodingStart() {
    forward([](GikoAudioPortListener& d) { d.onGikoDecodingStart(); });
}
void GikoAudioHelper::onError(int errorCode, const std::string& msg) {
    // Captures by reference because forward runs the lambda before returning, while errorCode and
    // msg are still alive.
    forward([&](GikoAudioPortListener& d) { d.onGikoError(errorCode, msg); });
}
void GikoAudioHelper::onInterrupted() {
    forward([](GikoAudioPortListener& d) { d.onGikoInterrupted(); });
}
void GikoAudioHelper::onTimeout() {
    forward([](GikoAudioPortListener& d) { d.onGikoTimeout(); });
}
void GikoAudioHelper::onDecodeCompleted(const std::string& formatID, const std::string& ksn,
                                        const std::string& encTracks, int track1Length, int track2Length,
                                        int track3Length, const std::string& randomNumber, const std::string& maskedPAN,
                                        const std::string& expiryDate, const std::string& cardHolderName,
                                        const std::string& cardMAC, const std::string& cardSequensNo,
                                        const std::string& iccData, bool isIcc) {
    forward([&](GikoAudioPortListener& d) {
        // The final argument, the card-number cipher, is always passed empty.
        d.onGikoDecodeCompleted(formatID, ksn, encTracks, track1Length, track2Length, track3Length, randomNumber,
                                maskedPAN, expiryDate, cardHolderName, cardMAC, cardSequensNo, iccData, isIcc, "");
    });
}
void GikoAudioHelper::onDecodeDrror(int decodeResult) {
    forward([&](GikoAudioPortListener& d) { d.onGikoDecodeDrror(decodeResult); });
}
void GikoAudioHelper::onMicInOut(int inout) {
    forward([&](GikoAudioPortListener& d) { d.onGikoMicInOut(inout); });
}

}  // namespace readers
