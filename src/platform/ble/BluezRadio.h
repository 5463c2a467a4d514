// The BlueZ backend of the central: BlueZ's D-Bus interfaces (org.bluez: Adapter1, Device1,
// GattService1, GattCharacteristic1) on the system bus. The adapter's presence and power are
// the central's state; discovery reports the devices BlueZ sees with their name, services
// and RSSI; a link is Device1.Connect; services and characteristics come from BlueZ's object
// tree once the device's services are resolved; reads, writes (with response: "request",
// without: "command") and notifications (StartNotify and the value's property changes) go to
// the characteristic objects. BlueZ's errors become the central's. A scan or a connection asked
// while BlueZ is away (bluetoothd stopped or crashed) makes one call that lets the bus start it,
// and goes ahead once BlueZ is back with its adapter on; one line says so if it cannot be started.
// A connection to a device BlueZ does not list (a bluetoothd started afresh) looks for it by a
// discovery, and fails if it is not heard within a connection's time. Every call is asynchronous
// and everything the backend keeps lives on its own queue ("ble.bluez").
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ble/Radio.h"
#include "platform/dbus/Bus.h"

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

namespace platform::ble {

// The identifier a central gives the device with this Bluetooth address ("AA:BB:CC:DD:EE:FF"):
// stable for the address, its last 12 digits the address's.
Uuid identifierForAddress(const std::string& address);

// The radio `mpos.json` chooses: section "ble", {"backend": "simulated" | "bluez", "adapter": "hci0"}.
struct BackendSettings {
    std::string backend = "simulated";
    std::string adapter = "hci0";
    dbus::BusSettings bus;  // the system bus unless a test points elsewhere
};
// Installs the radio the settings name for new centrals. False (and `error`) for an unknown
// backend; an unreachable bus, an absent BlueZ or adapter is no error here: the central then
// reports "unsupported", with one log line.
bool installBackend(const BackendSettings& settings, std::string& error);

class BluezRadio : public Radio, public std::enable_shared_from_this<BluezRadio> {
  public:
    // A radio on BlueZ's adapter `adapter`; one whose bus cannot be reached reads as unsupported.
    static std::shared_ptr<BluezRadio> create(const std::string& adapter, const dbus::BusSettings& bus,
                                              std::string& error);
    ~BluezRadio() override;
    std::string name() const override;

    // Waits until everything already handed to the backend's queue has run (tests).
    void sync();

  private:
    struct DeviceInfo {
        std::string path;
        std::string address;
        Uuid identifier = Uuid::UUIDWithString("0000");
        std::optional<std::string> name;
        std::optional<int> rssi;
        std::vector<Uuid> uuids;
        bool connected = false;
        bool resolved = false;
    };
    struct GattService {
        std::string device;
        Uuid uuid = Uuid::UUIDWithString("0000");
    };
    struct GattCharacteristic {
        std::string service;
        Uuid uuid = Uuid::UUIDWithString("0000");
        std::uint8_t properties = 0;
        int mtu = 0;
    };
    struct Scan {
        std::weak_ptr<CentralManager> central;
        std::optional<std::vector<Uuid>> filter;
        ScanOptions options;
        std::set<Uuid> reported;
    };
    struct Link {
        std::weak_ptr<CentralManager> central;
        std::shared_ptr<Peripheral> peripheral;
        bool up = false;
        bool connecting = false;
        std::uint64_t attempt = 0;                        // the Connect or the look-out under way: only it ends it
        std::shared_ptr<Timer> search;                    // while the device BlueZ does not list is looked for
        std::set<std::string> notifying;                  // characteristic paths
        std::vector<std::function<void()>> whenResolved;  // discoveries waiting for the services
    };
    // What the backend reads of an interface's properties, read on the bus's thread: nothing of
    // the D-Bus library's own types reaches the queue. A property that is absent or of another
    // type is not read.
    struct Reading {
        std::optional<bool> powered;
        std::optional<std::string> address;
        std::optional<std::string> name;
        std::optional<int> rssi;
        bool rssiGone = false;    // RSSI invalidated: BlueZ hears the device no more
        bool advertised = false;  // manufacturer or service data came with it
        std::optional<std::vector<std::string>> uuids;
        std::optional<bool> connected;
        std::optional<bool> servicesResolved;
        std::optional<std::string> uuid;    // a service's or a characteristic's
        std::optional<std::string> parent;  // a service's Device, a characteristic's Service
        std::optional<std::vector<std::string>> flags;
        std::optional<int> mtu;
        std::optional<Bytes> value;
    };
    using Properties = std::map<std::string, sdbus::Variant>;
    using Interfaces = std::map<std::string, Reading>;
    static Reading reading(const Properties& properties, const std::vector<std::string>& invalidated = {});
    static Interfaces readings(const std::map<std::string, Properties>& interfaces);

    BluezRadio(std::string adapter, std::shared_ptr<dbus::Bus> bus);
    void start();

