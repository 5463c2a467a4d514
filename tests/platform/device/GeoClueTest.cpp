// The position through GeoClue2, played by a python3-dbusmock object on a private bus with
// GeoClue's manager, client and location: the client runs while a service updates and its
// locations become fixes, a service that starts while it runs getting its current one; a refusing
// agent is "denied" until it consents to a later start, and is asked again only by a start of
// updates; a GeoClue the bus cannot start turns location off. GeoClue that leaves or is handed on
// is followed to its successor; GeoClue started by the bus is started again by the next update
// after it exits when idle, and at once for a service still updating when it dies. No proxy stays
// behind for the locations.
#include "platform/device/GeoClue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/core/Activity.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/dbus/Bus.h"
#include "platform/dbus/testing/PrivateBus.h"
#include "platform/device/Location.h"
#include "platform/log/Capture.h"

namespace platform::device {
namespace {

constexpr const char* kGeoClue = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* kClient = "org.freedesktop.GeoClue2.Client";

class Listener : public LocationServiceDelegate {
  public:
    void didUpdateLocations(const std::vector<LocationFix>& fixes) override {
        std::lock_guard lock(mutex);
        for (const auto& f : fixes) this->fixes.push_back(f);
    }
    void didFailWithError(int code) override {
        std::lock_guard lock(mutex);
        errors.push_back(code);
    }
    std::size_t fixCount() {
        std::lock_guard lock(mutex);
        return fixes.size();
    }
    std::mutex mutex;
    std::vector<LocationFix> fixes;
    std::vector<int> errors;
};

class GeoClueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::bindMainThread();
        LocationSource::reset();
        ASSERT_FALSE(bus_.address().empty()) << bus_.error();
        service_->setDelegate(listener_);
    }
    void TearDown() override {
        service_->stopUpdatingLocation();
        uninstall();
        RunLoop::main().clear();
    }
    // Ends a round's GeoClue and waits for its name to go, so that the next round's calls reach the
    // GeoClue the bus starts for them rather than one on its way out. GeoClue answers every call
    // of the round's first (the Stop of the updates just stopped): one that reached the bus after
    // it had gone would have the bus start it again, with this round's Start, for the next round.
    void endGeoClue() {
        ASSERT_TRUE(runMainUntil([] { return Activity::busy() == 0; }));
        bus_.stopMocks();
        ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner(kGeoClue); }));
    }
    // Back to the simulated source in its start state: the backend of a round before hears
    // GeoClue no more, so what location services read next is the next backend's doing.
    static void uninstall() {
        std::string description, error;
        installLocationBackend({}, description, error);
        LocationSource::reset();
    }

    // GeoClue with one client whose Start runs `start` (python code); GetClient answers the
    // client's path, as a string when `clientSignature` says so.
    void startGeoClue(const std::string& start, const std::string& clientSignature = "o") {
        ASSERT_TRUE(bus_.startTemplate(MPOS_TEST_SERVICES "/geoclue2.py", "org.freedesktop.GeoClue2",
                                       nlohmann::json{{"start", start},
                                                      {"clientSignature", clientSignature},
                                                      {"getClient", std::string("ret = '") + kClientPath + "'"}}
                                           .dump()))
            << bus_.error();
    }
    // GeoClue whose client's Start gives `start`'s location, started by the bus when first called;
    // with `idle`, it exits that many seconds after its last call while its client is not
    // started. `templateFile` other than GeoClue's plays a GeoClue that cannot start.
    void activatableGeoClue(const std::string& start, std::optional<double> idle,
                            const std::string& templateFile = "/geoclue2.py") {
        nlohmann::json parameters{{"start", start}, {"getClient", std::string("ret = '") + kClientPath + "'"}};
        if (idle) parameters["idle"] = *idle;
        ASSERT_TRUE(
            bus_.activatableTemplate(MPOS_TEST_SERVICES + templateFile, "org.freedesktop.GeoClue2", parameters.dump()))
            << bus_.error();
    }
    std::vector<std::string> managerCalls() { return calls(kManagerPath); }
    long startsOfClient() {
        auto names = calls(kClientPath);
        return std::count(names.begin(), names.end(), "Start");
    }
    std::vector<std::string> calls(const std::string& path) {
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.GeoClue2", path);
        std::vector<sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>> calls;
        proxy->callMethod("GetCalls").onInterface("org.freedesktop.DBus.Mock").storeResultsTo(calls);
        std::vector<std::string> names;
        for (const auto& c : calls) names.push_back(std::get<1>(c));
        return names;
    }
    template <typename... Args>
    void mock(const std::string& path, const std::string& method, const Args&... args) {
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.GeoClue2", path);
        proxy->callMethod(method).onInterface("org.freedesktop.DBus.Mock").withArguments(args...);
    }
    template <typename T>
    T clientProperty(const std::string& name) {
        auto connection = sdbus::createSessionBusConnectionWithAddress(bus_.address());
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.GeoClue2", kClientPath);
        return proxy->getProperty(name).onInterface(kClient).get<T>();
    }
    void install(const std::string& desktopId = "mpos") {
        std::string description, error;
        ASSERT_TRUE(installLocationBackend({"geoclue", bus_.settings(), desktopId}, description, error)) << error;
        EXPECT_EQ(description, "GeoClue2 (desktop id \"" + desktopId + "\")");
    }
    std::size_t fixes() { return listener_->fixCount(); }
    std::vector<int> errors() {
        std::lock_guard lock(listener_->mutex);
        return listener_->errors;
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    ScopedClock scopedClock_{clock_};
    dbus::testing::PrivateBus bus_;
    std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
    std::shared_ptr<LocationService> service_ = LocationService::create();
};

