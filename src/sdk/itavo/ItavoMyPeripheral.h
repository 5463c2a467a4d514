// One reader peripheral as the BLE controller sees it: its characteristics (attached by the
// link set-up), three delegate slots, the flow-control object, and the operations that act
// on one reader: transparent-UART writes, notification control, device-information reads,
// the connection-parameter update with its checks, and the vendor command channel on the
// air-patch characteristic (vendor mode, module memory and E2PROM, renaming) with the
// decoding of the events that channel returns.
//
// Properties may be read and set from any thread; the operations run on their caller's
// thread (the controller's queue or a sending thread). Operations on a characteristic the
// reader does not have do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ble/Characteristic.h"
#include "platform/ble/Peripheral.h"
#include "platform/ble/Types.h"
#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/ReliableBurstData.h"

namespace itavo {

class ItavoMyPeripheral;

// A value guarded by its own lock: the wrapper's atomic properties.
template <typename T>
class Locked {
  public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

  private:
    mutable std::mutex mutex_;
    T value_{};
};

// The error the wrapper's operations return or report: the domain is the message text, the
// code negative.
struct ItavoISError {
    std::string domain;
    int code = 0;
    std::string errorDescription;

    const std::string& localizedDescription() const { return errorDescription; }
};

// The 9-byte value of the connection-parameter characteristic (little-endian).
struct ConnectionParameterFormat {
    std::uint8_t status = 0;              // FF in written values; 0 in a value read back: allowed / applied
    std::uint16_t minInterval = 0;        // units of 1.25 ms
    std::uint16_t maxInterval = 0;        // units of 1.25 ms
    std::uint16_t latency = 0;            // connection events
    std::uint16_t connectionTimeout = 0;  // units of 10 ms

    Bytes toBytes() const;
    // Nothing when `value` is shorter than 9 bytes.
    static std::optional<ConnectionParameterFormat> fromBytes(ByteView value);
    friend bool operator==(const ConnectionParameterFormat&, const ConnectionParameterFormat&) = default;
};

// Every operation is optional; the first argument is the wrapper.
class MyPeripheralDelegate {
  public:
    using LinkError = std::optional<platform::ble::Error>;
    virtual ~MyPeripheralDelegate() = default;

    virtual void MyPeripheralDidUpdateConnectionParameterAllowStatus(ItavoMyPeripheral& p, bool allowed) {}
    // Interval and time-out in ms.
    virtual void MyPeripheralDidUpdateConnectionParameterStatus(ItavoMyPeripheral& p, bool changed,
                                                                std::uint16_t interval, std::uint16_t timeout,
                                                                std::uint16_t latency) {}
    virtual void MyPeripheralDidChangePeripheralName(ItavoMyPeripheral& p, const std::optional<ItavoISError>& error) {}
    virtual void MyPeripheralDidReceiveTransparentData(ItavoMyPeripheral& p, ByteView data) {}
    virtual void MyPeripheralDidReceiveMemoryAddress(ItavoMyPeripheral& p, ByteView address, std::int16_t length,
                                                     ByteView data) {}
    // The answer to an E2PROM read, decoded as a memory read's: address, length, data.
    virtual void MyPeripheralDidReceiveE2promAddress(ItavoMyPeripheral& p, ByteView address, std::int16_t length,
                                                     ByteView data) {}
    virtual void MyPeripheralDidWriteMemoryAddress(ItavoMyPeripheral& p, const std::optional<ItavoISError>& error) {}
    virtual void MyPeripheralDidSendTransparentDataStatus(ItavoMyPeripheral& p, const LinkError& error) {}
    virtual void MyPeripheralDidUpdateTransDataNotifyStatus(ItavoMyPeripheral& p, bool notifying) {}
    virtual void MyPeripheralDidUpdateManufactureName(ItavoMyPeripheral& p, const std::string& name,
                                                      const LinkError& error) {}
    virtual void MyPeripheralDidUpdateModelNumber(ItavoMyPeripheral& p, const std::string& model,
                                                  const LinkError& error) {}
    virtual void MyPeripheralDidUpdateSerialNumber(ItavoMyPeripheral& p, const std::string& serial,
                                                   const LinkError& error) {}
    virtual void MyPeripheralDidUpdateHardwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                                       const LinkError& error) {}
    virtual void MyPeripheralDidUpdateFirmwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                                       const LinkError& error) {}
    virtual void MyPeripheralDidUpdateSoftwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                                       const LinkError& error) {}
    virtual void MyPeripheralDidUpdateSystemId(ItavoMyPeripheral& p, ByteView systemId, const LinkError& error) {}
    virtual void MyPeripheralDidUpdateIEEE_11073_20601(ItavoMyPeripheral& p, ByteView data, const LinkError& error) {}
    virtual void MyPeripheralDidUpdateSpecificUUID1(ItavoMyPeripheral& p, ByteView data, const LinkError& error) {}
    virtual void MyPeripheralDidUpdateSpecificUUID2(ItavoMyPeripheral& p, ByteView data, const LinkError& error) {}
};

class ItavoMyPeripheral : public std::enable_shared_from_this<ItavoMyPeripheral> {
  public:
    using CharacteristicPtr = std::shared_ptr<platform::ble::Characteristic>;

    // Vendor command codes on the air-patch characteristic (also the codes its events answer).
    enum VendorCommand : std::uint8_t {
        kVendorModeEnable = 0x03,
        kReadMemory = 0x08,
        kWriteMemory = 0x09,
        kReadE2prom = 0x0A,
        kWriteE2prom = 0x0B,
    };
    // Longest data of one memory or E2PROM write.
    static constexpr int kMaxWriteData = 16;

