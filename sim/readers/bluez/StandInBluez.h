// A stand-in bluetoothd for tests: it owns "org.bluez" on a test bus and exports BlueZ's
// documented objects (an object manager at "/", the adapter with Adapter1, a Device1 object
// for each device discovered, GattService1 and GattCharacteristic1 objects once a device's
// services are resolved) for emulated peripherals. The peripherals sit on a simulated radio
// of the stand-in's own; the stand-in reaches them as a central on that radio, so BlueZ's
// calls (StartDiscovery, Connect, ReadValue, WriteValue, StartNotify, ...) become the
// central's operations and the central's results become replies and property changes.
// Every signal it emits is followed by a ping to the clients that called it, and activity is
// held until the ping returns: a client has taken a signal in before a test's virtual clock
// may move on.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "platform/ble/CentralManager.h"
#include "platform/ble/PeripheralServer.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/dbus/Bus.h"

namespace platform {
class SerialQueue;
}

namespace sim::bluez {

class StandInBluez : public platform::ble::CentralManagerDelegate,
                     public platform::ble::PeripheralDelegate,
                     public std::enable_shared_from_this<StandInBluez> {
  public:
    // Joins the bus at `address` as "org.bluez" with adapter `adapter` (powered on). Nothing
    // (and `error`) when the bus cannot be joined. With `queue`, it waits in line for the name
    // while another bluetoothd has it, and gets it straight from that one when it leaves.
    static std::shared_ptr<StandInBluez> start(const std::string& address, std::string& error,
                                               const std::string& adapter = "hci0", bool queue = false);
    ~StandInBluez() override;

    // The Bluetooth address the stand-in gives a device: the last 12 digits of its identifier.
    static std::string addressOf(const platform::ble::Uuid& identifier);

    // The radio the emulated devices are put on (add, remove, faults).
    platform::ble::SimulatedRadio& radio() { return *radio_; }
    void add(const std::shared_ptr<platform::ble::PeripheralServer>& device) { radio_->add(device); }
    // Adapter1.Powered, as if switched on the machine.
    void setPowered(bool powered);
    // The device's RSSI as if heard again at `rssi` (a PropertiesChanged of RSSI, as each
    // advertisement brings while clients ask for duplicates).
    void heard(const platform::ble::Uuid& identifier, int rssi);
    // Connect is taken from now on but never answered, nor tried on the radio, as by a
    // bluetoothd that hangs on it.
    void holdConnects();
    // Answers the oldest Connect held: with the error `errorName` (a late failure), or, with none,
    // goes ahead with it as with a Connect not held.
    void releaseConnect(const std::string& errorName = {});
    // How many Connect calls are held now (taken in, not answered).
    std::size_t heldConnects();
    // Adapter1.Discovering: a StartDiscovery was carried out and no StopDiscovery since.
    bool discovering() const;
    // Removes the device's object (InterfacesRemoved), as bluetoothd does with a device it has not
    // heard for a while.
    void forget(const platform::ble::Uuid& identifier);
    // Signals of BlueZ's own whose bodies have another shape (InterfacesAdded, InterfacesRemoved
    // and PropertiesChanged with a lone string), as a faulty bluetoothd could send.
    void sendMalformed();
    // Leaves the bus, as a bluetoothd that stops.
    void stop();
    // Ends everything the stand-in does on the bus and its radio, and waits for it; the object
    // may then end on any thread (callbacks in flight hold it). Tests call it before their bus ends.
    void shutdown();

    // Waits until what the stand-in was handed so far has run (its signals are out).
    void sync();
    // BlueZ's methods called so far, oldest first ("Connect", "WriteValue request", ...).
    std::vector<std::string> calls() const;
    // The last discovery filter's "Transport" entry.
    std::string discoveryTransport() const;

  private:
    struct Gatt;
    struct Device;
    template <typename... T>
    using Reply = std::shared_ptr<sdbus::Result<T...>>;

    StandInBluez() = default;
    void open(const std::string& address, const std::string& adapter, bool queue);

    // platform::ble delegates, on the stand-in's queue.
    void centralManagerDidUpdateState(platform::ble::CentralManager& central) override;
    void centralManagerDidDiscoverPeripheral(platform::ble::CentralManager& central,
                                             const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                             const platform::ble::AdvertisementData& advertisementData,
                                             int RSSI) override;
    void centralManagerDidConnectPeripheral(platform::ble::CentralManager& central,
                                            const std::shared_ptr<platform::ble::Peripheral>& peripheral) override;
    void centralManagerDidFailToConnectPeripheral(platform::ble::CentralManager& central,
                                                  const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                                  const std::optional<platform::ble::Error>& error) override;
    void centralManagerDidDisconnectPeripheral(platform::ble::CentralManager& central,
                                               const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                               const std::optional<platform::ble::Error>& error) override;
    void peripheralDidDiscoverServices(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                       const std::optional<platform::ble::Error>& error) override;
    void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                                        const std::shared_ptr<platform::ble::Service>& service,
                                                        const std::optional<platform::ble::Error>& error) override;
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                                   const std::shared_ptr<platform::ble::Characteristic>& characteristic,
                                                   const std::optional<platform::ble::Error>& error) override;
    void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                                                  const std::shared_ptr<platform::ble::Characteristic>& characteristic,
                                                  const std::optional<platform::ble::Error>& error) override;
    void peripheralDidUpdateNotificationStateForCharacteristic(
        const std::shared_ptr<platform::ble::Peripheral>& peripheral,
        const std::shared_ptr<platform::ble::Characteristic>& characteristic,
        const std::optional<platform::ble::Error>& error) override;

    // On the stand-in's queue.
    void exportAdapter();
    Device* deviceOf(const std::shared_ptr<platform::ble::Peripheral>& peripheral);
    Gatt* gattOf(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                 const std::shared_ptr<platform::ble::Characteristic>& characteristic);
    void exportGatt(Device& device);
    void linkDown(Device& device);
    // Carries out a Connect on the radio; `reply` answers it once the link is up or failed.
    void goAhead(Device& device, const Reply<>& reply);
    void changed(sdbus::IObject& object, const std::string& interface, const std::vector<std::string>& names);
    void rssiInvalidated(Device& device);
    Device* deviceWith(const platform::ble::Uuid& identifier);
    void pingClients();
    void record(std::string call);
    // Runs `task` on the queue if the stand-in still runs (from the bus's thread).
    void onQueue(std::function<void(StandInBluez&)> task);

    std::string adapterPath_;
    std::shared_ptr<platform::dbus::Bus> bus_;
    std::unique_ptr<sdbus::IObject> root_;
    std::unique_ptr<sdbus::IObject> adapter_;
    std::shared_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<platform::ble::SimulatedRadio> radio_;
    std::shared_ptr<platform::ble::CentralManager> central_;

    // Read by property getters on the bus's thread too.
    std::atomic<bool> closed_{false};
    mutable std::mutex mutex_;
    bool powered_ = true;
    bool discovering_ = false;
    std::string transport_;
    std::set<std::string> clients_;
    std::vector<std::string> calls_;
    bool holdConnects_ = false;                               // on the queue
    std::vector<std::pair<std::string, Reply<>>> held_;       // Connect calls not answered (device path), on the queue
    std::map<std::string, std::unique_ptr<Device>> devices_;  // by object path
    std::map<std::string, std::unique_ptr<Gatt>> gatt_;       // by object path
};

}  // namespace sim::bluez
