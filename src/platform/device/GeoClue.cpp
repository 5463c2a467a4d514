// GeoClue2's client as the position source.
#include "platform/device/GeoClue.h"

#include <memory>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/device/Location.h"
#include "platform/log/Log.h"

namespace platform::device {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManager = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClient = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocation = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr auto kCallTimeout = std::chrono::seconds(10);
constexpr std::uint32_t kAccuracyExact = 8;  // GClueAccuracyLevel

using Properties = std::map<std::string, sdbus::Variant>;

class GeoClueSource : public std::enable_shared_from_this<GeoClueSource> {
  public:
    GeoClueSource(std::shared_ptr<dbus::Bus> bus, std::string desktopId)
        : bus_(std::move(bus)),
          desktopId_(std::move(desktopId)),
          queue_(std::make_shared<SerialQueue>("device.geoclue")) {}

    ~GeoClueSource() {
        queue_->sync([this] {
            clientMatch_.reset();
            matches_.clear();
        });
    }

    // Follows GeoClue on the bus and asks it for a client.
    void setUp() {
        std::weak_ptr<GeoClueSource> weak = weak_from_this();
        auto queue = queue_;
        queue_->async([this, weak, queue] {
            matches_.push_back(bus_->followService(kService, [weak, queue](bool present) {
                queue->async([weak, present] {
                    if (auto self = weak.lock()) self->presence(present);
                });
            }));
            getClient();
        });
    }

    // A service starts updating (the first or another one), or the last one stops. A start asks
    // again what failed before: GeoClue that left or refused this application is asked once more,
    // and only its answer says no. A service that starts while the client runs gets the client's
    // location now, as GeoClue only speaks again when the location changes.
    void updating(bool on) {
        queue_->async([self = shared_from_this(), on] {
            self->wanted_ = on;
            if (on) {
                self->told_ = false;
                self->mayRestart_ = true;
            }
            // The bus is gone: the listener hears it now.
            if (on && self->bus_->gone()) return LocationSource::deliverError(kLocationUnknown);
            // GeoClue exited since (the bus starts it again when called), or was not found: a
            // client is asked for again, and started once it is there.
            if (on && self->client_.empty()) return self->getClient();
            if (on && self->started_ && !self->location_.empty()) self->read(self->location_);
            self->apply();
        });
    }

  private:
    using Then = std::function<void(GeoClueSource&, sdbus::MethodReply*, const std::optional<dbus::CallError>&)>;

    // Asks GeoClue for a client: it is named and asked for the exact level, then started if
    // somebody already listens. One question at a time: the call that starts GeoClue is sent
    // once, not again when GeoClue comes up for it.
    void getClient() {
        if (asking_) return;
        asking_ = true;
        auto call = bus_->methodCall(kService, kManagerPath, kManager, "GetClient");
        auto path = std::make_shared<std::string>();
        then(
            call,
            [path](GeoClueSource& self, sdbus::MethodReply*, const std::optional<dbus::CallError>& error) {
                self.asking_ = false;
                if (error) return self.unavailable(*error);
                if (self.failure_ == kLocationUnknown) {
                    LocationSource::setServicesEnabled(true);
                    self.failure_.reset();
                }
                auto use = self.bus_->use();
                if (!use) return;  // the bus is closing
                self.client_ = *path;
                ++self.clientNumber_;
                self.follow();
                self.set("DesktopId", sdbus::Variant(self.desktopId_));
                self.set("RequestedAccuracyLevel", sdbus::Variant(kAccuracyExact));
                self.set("DistanceThreshold", sdbus::Variant(std::uint32_t(0)));
                log::info("location") << "following GeoClue's client " << *path;
                self.apply();
            },
            [path](sdbus::MethodReply& reply) {
                sdbus::ObjectPath client;
                reply >> client;
                *path = client;
            });
    }