TEST_F(GeoClueTest, LocationsOfTheClientBecomeFixesWhileAServiceUpdates) {
    // GeoClue is started by the bus for the first call, and asked for one client.
    activatableGeoClue(
        "self.AddObject('/org/freedesktop/GeoClue2/Location/1', 'org.freedesktop.GeoClue2.Location', "
        "{'Latitude': dbus.Double(22.5431), 'Longitude': dbus.Double(114.0579), 'Accuracy': dbus.Double(10.0), "
        "'Altitude': dbus.Double(-1.7976931348623157e308), 'Speed': dbus.Double(1.5), 'Heading': dbus.Double(-1.0)}, "
        "[])\n"
        "self.EmitSignal('org.freedesktop.GeoClue2.Client', 'LocationUpdated', 'oo', "
        "[dbus.ObjectPath('/'), dbus.ObjectPath('/org/freedesktop/GeoClue2/Location/1')])\n",
        std::nullopt);
    install("com.example.Till");  // the id of the .desktop file the configuration names
    service_->requestWhenInUseAuthorization();
    ASSERT_TRUE(
        runMainUntil([] { return LocationService::authorizationStatus() == LocationAuthorization::whenInUse; }));
    service_->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return fixes() == 1; }));
    {
        std::lock_guard lock(listener_->mutex);
        const auto& fix = listener_->fixes[0];
        EXPECT_DOUBLE_EQ(fix.latitude, 22.5431);
        EXPECT_DOUBLE_EQ(fix.longitude, 114.0579);
        EXPECT_EQ(fix.altitude, 0);  // unknown
        EXPECT_DOUBLE_EQ(fix.speed, 1.5);
        EXPECT_EQ(fix.course, -1);  // unknown
    }
    // The client was named and asked for the exact level before it started.
    EXPECT_EQ(clientProperty<std::string>("DesktopId"), "com.example.Till");
    EXPECT_EQ(clientProperty<std::uint32_t>("RequestedAccuracyLevel"), 8u);
    EXPECT_EQ(managerCalls(), std::vector<std::string>{"GetClient"});
}