    void post(std::function<void()> task) override;
    void deliver(const std::shared_ptr<CentralManager>& central, std::function<void()> task) override;
    void attach(const std::shared_ptr<CentralManager>& central) override;
    void detach(const CentralManager* central) override;
    void scan(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
              ScanOptions options) override;
    void stopScan(const CentralManager* central) override;
    void scanWhileOff(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
                      ScanOptions options) override;
    void connectWhileOff(const std::shared_ptr<CentralManager>& central,
                         const std::shared_ptr<Peripheral>& peripheral) override;
    void connect(const std::shared_ptr<CentralManager>& central,
                 const std::shared_ptr<Peripheral>& peripheral) override;
    void cancel(const std::shared_ptr<CentralManager>& central, const std::shared_ptr<Peripheral>& peripheral) override;
    std::vector<std::shared_ptr<Peripheral>> retrieve(const std::shared_ptr<CentralManager>& central,
                                                      const std::vector<Uuid>& identifiers) override;
    std::vector<std::shared_ptr<Peripheral>> connectedPeripherals(const CentralManager* central) override;
    void discoverServices(const std::shared_ptr<Peripheral>& peripheral,
                          std::optional<std::vector<Uuid>> filter) override;
    void discoverCharacteristics(const std::shared_ptr<Peripheral>& peripheral, const std::shared_ptr<Service>& service,
                                 std::optional<std::vector<Uuid>> filter) override;
    void read(const std::shared_ptr<Peripheral>& peripheral,
              const std::shared_ptr<Characteristic>& characteristic) override;
    void write(const std::shared_ptr<Peripheral>& peripheral, const std::shared_ptr<Characteristic>& characteristic,
               Bytes data, WriteType type) override;
    void setNotify(const std::shared_ptr<Peripheral>& peripheral, const std::shared_ptr<Characteristic>& characteristic,
                   bool enabled) override;

    // On the backend's queue.
    void call(sdbus::MethodCall& call, std::chrono::milliseconds timeout,
              std::function<void(sdbus::MethodReply&, const std::optional<dbus::CallError>&)> handler);
    void load();
    void loaded(std::map<std::string, Interfaces> objects);
    // BlueZ is away: one call that has the bus start it, for `what` (a scan, a connection).
    bool wake(const char* what);
    // BlueZ was read (or could not be, `why`): what waited for it is carried out if the radio is
    // on, else dropped with one line.
    void settleWaiting(const std::string& why = {});
    void clearTree();
    void interfacesAdded(const std::string& path, const Interfaces& interfaces);
    void interfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces);
    void propertiesChanged(const std::string& path, const std::string& interface, const Reading& changed);
    void ownerChanged(bool present);
    void updateState();
    void setState(ManagerState state);
    void updateDiscovery();
    void reportToScans(const DeviceInfo& device);
    void report(Scan& scan, const DeviceInfo& device);
    void startConnecting(const Uuid& identifier);
    // The link waits for a device BlueZ does not list: a discovery looks for it, for a while.
    void lookFor(const Uuid& identifier);
    // The link looks for its device no more (found, connected or ended).
    void stopLooking(Link& link);
    // The attempt to connect fails: the link is dropped and its central hears `error`.
    void failConnecting(std::map<Uuid, Link>::iterator link, Error error);
    void endLink(const Uuid& identifier, std::optional<Error> error, bool callback);
    void resolved(const std::string& devicePath);
    Link* linkOf(const std::shared_ptr<Peripheral>& peripheral);
    const DeviceInfo* deviceWith(const Uuid& identifier) const;
    std::string servicePath(const std::string& devicePath, const Uuid& uuid) const;
    std::string characteristicPath(const std::shared_ptr<Peripheral>& peripheral,
                                   const std::shared_ptr<Characteristic>& characteristic) const;

    const std::string adapter_;
    const std::string adapterPath_;
    std::shared_ptr<dbus::Bus> bus_;  // none when the bus could not be reached
    std::string busError_;
    std::shared_ptr<SerialQueue> queue_;
    std::vector<sdbus::Slot> matches_;
    // The backend's view (its queue only).
    bool bluezPresent_ = false;
    bool bluezSeen_ = false;        // BlueZ answered once: losing it now is Bluetooth going off
    std::uint64_t attempts_ = 0;    // Connect calls sent, numbering them
    bool loading_ = false;          // a GetManagedObjects is on its way
    bool ownerPresent_ = false;     // BlueZ has come up on the bus, as last heard
    std::uint64_t departures_ = 0;  // how often BlueZ left the bus
    bool adapterPresent_ = false;
    bool powered_ = false;
    bool discovering_ = false;
    // What the discovery under way looks for: the services (none: any device) and whether it
    // reports a device each time it is heard.
    struct Discovery {
        bool duplicates = false;
        std::vector<std::string> uuids;
        bool operator==(const Discovery&) const = default;
    };
    Discovery discovery_;
    ManagerState state_ = ManagerState::unknown;
    std::map<std::string, DeviceInfo> devices_;  // by object path
    std::map<std::string, GattService> services_;
    std::map<std::string, GattCharacteristic> characteristics_;
    std::vector<std::weak_ptr<CentralManager>> centrals_;
    std::map<const CentralManager*, Scan> scans_;
    std::map<Uuid, Link> links_;  // by device identifier
    // Asked while BlueZ was away, carried out once it is back and powered on.
    std::map<const CentralManager*, Scan> waitingScans_;
    std::vector<std::pair<std::weak_ptr<CentralManager>, std::shared_ptr<Peripheral>>> waitingConnects_;
};

}  // namespace platform::ble
