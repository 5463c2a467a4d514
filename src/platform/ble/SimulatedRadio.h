// The simulated radio: the air between the centrals of this process and the emulated
// peripherals in range. It keeps the power state, the scans and the links, carries every
// operation to the device (on its own thread, "ble.radio") and every result back to the
// central's callback queue, and injects the faults tests ask for: latency, fragmented and
// lost notifications, lost or refused writes, refused notification switches, disconnects
// with a reason code, and power off and on.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/ble/CentralManager.h"
#include "platform/ble/PeripheralServer.h"
#include "platform/ble/Radio.h"
#include "platform/ble/Types.h"
#include "platform/core/Clock.h"

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

namespace platform::ble {

class SimulatedRadio : public Radio, public std::enable_shared_from_this<SimulatedRadio> {
  public:
    // A radio that is powered on with nothing in range.
    static std::shared_ptr<SimulatedRadio> create();
    // The radio new centrals use (one is created on first use).
    static std::shared_ptr<SimulatedRadio> current();
    static void install(std::shared_ptr<SimulatedRadio> radio);

    ~SimulatedRadio() override;
    std::string name() const override { return "simulated radio"; }
    SimulatedRadio(const SimulatedRadio&) = delete;
    SimulatedRadio& operator=(const SimulatedRadio&) = delete;

    // A device comes into range (and advertises, when it does) or leaves it; a device that
    // leaves while linked drops its link with the connection time-out code.
    void add(const std::shared_ptr<PeripheralServer>& device);
    void remove(const std::shared_ptr<PeripheralServer>& device);

    ManagerState state() const { return state_.load(); }
    // Every central hears of a change. Leaving poweredOn drops every link and scan without
    // a disconnect callback (the peripherals just read as disconnected).
    void setState(ManagerState state);
    void powerOff() { setState(ManagerState::poweredOff); }
    void powerOn() { setState(ManagerState::poweredOn); }

    // Faults, for every link from now on.
    // Each result reaches the central this much later (default none).
    void setLatency(Duration latency);
    // Notification values longer than `bytes` arrive as consecutive values of at most that
    // many bytes (0: whole).
    void setNotificationFragment(std::size_t bytes);
    // The next `count` notification values are lost.
    void dropNotifications(int count);
    // The next `count` writes never reach the device; a write with response is never confirmed.
    void dropWrites(int count);
    // The next `count` writes with response are refused with `error` before they reach the device.
    void failWrites(int count, Error error);
    // The next `count` requests to switch notifications on or off are refused with `error`.
    void refuseNotify(int count, Error error);
    // The next `count` requests to cancel a link are lost: the link stays up and the central
    // hears nothing.
    void dropCancels(int count);
    // How often a scan that allows duplicates reports each advertising device (default 1 s).
    void setAdvertisingInterval(Duration interval);

    // Waits until everything already handed to the radio has been carried out (results
    // may still be on their way to the centrals' queues).
    void sync();

    // What the air has carried since the radio was made.
    struct Traffic {
        int links = 0;             // links that came up
        int requests = 0;          // operations answered once each: discoveries, reads, writes with
                                   // response, notification switches
        int unansweredWrites = 0;  // writes without response
        int notifications = 0;     // notification values as they travelled (each fragment apart)
    };
    // Counted once everything already handed to the radio has been carried out.
    Traffic traffic();

  private:
    friend class CentralManager;
    friend class Peripheral;
    friend class PeripheralServer;

    struct Scan {
        std::weak_ptr<CentralManager> central;
        std::optional<std::vector<Uuid>> filter;
        ScanOptions options;
        std::set<Uuid> reported;
        std::shared_ptr<Timer> repeat;
    };
    struct Link {
        std::weak_ptr<CentralManager> central;
        std::shared_ptr<Peripheral> peripheral;
        std::shared_ptr<PeripheralServer> server;  // none while the device is out of range
        bool up = false;                           // false while connecting
        std::shared_ptr<Timer> connecting;
        std::set<Uuid> subscribed;
        std::vector<std::shared_ptr<Characteristic>> pendingConfirmations;
    };

    SimulatedRadio();

    // Runs `task` on the radio's thread.
    void post(std::function<void()> task) override;
    // Runs `task` on the central's callback queue, after the latency.
    void deliver(const std::shared_ptr<CentralManager>& central, std::function<void()> task) override;

    // Called by the central side (any thread).
    void attach(const std::shared_ptr<CentralManager>& central) override;
    void detach(const CentralManager* central) override;
    void scan(const std::shared_ptr<CentralManager>& central, std::optional<std::vector<Uuid>> filter,
              ScanOptions options) override;
    void stopScan(const CentralManager* central) override;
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

    // Called by the device side (any thread).
    void notifyFrom(const std::shared_ptr<PeripheralServer>& device, const Uuid& characteristic, Bytes value);
    void disconnectFrom(const std::shared_ptr<PeripheralServer>& device, int code);
    void completeWriteFrom(const std::shared_ptr<PeripheralServer>& device, std::optional<Error> error);

    // On the radio's thread.
    void report(Scan& scan, const std::shared_ptr<PeripheralServer>& device);
    void reportAll(Scan& scan);
    void startConnecting(Link& link);
    void linkUp(const Uuid& identifier);
    // Ends a link: the device hears of it, the central's peripheral reads disconnected and,
    // when `callback` is true and the link was up, the delegate hears `error`. A connection
    // attempt that is cancelled or cut off before the link came up ends without a report.
    void endLink(std::map<Uuid, Link>::iterator it, std::optional<Error> error, bool callback);
    Link* linkOf(const std::shared_ptr<Peripheral>& peripheral);
    Link* linkOf(const PeripheralServer* device);
    std::shared_ptr<PeripheralServer> deviceWith(const Uuid& identifier) const;
    static bool matches(const std::optional<std::vector<Uuid>>& filter, const Uuid& uuid);

    std::atomic<ManagerState> state_{ManagerState::poweredOn};
    // Fault settings and counters (radio thread, apart from the setters that post).
    Duration latency_{0};
    std::size_t fragment_ = 0;
    int dropNotifications_ = 0;
    int dropWrites_ = 0;
    int failWrites_ = 0;
    Error failWriteError_;
    int refuseNotify_ = 0;
    int dropCancels_ = 0;
    Error refuseNotifyError_;
    Duration advertisingInterval_ = std::chrono::seconds(1);
    // The air (radio thread).
    Traffic traffic_;
    std::vector<std::shared_ptr<PeripheralServer>> devices_;
    std::vector<std::weak_ptr<CentralManager>> centrals_;
    std::map<const CentralManager*, Scan> scans_;
    std::map<Uuid, Link> links_;  // by device identifier; one link per device
    std::unique_ptr<SerialQueue> queue_;
};

// Installs a fresh radio for a scope (tests) and restores the previous one at the end.
class ScopedRadio {
  public:
    ScopedRadio();
    ~ScopedRadio();
    ScopedRadio(const ScopedRadio&) = delete;
    ScopedRadio& operator=(const ScopedRadio&) = delete;

    SimulatedRadio& operator*() const { return *radio_; }
    SimulatedRadio* operator->() const { return radio_.get(); }
    const std::shared_ptr<SimulatedRadio>& get() const { return radio_; }

  private:
    std::shared_ptr<SimulatedRadio> radio_;
    std::shared_ptr<SimulatedRadio> previous_;
};

}  // namespace platform::ble