TEST_F(GeoClueTest, ARefusingAgentOrNoGeoClue) {
    struct Case {
        const char* name;
        bool geoclue;
        const char* clientSignature;
        int error;
        const char* logged;
    } cases[] = {
        {"refused", true, "o", kLocationDenied, "GeoClue refused this application"},
        {"absent", false, "o", kLocationUnknown, "GeoClue is not available"},
        {"a client of another type", true, "s", kLocationUnknown, "GeoClue is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uninstall();
        listener_->errors.clear();
        if (c.geoclue)
            startGeoClue(
                "raise dbus.exceptions.DBusException('not allowed', name='org.freedesktop.DBus.Error.AccessDenied')",
                c.clientSignature);
        log::Capture capture;
        install();
        service_->requestWhenInUseAuthorization();
        service_->startUpdatingLocation();
        ASSERT_TRUE(runMainUntil([&] { return capture.contains(c.logged); }));
        ASSERT_TRUE(runMainUntil([&] { return !errors().empty(); }));
        EXPECT_EQ(errors().at(0), c.error);
        if (c.error == kLocationDenied)
            EXPECT_EQ(LocationService::authorizationStatus(), LocationAuthorization::denied);
        else
            EXPECT_FALSE(LocationService::locationServicesEnabled());
        service_->stopUpdatingLocation();
        ASSERT_NO_FATAL_FAILURE(endGeoClue());
    }
}

// GeoClue's Start: a location at 22.5431, 114.0579 and its LocationUpdated.
const char* kStartWithALocation =
    "self.AddObject('/org/freedesktop/GeoClue2/Location/1', 'org.freedesktop.GeoClue2.Location', "
    "{'Latitude': dbus.Double(22.5431), 'Longitude': dbus.Double(114.0579)}, [])\n"
    "self.EmitSignal('org.freedesktop.GeoClue2.Client', 'LocationUpdated', 'oo', "
    "[dbus.ObjectPath('/'), dbus.ObjectPath('/org/freedesktop/GeoClue2/Location/1')])\n";

TEST_F(GeoClueTest, OnlyGeoClueGivesLocationsAndAnUpdateOfAnotherShapeCostsItselfOnly) {
    startGeoClue(kStartWithALocation);
    install();
    service_->requestWhenInUseAuthorization();
    service_->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return fixes() == 1; }));
    mock(kManagerPath, "AddObject", std::string("/org/freedesktop/GeoClue2/Location/2"),
         std::string("org.freedesktop.GeoClue2.Location"),
         std::map<std::string, sdbus::Variant>{{"Latitude", sdbus::Variant(31.2304)},
                                               {"Longitude", sdbus::Variant(121.4737)}},
         std::vector<sdbus::Struct<std::string, std::string, std::string, std::string>>{});

    // Another program says the client has a location; GeoClue sends an update of another
    // shape, then the next location.
    dbus::testing::Client other(bus_.address());
    auto updated = [](const char* location) {
        return std::vector<sdbus::Variant>{sdbus::Variant(sdbus::ObjectPath("/")),
                                           sdbus::Variant(sdbus::ObjectPath(location))};
    };
    other.spoof(kClientPath, kClient, "LocationUpdated", [](sdbus::Signal& s) {
        s << sdbus::ObjectPath("/") << sdbus::ObjectPath("/org/freedesktop/GeoClue2/Location/1");
    });
    log::Capture capture;
    other.call("org.freedesktop.GeoClue2", kClientPath, "org.freedesktop.DBus.Mock", "EmitSignal", std::string(kClient),
               std::string("LocationUpdated"), std::string("o"),
               std::vector<sdbus::Variant>{sdbus::Variant(sdbus::ObjectPath("/"))});
    other.call("org.freedesktop.GeoClue2", kClientPath, "org.freedesktop.DBus.Mock", "EmitSignal", std::string(kClient),
               std::string("LocationUpdated"), std::string("oo"), updated("/org/freedesktop/GeoClue2/Location/2"));
    ASSERT_TRUE(runMainUntil([&] {
        std::lock_guard lock(listener_->mutex);
        return !listener_->fixes.empty() && listener_->fixes.back().latitude == 31.2304;
    }));
    EXPECT_EQ(fixes(), 2u);
    EXPECT_TRUE(capture.contains("a message of another shape than expected was dropped"));
}

