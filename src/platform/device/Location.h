// Location: a position service in the manner of the phone's, over a simulated source. The
// source decides the authorisation and whether location services are on, and delivers the
// fixes that tests or the demo inject; every updating service hears them on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform::device {

struct LocationFix {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double altitude = 0;   // metres above sea level
    double course = -1;    // degrees from true north; negative when unknown
    double speed = -1;     // metres per second; negative when unknown
};

// Error codes of location failures (the phone's numbering).
enum LocationErrorCode : int { kLocationUnknown = 0, kLocationDenied = 1 };

// Authorisation states, with the phone's numbering (3 and above allow updates).
enum class LocationAuthorization { notDetermined = 0, restricted = 1, denied = 2, always = 3, whenInUse = 4 };

class LocationServiceDelegate {
  public:
    virtual ~LocationServiceDelegate() = default;
    // Newest fix last; the list may be empty.
    virtual void didUpdateLocations(const std::vector<LocationFix>& fixes) {}
    virtual void didFailWithError(int code) {}
    virtual void didChangeAuthorizationStatus(LocationAuthorization status) {}
};

class LocationService : public std::enable_shared_from_this<LocationService> {
  public:
    static constexpr double kAccuracyBest = -1.0;

    // Services are made on the main thread; their delegate calls run on the main loop.
    static std::shared_ptr<LocationService> create();
    ~LocationService();

    static LocationAuthorization authorizationStatus();
    static bool locationServicesEnabled();

    // Not retained.
    void setDelegate(std::weak_ptr<LocationServiceDelegate> delegate) { delegate_ = std::move(delegate); }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double desiredAccuracy() const { return desiredAccuracy_; }
    // Fixes closer than this many metres to the last one reported are not reported.
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    double distanceFilter() const { return distanceFilter_; }

    // Asks the person for location use while the application is in use. Only when nothing has
    // been decided yet: the answer (the source's prompt answer) becomes the authorisation and
    // is reported to every service's delegate on the main loop.
    void requestWhenInUseAuthorization();

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }

  private:
    friend class LocationSource;
    LocationService() = default;
    // Tells the update observer of a start of updates (`started`), and when whether any service
    // updates has changed.
    static void updatingChanged(bool started);
    void receive(const std::vector<LocationFix>& fixes);
    void receiveError(int code);
    void receiveAuthorization(LocationAuthorization status);

    std::weak_ptr<LocationServiceDelegate> delegate_;
    double desiredAccuracy_ = kAccuracyBest;
    double distanceFilter_ = 0;
    bool updating_ = false;
    bool reported_ = false;
    LocationFix last_;
};

// The simulated position source (the device's receiver).
class LocationSource {
  public:
    static void setAuthorizationStatus(LocationAuthorization status);
    static void setServicesEnabled(bool enabled);
    // What the person answers when asked for location use (default: allowed while in use).
    static void setPromptAnswer(LocationAuthorization answer);
    // Delivers fixes (newest last) to every updating service, on the main loop.
    static void deliver(std::vector<LocationFix> fixes);
    static void deliverError(int code);
    // Back to the start state: not determined, services on, the prompt allowed.
    static void reset();
    // Told (on the main loop) `true` whenever a service starts updating, the first or not, and
    // `false` when the last one stops: a real receiver (GeoClue) runs only while somebody
    // listens, and a receiver that failed is asked again by the next start. None by default.
    static void setUpdateObserver(std::function<void(bool updating)> observer);
};

// Great-circle distance in metres between two fixes.
double distanceMetres(const LocationFix& a, const LocationFix& b);

}  // namespace platform::device
