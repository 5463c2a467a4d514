// The central role: the radio's state, scanning, connecting and retrieving peripherals.
// Every callback (the central's and its peripherals') runs on the queue given at creation:
// the main run loop, or a labelled serial queue. Operations may be called from any thread.
// The radio is the simulated one (SimulatedRadio.h) unless a backend is installed (Radio.h).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ble/Peripheral.h"
#include "platform/ble/Types.h"
#include "platform/ble/Uuid.h"

namespace platform {
class SerialQueue;
}

namespace platform::ble {

class CentralManager;
class Radio;
class SimulatedRadio;

// Delegate selectors that share their first keyword are named by their first two.
class CentralManagerDelegate {
  public:
    virtual ~CentralManagerDelegate() = default;

    // Reported once after creation and after every change of the radio's state.
    virtual void centralManagerDidUpdateState(CentralManager& central) = 0;
    virtual void centralManagerDidDiscoverPeripheral(CentralManager& central,
                                                     const std::shared_ptr<Peripheral>& peripheral,
                                                     const AdvertisementData& advertisementData, int RSSI) {}
    virtual void centralManagerDidConnectPeripheral(CentralManager& central,
                                                    const std::shared_ptr<Peripheral>& peripheral) {}
    virtual void centralManagerDidFailToConnectPeripheral(CentralManager& central,
                                                          const std::shared_ptr<Peripheral>& peripheral,
                                                          const std::optional<Error>& error) {}
    // No error when the central cancelled the link itself.
    virtual void centralManagerDidDisconnectPeripheral(CentralManager& central,
                                                       const std::shared_ptr<Peripheral>& peripheral,
                                                       const std::optional<Error>& error) {}
    // Answers of retrievePeripherals() and retrieveConnectedPeripherals().
    virtual void centralManagerDidRetrievePeripherals(CentralManager& central,
                                                      const std::vector<std::shared_ptr<Peripheral>>& peripherals) {}
    virtual void centralManagerDidRetrieveConnectedPeripherals(
        CentralManager& central, const std::vector<std::shared_ptr<Peripheral>>& peripherals) {}
};

class CentralManager : public std::enable_shared_from_this<CentralManager> {
  public:
    // A central on the installed radio whose callbacks run on `queue`, or on the main run
    // loop when `queue` is none. Its first state report follows shortly after.
    static std::shared_ptr<CentralManager> initWithDelegate(std::weak_ptr<CentralManagerDelegate> delegate,
                                                            std::shared_ptr<SerialQueue> queue = nullptr);
    // The same on a given radio (the stand-in services of tests hold a central of their own).
    static std::shared_ptr<CentralManager> initWithRadio(std::shared_ptr<Radio> radio,
                                                         std::weak_ptr<CentralManagerDelegate> delegate,
                                                         std::shared_ptr<SerialQueue> queue = nullptr);
    ~CentralManager();
    CentralManager(const CentralManager&) = delete;

    // Whether the phone offers a BLE central at all (tests switch it off).
    static bool isAvailable();
    static void setAvailable(bool available);
    CentralManager& operator=(const CentralManager&) = delete;

    // unknown until the first report.
    ManagerState state() const { return state_.load(); }
    std::shared_ptr<CentralManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CentralManagerDelegate> delegate);

    // Ignored unless the radio is powered on; asked before the radio's first report, it waits
    // for that report and starts if the radio is on. Nothing scans for every service. A new
    // scan replaces the one under way (or waiting). A radio whose service has stopped (bluetoothd
    // crashed) may have it started for the scan, which then starts once the radio is on.
    void scanForPeripheralsWithServices(std::optional<std::vector<Uuid>> serviceUUIDs, ScanOptions options = {});
    void stopScan();
    bool isScanning() const { return scanning_.load(); }

    // A connection attempt does not time out; cancelPeripheralConnection ends it (an attempt
    // that has not linked yet ends without a callback; a link ends with a disconnect report
    // without error). Ignored unless the radio is powered on, but for a radio whose service has
    // stopped, as for a scan.
    void connectPeripheral(const std::shared_ptr<Peripheral>& peripheral);
    void cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral);

    // The peripherals with these identifiers that this central has seen or that are in
    // range, answered at once.
    std::vector<std::shared_ptr<Peripheral>> retrievePeripheralsWithIdentifiers(const std::vector<Uuid>& identifiers);
    // The same, answered through centralManagerDidRetrievePeripherals.
    void retrievePeripherals(const std::vector<Uuid>& identifiers);
    // The peripherals connected to this central, answered through
    // centralManagerDidRetrieveConnectedPeripherals.
    void retrieveConnectedPeripherals();

  private:
    friend class Radio;
    friend class SimulatedRadio;
    friend class Peripheral;
    CentralManager(std::shared_ptr<Radio> radio, std::weak_ptr<CentralManagerDelegate> delegate,
                   std::shared_ptr<SerialQueue> queue);

    // Runs `task` on the callback queue.
    void post(std::function<void()> task);
    // This central's object for a device, created on first use.
    std::shared_ptr<Peripheral> peripheralFor(const Uuid& identifier, const std::string& legacyUuid);

    // The radio's report of its state (on the callback queue, before the delegate hears it):
    // a scan that waited for it starts if the radio is on, and is dropped otherwise.
    void stateReported(ManagerState state);

    struct PendingScan {
        std::optional<std::vector<Uuid>> services;
        ScanOptions options;
    };

    const std::shared_ptr<Radio> radio_;
    const std::shared_ptr<SerialQueue> queue_;
    std::atomic<ManagerState> state_{ManagerState::unknown};
    std::atomic<bool> scanning_{false};
    mutable std::mutex mutex_;
    std::weak_ptr<CentralManagerDelegate> delegate_;
    std::map<Uuid, std::shared_ptr<Peripheral>> peripherals_;
    std::optional<PendingScan> pendingScan_;  // asked before the first report
};

}  // namespace platform::ble