    // GeoClue came up (a new client is asked for) or left: its client is gone. It leaves when idle
    // and the bus starts it again on the next call, so location services stay on; an update under
    // way hears that no location is known for now, and has the bus start GeoClue again for it (a
    // crash, a stop, an idle exit that met its Start): once, until a fix or a new start of updates
    // comes, so a GeoClue that dies at every start is not started over and over. After a refusal
    // its leaving changes nothing: the person is asked again at the next start of updates only. A
    // bus that went away turns location services off.
    void presence(bool present) {
        if (present) return getClient();
        clientMatch_.reset();
        client_.clear();
        location_.clear();
        ++clientNumber_;
        started_ = false;
        const bool refused = failure_ == kLocationDenied && !bus_->gone();
        if (bus_->gone()) {
            log::warning("location") << "GeoClue left with the system bus: location services are off";
            LocationSource::setServicesEnabled(false);
            failure_ = kLocationUnknown;
        } else {
            log::info("location") << "GeoClue left the bus";
        }
        if (refused) return;
        noLocationForNow();
        if (wanted_ && mayRestart_ && !bus_->gone()) {
            mayRestart_ = false;
            getClient();
        }
    }

    // The services updating hear once that no location is known for now.
    void noLocationForNow() {
        if (!wanted_ || told_) return;
        told_ = true;
        LocationSource::deliverError(kLocationUnknown);
    }

    // Sends `call`; `read` runs on the bus's thread with the reply, `then` on the queue.
    void then(sdbus::MethodCall& call, Then next, std::function<void(sdbus::MethodReply&)> read = {},
              dbus::Bus::Target target = dbus::Bus::Target::lasting) {
        std::weak_ptr<GeoClueSource> weak = weak_from_this();
        auto queue = queue_;
        bus_->callAsync(
            call, kCallTimeout,
            [weak, queue, next, read](sdbus::MethodReply& reply, const std::optional<dbus::CallError>& error) {
                if (!error && read) read(reply);
                queue->async([weak, next, error] {
                    if (auto self = weak.lock()) next(*self, nullptr, error);
                });
            },
            target);
    }

    // GeoClue's agent refused this application (asked again at the next start of updates), or
    // GeoClue cannot be reached or started.
    void unavailable(const dbus::CallError& error) {
        if (error.accessDenied()) {
            log::warning("location") << "GeoClue refused this application (" << error.text() << ")";
            LocationSource::setAuthorizationStatus(LocationAuthorization::denied);
            failure_ = kLocationDenied;
            if (wanted_) LocationSource::deliverError(kLocationDenied);
            return;
        }
        log::warning("location") << "GeoClue is not available (" << error.text() << "): location services are off";
        LocationSource::setServicesEnabled(false);
        failure_ = kLocationUnknown;
        noLocationForNow();
    }

    void set(const std::string& name, const sdbus::Variant& value) {
        auto call = bus_->methodCall(kService, client_, kProperties, "Set");
        call << std::string(kClient) << name << value;
        then(call, [name](GeoClueSource&, sdbus::MethodReply*, const std::optional<dbus::CallError>& error) {
            if (error) log::warning("location") << "GeoClue refused " << name << ": " << error->text();
        });
    }

    // The client's locations, from GeoClue itself.
    void follow() {
        std::weak_ptr<GeoClueSource> weak = weak_from_this();
        auto queue = queue_;
        try {
            clientMatch_ = bus_->addServiceMatch(
                kService, std::string("interface='") + kClient + "',member='LocationUpdated',path='" + client_ + "'",
                [weak, queue](sdbus::Message& message) {
                    sdbus::ObjectPath old, now;
                    message >> old >> now;
                    queue->async([weak, location = std::string(now)] {
                        if (auto self = weak.lock()) self->read(location);
                    });
                });
        } catch (const sdbus::Error& e) {
            log::warning("location") << "GeoClue's updates cannot be followed: " << e.getName();
        }
    }

    // Starts or stops the client to match whether somebody listens. A Start GeoClue takes after
    // refusing this application gives the authorisation back.
    void apply() {
        if (client_.empty() || wanted_ == started_) return;
        started_ = wanted_;
        const bool start = wanted_;
        if (!start) location_.clear();  // a stopped client's location ages
        auto call = bus_->methodCall(kService, client_, kClient, start ? "Start" : "Stop");
        then(call, [start, client = clientNumber_](GeoClueSource& self, sdbus::MethodReply*,
                                                   const std::optional<dbus::CallError>& error) {
            if (client != self.clientNumber_) return;  // that client is gone since
            if (!error) {
                if (start && self.failure_ == kLocationDenied) {
                    log::info("location") << "GeoClue allows this application again";
                    self.failure_.reset();
                    LocationSource::setAuthorizationStatus(LocationAuthorization::whenInUse);
                }
                return;
            }
            self.started_ = false;
            // GeoClue that left meanwhile is followed to its return; only its answer says no.
            if (error->serviceAbsent() || error->timedOut()) {
                log::warning("location") << "GeoClue did not " << (start ? "start" : "stop") << " its client ("
                                         << error->text() << ")";
                if (start) self.noLocationForNow();
                return;
            }
            if (start) self.unavailable(*error);
        });
    }