TEST_F(GeoClueTest, GeoClueLeavingOrHandedOnIsNoLocationForNowAndItsSuccessorIsFollowed) {
    for (bool handedOn : {false, true}) {
        SCOPED_TRACE(handedOn ? "handed on" : "leaves");
        uninstall();
        listener_->errors.clear();
        startGeoClue(kStartWithALocation);
        install();
        service_->requestWhenInUseAuthorization();
        service_->startUpdatingLocation();
        ASSERT_TRUE(runMainUntil([&] { return fixes() == 1; }));

        if (handedOn) {
            startGeoClue(kStartWithALocation);  // takes the name from the first
        } else {
            bus_.stopMocks();
            ASSERT_TRUE(runMainUntil([&] { return errors() == std::vector<int>{kLocationUnknown}; }));
            startGeoClue(kStartWithALocation);
        }
        // A new client, started for the service still updating; location services stayed on.
        ASSERT_TRUE(runMainUntil([&] { return fixes() == 2; }));
        EXPECT_EQ(errors(), std::vector<int>{kLocationUnknown});
        EXPECT_TRUE(LocationService::locationServicesEnabled());
        service_->stopUpdatingLocation();
        ASSERT_NO_FATAL_FAILURE(endGeoClue());
        std::lock_guard lock(listener_->mutex);
        listener_->fixes.clear();
    }
}

TEST_F(GeoClueTest, GeoClueThatDiesWhileAServiceUpdatesIsStartedAgainByTheBus) {
    // Killed after its first fix; or exiting as the first Start reaches it, without answering (an
    // idle exit that meets the call), the GeoClue the bus starts next answering.
    const std::string mark = ::testing::TempDir() + "geoclue-exited-" + std::to_string(getpid());
    struct Case {
        const char* name;
        std::string start;
        std::size_t fixesBefore;
    } cases[] = {
        {"killed", kStartWithALocation, 1},
        {"exits at Start",
         "import os\nif not os.path.exists('" + mark + "'):\n    open('" + mark + "', 'w').close()\n    os._exit(0)\n" +
             kStartWithALocation,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uninstall();
        listener_->errors.clear();
        listener_->fixes.clear();
        std::remove(mark.c_str());
        activatableGeoClue(c.start, std::nullopt);
        install();
        service_->requestWhenInUseAuthorization();
        service_->startUpdatingLocation();
        if (c.fixesBefore) {
            ASSERT_TRUE(runMainUntil([&] { return fixes() == c.fixesBefore; }));
            bus_.stopMocks();
        }
        // The service still updating hears once that no location is known for now, and the next
        // fix comes from the GeoClue the bus started for it.
        ASSERT_TRUE(runMainUntil([&] { return fixes() == c.fixesBefore + 1; }));
        EXPECT_EQ(errors(), std::vector<int>{kLocationUnknown});
        EXPECT_TRUE(LocationService::locationServicesEnabled());
        EXPECT_EQ(managerCalls(), std::vector<std::string>{"GetClient"});
        service_->stopUpdatingLocation();
        ASSERT_NO_FATAL_FAILURE(endGeoClue());
    }
    std::remove(mark.c_str());
}

TEST_F(GeoClueTest, GeoClueIsAskedAgainAfterARefusalAndItsConsentGivesTheAuthorizationBack) {
    startGeoClue("raise dbus.exceptions.DBusException('not allowed', name='org.freedesktop.DBus.Error.AccessDenied')");
    install();
    service_->requestWhenInUseAuthorization();
    service_->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return errors() == std::vector<int>{kLocationDenied}; }));
    EXPECT_EQ(LocationService::authorizationStatus(), LocationAuthorization::denied);

    // Another service starts (a new sign-in, the first one still updating): GeoClue is asked
    // again, and refuses again.
    auto next = LocationService::create();
    next->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return errors().size() == 2; }));
    EXPECT_EQ(errors(), (std::vector<int>{kLocationDenied, kLocationDenied}));
    auto starts = calls(kClientPath);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), "Start"), 2);

    // The person allows the application in the desktop's settings; the next start gets a fix.
    mock(kClientPath, "AddMethod", std::string(kClient), std::string("Start"), std::string(""), std::string(""),
         std::string(kStartWithALocation));
    auto third = LocationService::create();
    third->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return fixes() == 1; }));
    EXPECT_EQ(LocationService::authorizationStatus(), LocationAuthorization::whenInUse);
    EXPECT_EQ(errors().size(), 2u);
    next->stopUpdatingLocation();
    third->stopUpdatingLocation();
}

