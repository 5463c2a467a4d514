// The process-wide position reporter: once started (with permission and location services
// on) it hands every reported fix, longitude first, to one callback. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/device/Location.h"

namespace app {

class LocationManager : public platform::device::LocationServiceDelegate,
                        public std::enable_shared_from_this<LocationManager> {
  public:
    // Longitude, then latitude, in degrees.
    using LocationCallback = std::function<void(float lon, float lat)>;

    // The one instance, created on first use.
    static std::shared_ptr<LocationManager> instance();
    // Stops the instance's updates (when there is an instance).
    static void stopLocationManager();

    // Keeps `callback` (replacing an earlier one) and starts updates when location use is
    // allowed and location services are on; otherwise does nothing more.
    void startLocationManager(LocationCallback callback);

    const std::shared_ptr<platform::device::LocationService>& manager() const { return manager_; }

    void didUpdateLocations(const std::vector<platform::device::LocationFix>& fixes) override;

    LocationManager();

  private:
    std::shared_ptr<platform::device::LocationService> manager_;
    LocationCallback locationCallback_;
};

}  // namespace app
