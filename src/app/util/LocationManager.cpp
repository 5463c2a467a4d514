/*
 * Wraps a platform location service, set to best accuracy and a 1000-metre distance filter, in one
 * process-wide instance. It passes the newest fix of each update to a stored callback. instance()
 * creates the instance and registers it as the service's delegate. startLocationManager starts
 * updates only when authorization and services allow, and stopLocationManager stops them.
 */
#include "app/util/LocationManager.h"

namespace app {
namespace {

std::shared_ptr<LocationManager>& slot() {
    static std::shared_ptr<LocationManager> instance;
    return instance;
}

constexpr double kDistanceFilterMetres = 1000.0;

}  // namespace

LocationManager::LocationManager() : manager_(platform::device::LocationService::create()) {
    manager_->setDesiredAccuracy(platform::device::LocationService::kAccuracyBest);
    manager_->setDistanceFilter(kDistanceFilterMetres);
}

std::shared_ptr<LocationManager> LocationManager::instance() {
    auto& s = slot();
    if (!s) {
        s = std::make_shared<LocationManager>();
        // The delegate can only be set here, because the object must already be owned by a
        // shared_ptr before one can be handed out.
        s->manager_->setDelegate(s);
    }
    return s;
}

void LocationManager::stopLocationManager() {
    if (auto& s = slot(); s && s->manager_) s->manager_->stopUpdatingLocation();
}

void LocationManager::startLocationManager(LocationCallback callback) {
    locationCallback_ = std::move(callback);
    if (platform::device::LocationService::authorizationStatus() >= platform::device::LocationAuthorization::always &&
        platform::device::LocationService::locationServicesEnabled())
        manager_->startUpdatingLocation();
}

void LocationManager::didUpdateLocations(const std::vector<platform::device::LocationFix>& fixes) {
    // Only the last fix of a batch is reported; an empty batch reports a default-constructed fix.
    platform::device::LocationFix fix = fixes.empty() ? platform::device::LocationFix{} : fixes.back();
    if (locationCallback_) locationCallback_(static_cast<float>(fix.longitude), static_cast<float>(fix.latitude));
}

}  // namespace app