TEST_F(GeoClueTest, AfterGeoClueExitsWhenIdleTheNextUpdateHasTheBusStartItAgain) {
    activatableGeoClue(kStartWithALocation, 1.0);
    log::Capture capture;
    install();
    service_->requestWhenInUseAuthorization();
    auto leaves = [&] {
        auto lines = capture.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("GeoClue left the bus") != std::string::npos; });
    };
    for (std::size_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Asked for a client at start-up or stopped by the last update: GeoClue exits when idle.
        ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner("org.freedesktop.GeoClue2"); }));
        ASSERT_TRUE(runMainUntil([&] { return leaves() == static_cast<long>(round + 1); }));
        EXPECT_TRUE(LocationService::locationServicesEnabled());
        service_->startUpdatingLocation();
        ASSERT_TRUE(runMainUntil([&] { return fixes() == round + 1; }));
        service_->stopUpdatingLocation();
    }

    // Once the bus cannot start it any more, the update fails and location services read off.
    ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner("org.freedesktop.GeoClue2"); }));
    activatableGeoClue(kStartWithALocation, 1.0, "/no-such-service.py");
    ASSERT_TRUE(runMainUntil([&] { return leaves() == 3; }));
    service_->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return errors() == std::vector<int>{kLocationUnknown}; }));
    EXPECT_FALSE(LocationService::locationServicesEnabled());
    EXPECT_TRUE(capture.contains("GeoClue is not available"));
    EXPECT_TRUE(errors().size() == 1 && fixes() == 2);
}

TEST_F(GeoClueTest, ASignInGetsTheClientsLocationWhileTheProcessWideUpdatesRun) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "GeoClue killed and started again before the sign-in" : "GeoClue as it was");
        uninstall();
        listener_->errors.clear();
        listener_->fixes.clear();
        activatableGeoClue(kStartWithALocation, std::nullopt);
        install();
        service_->requestWhenInUseAuthorization();
        // Start-up's updates, for the rest of the run: the process-wide service and its 1000 m.
        service_->setDistanceFilter(1000);
        service_->startUpdatingLocation();
        ASSERT_TRUE(runMainUntil([&] { return fixes() == 1; }));
        if (killed) {
            bus_.stopMocks();
            ASSERT_TRUE(runMainUntil([&] { return errors() == std::vector<int>{kLocationUnknown}; }));
            // The bus starts GeoClue again for the updates still running, and its client starts.
            ASSERT_TRUE(runMainUntil([&] { return bus_.hasOwner(kGeoClue) && startsOfClient() == 1; }));
        }

        // 3 s later a sign-in starts its own updates, with its 10 m.
        runMainFor(std::chrono::seconds(3));
        auto signIn = LocationService::create();
        auto heard = std::make_shared<Listener>();
        signIn->setDelegate(heard);
        signIn->setDistanceFilter(10);
        signIn->startUpdatingLocation();
        ASSERT_TRUE(runMainUntil([&] { return heard->fixCount() == 1; }));
        {
            std::lock_guard lock(heard->mutex);
            EXPECT_DOUBLE_EQ(heard->fixes[0].latitude, 22.5431);
            EXPECT_DOUBLE_EQ(heard->fixes[0].longitude, 114.0579);
        }
        signIn->stopUpdatingLocation();
        // The client's current location, without another Start; the process-wide service, within
        // its 1000 m, heard nothing new.
        EXPECT_EQ(startsOfClient(), 1);
        EXPECT_EQ(fixes(), 1u);
        service_->stopUpdatingLocation();
        service_->setDistanceFilter(0);
        ASSERT_NO_FATAL_FAILURE(endGeoClue());
    }
}

