// What carries a central's operations: the simulated radio (the default) or the BlueZ
// backend. A radio keeps the power state, scans and links of the centrals attached to it,
// carries every operation to the device and every result back to the central's callback
// queue (changing the central's objects there, right before their delegates hear of it).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ble/Types.h"
#include "platform/ble/Uuid.h"
#include "platform/text/Bytes.h"

namespace platform::ble {

class CentralManager;
class Characteristic;
class Peripheral;
class Service;

class Radio {
  public:
    virtual ~Radio() = default;

    // The radio new centrals use: the installed backend, else the simulated radio.
    static std::shared_ptr<Radio> current();
    // Installs a backend for new centrals (none: back to the simulated radio).
    static void install(std::shared_ptr<Radio> radio);
    // What the start-up report names: "simulated radio", "BlueZ (hci0)".
    virtual std::string name() const = 0;

  protected:
    friend class CentralManager;
    friend class Peripheral;

    // Runs `task` on the radio's own thread.
    virtual void post(std::function<void()> task) = 0;
    // Runs `task` on the central's callback queue.
    virtual void deliver(const std::shared_ptr<CentralManager>& central, std::function<void()> task) = 0;

    // Called by the central side (any thread).
    virtual void attach(const std::shared_ptr<CentralManager>& central) = 0;
    virtual void detach(const CentralManager* central) = 0;
    virtual void scan(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
                      ScanOptions options) = 0;
    virtual void stopScan(const CentralManager* central) = 0;
    // A scan or a connection the central refused because the radio is not powered on: a radio
    // whose service is away may have it started, and carry the request out once it is on. The
    // refusal is logged here, by whoever decides it is final (one line a request).
    virtual void scanWhileOff(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>>,
                              ScanOptions);
    virtual void connectWhileOff(const std::shared_ptr<CentralManager>& central, const std::shared_ptr<Peripheral>&);
    // The line that says a request was refused while the radio is `state`.
    static void logRefused(const char* what, ManagerState state);
    virtual void connect(const std::shared_ptr<CentralManager>& central,
                         const std::shared_ptr<Peripheral>& peripheral) = 0;
    virtual void cancel(const std::shared_ptr<CentralManager>& central,
                        const std::shared_ptr<Peripheral>& peripheral) = 0;
    // Answered at once.
    virtual std::vector<std::shared_ptr<Peripheral>> retrieve(const std::shared_ptr<CentralManager>& central,
                                                              const std::vector<Uuid>& identifiers) = 0;
    virtual std::vector<std::shared_ptr<Peripheral>> connectedPeripherals(const CentralManager* central) = 0;
    virtual void discoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                  std::optional<std::vector<Uuid>> filter) = 0;
    virtual void discoverCharacteristics(const std::shared_ptr<Peripheral>& peripheral,
                                         const std::shared_ptr<Service>& service,
                                         std::optional<std::vector<Uuid>> filter) = 0;
    virtual void read(const std::shared_ptr<Peripheral>& peripheral,
                      const std::shared_ptr<Characteristic>& characteristic) = 0;
    virtual void write(const std::shared_ptr<Peripheral>& peripheral,
                       const std::shared_ptr<Characteristic>& characteristic, Bytes data, WriteType type) = 0;
    virtual void setNotify(const std::shared_ptr<Peripheral>& peripheral,
                           const std::shared_ptr<Characteristic>& characteristic, bool enabled) = 0;

    // For radios: runs `task` on the central's callback queue.
    static void postToCentral(const std::shared_ptr<CentralManager>& central, std::function<void()> task);
    // The central's and its objects' state, changed on the callback queue (the central's
    // state report starts the scan that waited for it).
    static void setCentralState(CentralManager& central, ManagerState state);
    static void setScanning(CentralManager& central, bool scanning);
    static std::shared_ptr<Peripheral> peripheralFor(CentralManager& central, const Uuid& identifier,
                                                     const std::string& legacyUuid);
    static std::shared_ptr<Peripheral> knownPeripheral(CentralManager& central, const Uuid& identifier);
    static void setPeripheralState(Peripheral& peripheral, PeripheralState state);
    static void setMaximumWriteLength(Peripheral& peripheral, std::size_t bytes);
    static std::shared_ptr<Service> addService(Peripheral& peripheral, const Uuid& uuid);
    static void clearServices(Peripheral& peripheral);
    static std::shared_ptr<Characteristic> findCharacteristic(const Peripheral& peripheral, const Uuid& uuid);
    static std::shared_ptr<Characteristic> addCharacteristic(const std::shared_ptr<Service>& service, const Uuid& uuid,
                                                             std::uint8_t properties);
    static void setValue(Characteristic& characteristic, Bytes value);
    static void setNotifying(Characteristic& characteristic, bool notifying);
};

}  // namespace platform::ble
