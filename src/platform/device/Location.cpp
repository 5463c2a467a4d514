// Location services over the simulated source.
#include "platform/device/Location.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/core/RunLoop.h"

namespace platform::device {
namespace {

// One state for the whole process, shared by every service and by the LocationSource statics, each
// field read and written only under `mutex`. Services are held weakly, so a service lives only as
// long as its owners keep it, and its entry is swept later by liveServices. `anyUpdating` is the
// last value told to the update observer.
struct SourceState {
    std::mutex mutex;
    LocationAuthorization status = LocationAuthorization::notDetermined;
    bool enabled = true;
    LocationAuthorization promptAnswer = LocationAuthorization::whenInUse;
    std::vector<std::weak_ptr<LocationService>> services;
    std::function<void(bool)> updateObserver;
    bool anyUpdating = false;
};

SourceState& source() {
    static SourceState state;
    return state;
}

// Takes a snapshot under the lock and hands back strong references, so callers can run delegate
// code after the lock is released. A delegate that creates a service or reads the status would
// otherwise deadlock, because `std::mutex` is not recursive.
std::vector<std::shared_ptr<LocationService>> liveServices() {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    std::vector<std::shared_ptr<LocationService>> out;
    std::erase_if(s.services, [](const auto& w) { return w.expired(); });
    for (const auto& w : s.services)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

// Runs `f` on every service on the main loop.
template <class F>
void toEveryService(F f) {
    // The service list is read when the posted task runs, not when it is posted, so a service
    // created in between also hears the call.
    postMain([f = std::move(f)] {
        for (const auto& service : liveServices()) f(*service);
    });
}

}  // namespace

double distanceMetres(const LocationFix& a, const LocationFix& b) {
    constexpr double kEarthRadius = 6371000.0;  // mean radius, metres
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    double dLat = (b.latitude - a.latitude) * kRad;
    double dLon = (b.longitude - a.longitude) * kRad;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

// The destructor does not unregister the service; its expired weak entry is removed by the next
// liveServices.
std::shared_ptr<LocationService> LocationService::create() {
    std::shared_ptr<LocationService> service(new LocationService());
    auto& s = source();
    std::lock_guard lock(s.mutex);
    s.services.push_back(service);
    return service;
}

LocationService::~LocationService() = default;

LocationAuthorization LocationService::authorizationStatus() {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    return s.status;
}

bool LocationService::locationServicesEnabled() {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    return s.enabled;
}

void LocationService::requestWhenInUseAuthorization() {
    LocationAuthorization answer;
    {
        auto& s = source();
        std::lock_guard lock(s.mutex);
        // The answer is read under the lock but applied after the lock is released, since
        // setAuthorizationStatus takes the same mutex.
        if (s.status != LocationAuthorization::notDetermined) return;
        answer = s.promptAnswer;
    }
    LocationSource::setAuthorizationStatus(answer);
}

void LocationService::startUpdatingLocation() {
    updating_ = true;
    updatingChanged(true);
}

void LocationService::stopUpdatingLocation() {
    updating_ = false;
    reported_ = false;
    updatingChanged(false);
}

// `any` is worked out before locking because liveServices locks too. With two services updating,
// stopping one gives any=true, equal to anyUpdating, so nothing is told; stopping the last gives
// false and the observer hears it. A start is always told, even when another service already
// updates. The observer runs outside the lock.
void LocationService::updatingChanged(bool started) {
    bool any = false;
    for (const auto& service : liveServices()) any = any || service->updating_;
    std::function<void(bool)> observer;
    {
        auto& s = source();
        std::lock_guard lock(s.mutex);
        if (any == s.anyUpdating && !started) return;
        s.anyUpdating = any;
        observer = s.updateObserver;
    }
    if (observer) observer(any);
}

void LocationService::receive(const std::vector<LocationFix>& fixes) {
    // Only always (3) and whenInUse (4) pass this check. Empty lists skip the filter and reach the
    // delegate.
    if (!updating_ || authorizationStatus() < LocationAuthorization::always || !locationServicesEnabled()) return;
    if (!fixes.empty()) {
        // With a filter of 50 m, a fix 30 m from the last reported one is dropped and does not
        // become `last_`, so the distance keeps counting from the last fix actually reported.
        // `reported_` is cleared by stopUpdatingLocation, so the first fix after a restart always
        // passes.
        if (reported_ && distanceMetres(last_, fixes.back()) < distanceFilter_) return;
        last_ = fixes.back();
        reported_ = true;
    }
    if (auto d = delegate_.lock()) d->didUpdateLocations(fixes);
}

void LocationService::receiveError(int code) {
    // Errors reach updating services whatever the authorisation or enabled state.
    if (!updating_) return;
    if (auto d = delegate_.lock()) d->didFailWithError(code);
}

void LocationService::receiveAuthorization(LocationAuthorization status) {
    if (auto d = delegate_.lock()) d->didChangeAuthorizationStatus(status);
}

void LocationSource::setAuthorizationStatus(LocationAuthorization status) {
    {
        auto& s = source();
        std::lock_guard lock(s.mutex);
        // An unchanged status notifies nobody.
        if (s.status == status) return;
        s.status = status;
    }
    toEveryService([status](LocationService& service) { service.receiveAuthorization(status); });
}

void LocationSource::setServicesEnabled(bool enabled) {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    // No one is told; the change only shows in later checks in receive.
    s.enabled = enabled;
}

void LocationSource::setPromptAnswer(LocationAuthorization answer) {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    s.promptAnswer = answer;
}

void LocationSource::deliver(std::vector<LocationFix> fixes) {
    toEveryService([fixes = std::move(fixes)](LocationService& service) { service.receive(fixes); });
}

void LocationSource::deliverError(int code) {
    toEveryService([code](LocationService& service) { service.receiveError(code); });
}

void LocationSource::setUpdateObserver(std::function<void(bool updating)> observer) {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    s.updateObserver = std::move(observer);
}

// Services, the update observer and `anyUpdating` are left as they are.
void LocationSource::reset() {
    auto& s = source();
    std::lock_guard lock(s.mutex);
    s.status = LocationAuthorization::notDetermined;
    s.enabled = true;
    s.promptAnswer = LocationAuthorization::whenInUse;
}

}  // namespace platform::device