    // Reads a location of the client and delivers it; each updating service's distance filter
    // decides whether it is news. GeoClue makes a new location object for every location: no proxy
    // stays behind for it.
    void read(const std::string& location) {
        if (started_) location_ = location;
        auto call = bus_->methodCall(kService, location, kProperties, "GetAll");
        call << std::string(kLocation);
        auto fix = std::make_shared<LocationFix>();
        then(
            call,
            [fix](GeoClueSource& self, sdbus::MethodReply*, const std::optional<dbus::CallError>& error) {
                if (error) {
                    log::warning("location") << "GeoClue's location went away: " << error->text();
                    return;
                }
                self.told_ = false;
                self.mayRestart_ = true;
                LocationSource::deliver({*fix});
            },
            [fix](sdbus::MethodReply& reply) {
                Properties p;
                reply >> p;
                fix->latitude = dbus::entry<double>(p, "Latitude").value_or(0);
                fix->longitude = dbus::entry<double>(p, "Longitude").value_or(0);
                // GeoClue gives the lowest double for an unknown altitude, a negative value for
                // an unknown speed or heading.
                double altitude = dbus::entry<double>(p, "Altitude").value_or(0);
                fix->altitude = altitude < -1e300 ? 0 : altitude;
                fix->speed = std::max(-1.0, dbus::entry<double>(p, "Speed").value_or(-1));
                fix->course = std::max(-1.0, dbus::entry<double>(p, "Heading").value_or(-1));
            },
            dbus::Bus::Target::passing);
    }

    std::shared_ptr<dbus::Bus> bus_;
    const std::string desktopId_;
    std::shared_ptr<SerialQueue> queue_;
    std::vector<sdbus::Slot> matches_;
    sdbus::Slot clientMatch_;  // LocationUpdated of client_
    std::string client_;       // the client's path once GeoClue gave one
    std::string location_;     // the started client's newest location (its last LocationUpdated)
    bool wanted_ = false;
    bool started_ = false;
    bool asking_ = false;             // a GetClient is on its way
    std::uint64_t clientNumber_ = 0;  // counts the clients taken and lost: a reply about another is stale
    bool told_ = false;               // the services updating heard that no location is known for now
    bool mayRestart_ = false;         // GeoClue leaving may be started again by the bus
    std::optional<int> failure_;      // why GeoClue cannot give positions, once known
};

std::shared_ptr<GeoClueSource> gInstalled;  // main thread

}  // namespace

bool installLocationBackend(const LocationSettings& settings, std::string& description, std::string& error) {
    if (settings.backend == "simulated") {
        LocationSource::setUpdateObserver(nullptr);
        gInstalled.reset();
        description = "simulated source";
        return true;
    }
    if (settings.backend != "geoclue") {
        error = "unknown location backend \"" + settings.backend + "\" (simulated or geoclue)";
        return false;
    }
    std::string why;
    auto bus = dbus::Bus::open(settings.bus, why);
    if (!bus) {
        log::warning("location") << "no system bus (" << why << "): location services are off";
        LocationSource::setServicesEnabled(false);
        description = "none (no system bus)";
        return true;
    }
    // GeoClue's agent decides when the client starts; asking the person first answers "when in use".
    LocationSource::setPromptAnswer(LocationAuthorization::whenInUse);
    gInstalled = std::make_shared<GeoClueSource>(std::move(bus), settings.desktopId);
    gInstalled->setUp();
    LocationSource::setUpdateObserver([source = std::weak_ptr<GeoClueSource>(gInstalled)](bool updating) {
        if (auto s = source.lock()) s->updating(updating);
    });
    description = "GeoClue2 (desktop id \"" + settings.desktopId + "\")";
    return true;
}

}  // namespace platform::device