    ItavoMyPeripheral() = default;
    ItavoMyPeripheral(std::shared_ptr<platform::ble::Peripheral> peripheral, std::string advName);
    ItavoMyPeripheral(const ItavoMyPeripheral&) = delete;
    ItavoMyPeripheral& operator=(const ItavoMyPeripheral&) = delete;

    Locked<std::shared_ptr<platform::ble::Peripheral>> peripheral;
    Locked<std::string> advName;
    Locked<std::weak_ptr<MyPeripheralDelegate>> transDataDelegate;
    Locked<std::weak_ptr<MyPeripheralDelegate>> proprietaryDelegate;
    Locked<std::weak_ptr<MyPeripheralDelegate>> deviceInfoDelegate;
    Locked<CharacteristicPtr> transparentDataWriteChar;
    Locked<CharacteristicPtr> transparentDataReadChar;
    Locked<CharacteristicPtr> connectionParameterChar;
    Locked<CharacteristicPtr> airPatchChar;
    Locked<CharacteristicPtr> manufactureNameChar;
    Locked<CharacteristicPtr> modelNumberChar;
    Locked<CharacteristicPtr> serialNumberChar;
    Locked<CharacteristicPtr> hardwareRevisionChar;
    Locked<CharacteristicPtr> firmwareRevisionChar;
    Locked<CharacteristicPtr> softwareRevisionChar;
    Locked<CharacteristicPtr> systemIDChar;
    Locked<CharacteristicPtr> certDataListChar;
    Locked<CharacteristicPtr> specificChar1;
    Locked<CharacteristicPtr> specificChar2;
    Locked<std::uint8_t> connectStaus;  // 0 not connected, 1 connecting, 2 connected
    Locked<bool> canSendData;
    Locked<bool> isNotifying;  // offered; nothing sets it

    ReliableBurstData& transmit() { return transmit_; }

    // Device information: each answer comes back through the controller's value routing.
    void readManufactureName() { read(manufactureNameChar.get()); }
    void readModelNumber() { read(modelNumberChar.get()); }
    void readSerialNumber() { read(serialNumberChar.get()); }
    void readHardwareRevision() { read(hardwareRevisionChar.get()); }
    void readFirmwareRevision() { read(firmwareRevisionChar.get()); }
    void readSoftwareRevison() { read(softwareRevisionChar.get()); }
    void readSystemID() { read(systemIDChar.get()); }
    void readCertificationData() { read(certDataListChar.get()); }
    void readSpecificUUID1() { read(specificChar1.get()); }
    void readSpecificUUID2() { read(specificChar2.get()); }

    // `type` 0 with response, 1 without (through the flow control). The type is adjusted to
    // what the characteristic offers. Returns the type used; 0 when nothing was written.
    int sendTransparentData(ByteView data, int type);
    void setTransDataNotification(bool enabled);

    // Connection parameters.
    void checkIsAllowUpdateConnectionParameter();
    // Interval and time-out in ms. An error (nothing written) for a request out of range or
    // while the last update is unconfirmed.
    std::optional<ItavoISError> setMaxConnectionInterval(std::uint16_t interval, std::uint16_t timeout,
                                                         std::uint16_t latency);
    void readConnectionParameters() { read(connectionParameterChar.get()); }
    // Reads the parameters again 0.5 s later, on the calling thread's run loop.
    void checkConnectionParameterStatus();
    ConnectionParameterFormat retrieveBackupConnectionParameter() const;
    bool compareBackupConnectionParameter(const ConnectionParameterFormat& record);
    void updateBackupConnectionParameter(const ConnectionParameterFormat& record);
    ConnectionParameterFormat connectionParameter() const;
    std::uint8_t updateConnectionParameterStep() const;
    // A value of the connection-parameter characteristic (decoded on the controller's queue).
    void connectionParameterReport(ByteView value);

    // The vendor command channel.
    void sendVendorMPEnable();
    void readMemoryValue(std::int16_t address, std::int16_t length);
    void writeMemoryValue(std::int16_t address, std::int16_t length, ByteView data);
    // Its answer reaches the proprietary delegate (MyPeripheralDidReceiveE2promAddress).
    void readE2promValue(std::int16_t address, std::int16_t length);
    void writeE2promValue(std::int16_t address, std::int16_t length, ByteView data);
    // Writes the name to the module's E2PROM, then to its memory (switching vendor mode on
    // first when needed); the result reaches the proprietary delegate.
    void changePeripheralName(const std::string& name);
    void changePeripheralNameMemory(const std::string& name);
    void checkQueuedTask();
    // One notification value of the air-patch characteristic.
    void updateAirPatchEvent(ByteView event);

    bool vendorMPEnable() const;
    std::int16_t airPatchAction() const;
    std::array<std::uint8_t, 16> deviceName() const;
    std::size_t queuedTasks() const;

  private:
    void read(const CharacteristicPtr& characteristic);
    // Writes `frame` to the air-patch characteristic with response.
    void writeAirPatch(Bytes frame);
    void writeVendorFrame(std::uint8_t command, std::int16_t address, std::int16_t length, ByteView data,
                          bool withData);
    // The 16 name bytes of a rename (UTF-8, zero-filled) and their count.
    std::pair<std::array<std::uint8_t, 16>, std::size_t> nameBytes(const std::string& name);

    ReliableBurstData transmit_;
    mutable std::mutex mutex_;  // guards the fields below
    std::deque<std::function<void()>> queuedTask_;
    bool vendorMPEnable_ = false;
    std::int16_t airPatchAction_ = 0;
    std::array<std::uint8_t, 16> deviceName_{};
    ConnectionParameterFormat connectionParameter_;
    ConnectionParameterFormat backupConnectionParameter_;
    std::uint8_t updateConnectionParameterStep_ = 0;
};

}  // namespace itavo