TEST_F(GeoClueTest, ARefusalIsAskedAgainOnlyByTheNextStartOfUpdates) {
    // GeoClue started by the bus, whose agent refuses this application; it exits when idle.
    activatableGeoClue(
        "raise dbus.exceptions.DBusException('not allowed', name='org.freedesktop.DBus.Error.AccessDenied')", 2.0);
    log::Capture capture;
    install();
    service_->requestWhenInUseAuthorization();
    service_->startUpdatingLocation();  // a sign-in's updates, which stop only on a fix
    ASSERT_TRUE(runMainUntil([&] { return errors() == std::vector<int>{kLocationDenied}; }));
    auto count = [&](const std::string& text) {
        auto lines = capture.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };

    // The refused client is not active: GeoClue exits when idle. Whatever the backend does of it
    // runs to its end: nobody is asked, and nothing is heard.
    ASSERT_TRUE(runMainUntil([&] { return !bus_.hasOwner(kGeoClue) && count("GeoClue left the bus") == 1; }));
    runMainFor(std::chrono::seconds(3));
    EXPECT_EQ(errors(), std::vector<int>{kLocationDenied});
    EXPECT_EQ(count("GeoClue refused this application"), 1);
    EXPECT_FALSE(bus_.hasOwner(kGeoClue));

    // The person signs in again: GeoClue is asked once more, and refuses once more.
    auto next = LocationService::create();
    next->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return errors().size() == 2; }));
    EXPECT_EQ(errors(), (std::vector<int>{kLocationDenied, kLocationDenied}));
    EXPECT_EQ(managerCalls(), std::vector<std::string>{"GetClient"});
    EXPECT_EQ(startsOfClient(), 1);
    next->stopUpdatingLocation();
}

TEST_F(GeoClueTest, ALocationLeavesNoProxyBehind) {
    startGeoClue("");  // the client starts; its locations come later
    install();
    service_->requestWhenInUseAuthorization();
    service_->startUpdatingLocation();
    ASSERT_TRUE(runMainUntil([&] { return clientProperty<bool>("Active"); }));
    const auto kept = dbus::Bus::keptProxies();  // GeoClue's lasting objects and the bus's

    // GeoClue names a new location object for every location.
    std::string previous = "/";
    for (std::size_t i = 1; i <= 50; ++i) {
        const std::string location = "/org/freedesktop/GeoClue2/Location/" + std::to_string(i);
        mock(kManagerPath, "AddObject", location, std::string("org.freedesktop.GeoClue2.Location"),
             std::map<std::string, sdbus::Variant>{{"Latitude", sdbus::Variant(22.5 + 0.001 * i)},
                                                   {"Longitude", sdbus::Variant(114.0)}},
             std::vector<sdbus::Struct<std::string, std::string, std::string, std::string>>{});
        mock(kClientPath, "EmitSignal", std::string(kClient), std::string("LocationUpdated"), std::string("oo"),
             std::vector<sdbus::Variant>{sdbus::Variant(sdbus::ObjectPath(previous)),
                                         sdbus::Variant(sdbus::ObjectPath(location))});
        ASSERT_TRUE(runMainUntil([&] { return fixes() == i; }));
        previous = location;
    }
    ASSERT_TRUE(runMainUntil([&] { return dbus::Bus::keptProxies() <= kept; }));
}

}  // namespace
}  // namespace platform::device
