// The MX-series BLE central: one process-wide central that scans all the time, keeps the list
// of readers seen (an NVPeripheral each, in the order first seen), finds readers by identifier,
// connects and disconnects them, announces a lost link ("NVDeviceDisconnectedNotification")
// and keeps a state code that others read; every change of it posts "nCBCentralStateChange".
//
//     code  set when                         code  set when
//     0     not reported yet                 7     BLE unsupported
//     1     linked peripherals reconnected   8     not authorised
//     2     a peripheral advertised          9     state not yet determined
//     3     a listed reader linked           10    powered on
//     5     a listed reader unlinked         11    powered off
//     6     Bluetooth resetting
//
// The central's callbacks run on the serial queue "rid.irariza.rarividud.Ezovo". The reader list
// is locked; searches and lists walk a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ble/CentralManager.h"
#include "sdk/mx/link/NVPeripheral.h"

namespace platform {
class SerialQueue;
}

namespace mx {

class NVWaiter;

class NVCentralManager : public platform::ble::CentralManagerDelegate,
                         public std::enable_shared_from_this<NVCentralManager> {
  public:
    using Peripheral = platform::ble::Peripheral;

    static constexpr const char* kQueueLabel = "rid.irariza.rarividud.Ezovo";
    static constexpr const char* kStateChangeNotification = "nCBCentralStateChange";
    // The longest a retrieval waits for the platform's answer.
    static constexpr double kRetrieveSeconds = 3.0;

    // The process-wide central (created on first use on the installed radio).
    static std::shared_ptr<NVCentralManager> sharedInstance();
    // Replaces the process-wide central (tests start from a fresh one on a fresh radio).
    static void installShared(std::shared_ptr<NVCentralManager> central);
    // A central on the installed radio; the platform reports its state shortly after.
    static std::shared_ptr<NVCentralManager> create();
    ~NVCentralManager() override;

    std::uint32_t currentCentralManagerState() const { return currentCentralManagerState_.load(); }
    const std::shared_ptr<platform::ble::CentralManager>& activeCentralManager() const { return central_; }
    // The queue the central's callbacks run on.
    platform::SerialQueue& queue() const { return *queue_; }
    std::shared_ptr<Peripheral> activePeripheral() const;
    std::vector<std::shared_ptr<NVPeripheral>> blePeripheralArray() const;
    // Waits (running the calling thread's run loop) until the platform has reported a state at
    // least once, for at most `seconds`; answers whether it has.
    bool waitForFirstState(double seconds);
    // Whether the platform central offers retrieval by identifiers (answered at once); otherwise
    // retrieval goes by UUIDs and is answered by callback.
    void setRetrievesByIdentifiers(bool value) { retrievesByIdentifiers_.store(value); }

    // Every advertisement reported (duplicates allowed), and the user alerted on a disconnection.
    static platform::ble::ScanOptions scanOptions();
    void startScanning();
    void stopScanning();
    // Empties the list, then stops and starts the scan.
    void resetScanning();

    // Starts a retrieval and waits for it (at most kRetrieveSeconds); answers the whole list.
    std::vector<std::shared_ptr<NVPeripheral>> retrieveWithUUIDs(const std::vector<std::string>& uuids);
    void retrievePeripheralsWithUUIDs(const std::vector<std::string>& uuids);
    void performCentralManagerDidRetrievePeriperals(const std::vector<std::shared_ptr<Peripheral>>& peripherals);

    void connectPeripheral(const std::shared_ptr<Peripheral>& peripheral);
    void disconnectPeripheral(const std::shared_ptr<Peripheral>& peripheral);
    // A link only to learn a peripheral's identifier (added to the list when it links, then cancelled).
    void prepareConnectPeripheral(const std::shared_ptr<Peripheral>& peripheral);
    void prepareDisconnectPeripheral(const std::shared_ptr<Peripheral>& peripheral);

    bool checkPeripheralFromBlePeripheralArray(const std::shared_ptr<Peripheral>& peripheral) const;
    std::shared_ptr<NVPeripheral> getBlePeripheralFromBlePeripheralArray(
        const std::shared_ptr<Peripheral>& peripheral) const;
    bool updatePeripheral(const std::shared_ptr<Peripheral>& peripheral);
    bool removePeripheral(const std::shared_ptr<Peripheral>& peripheral);
    void clearPeripherals();
    // Forgets the active peripheral and posts "NVDeviceDisconnectedNotification".
    void onOutofDisconnected();

    // The next six-digit serial text, counted in the user default "series".
    static std::string generateSeries();

    // CentralManagerDelegate (the central's queue)
    void centralManagerDidUpdateState(platform::ble::CentralManager& central) override;
    void centralManagerDidDiscoverPeripheral(platform::ble::CentralManager& central,
                                             const std::shared_ptr<Peripheral>& peripheral,
                                             const platform::ble::AdvertisementData& advertisementData,
                                             int RSSI) override;
    void centralManagerDidConnectPeripheral(platform::ble::CentralManager& central,
                                            const std::shared_ptr<Peripheral>& peripheral) override;
    void centralManagerDidDisconnectPeripheral(platform::ble::CentralManager& central,
                                               const std::shared_ptr<Peripheral>& peripheral,
                                               const std::optional<platform::ble::Error>& error) override;
    void centralManagerDidRetrievePeripherals(platform::ble::CentralManager& central,
                                              const std::vector<std::shared_ptr<Peripheral>>& peripherals) override;
    void centralManagerDidRetrieveConnectedPeripherals(
        platform::ble::CentralManager& central, const std::vector<std::shared_ptr<Peripheral>>& peripherals) override;

  private:
    NVCentralManager();
    void setState(std::uint32_t code);
    bool isActive(const platform::ble::CentralManager& central) const { return &central == central_.get(); }

    std::shared_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<platform::ble::CentralManager> central_;
    std::atomic<std::uint32_t> currentCentralManagerState_{0};
    std::atomic<bool> reported_{false};
    std::atomic<bool> retrievesByIdentifiers_{true};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<NVPeripheral>> blePeripheralArray_;  // under mutex_
    std::shared_ptr<Peripheral> preConnPeripheral_;                  // under mutex_
    std::weak_ptr<Peripheral> activePeripheral_;                     // under mutex_
    std::shared_ptr<NVWaiter> retrieveWaiter_;                       // under mutex_
};

// Class operations for the host application over the shared central.
class NVBluetoothHelper {
  public:
    // The central's state code is 3.
    static bool isConnected();
    // 1 powered on, 2 powered off, 0 otherwise (and when the phone has no BLE central).
    static int bluetoothState();
    static void startScan();
    static void stopScan();
    // Rescans for `seconds` (running the calling thread's run loop), then answers devices().
    static std::map<std::string, std::string> syncScanWithDuration(int seconds);
    // Reader name to identifier text (a later reader of the same name wins).
    static std::map<std::string, std::string> devices();
    // Identifier text to the platform peripheral.
    static std::map<std::string, std::shared_ptr<platform::ble::Peripheral>> devicePeripherals();
    static void clearAllDevices();
};

}  // namespace mx
