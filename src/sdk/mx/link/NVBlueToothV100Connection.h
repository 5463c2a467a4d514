// Connection type 1: the link engine's duplex connection over an MX-series BLE reader. Frames
// go out through the reader's write characteristic in 20-byte chunks; what the reader notifies
// lands in the shared receive queue, which this connection's reads poll. Opening connects the
// reader and waits for its data characteristics ("NVDeviceConnectedNotification") in at most
// five steps of 0.8 s. "NVDeviceDisconnectedNotification" (a reader gone, Bluetooth off)
// closes every open BLE connection, each raising its close event EVENT_DEVICE_CONN_CLOSE_<id>.
//
// A connection opened before the central has reported the state of Bluetooth waits for that
// first report (within the same five steps) before it decides whether it can connect.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/events/NotificationCenter.h"
#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"
#include "sdk/mx/link/NVBluetoothSocket.h"
#include "sdk/mx/link/NVDeviceConnector.h"

namespace mx {

class NVRunLoopWaiter;

// The parameters of connection type 1: the reader's identifier text under "uuid".
class NVBlueToothV100ConnParams : public NVDeviceConnParams {
  public:
    // initWithUuid: none leaves the parameters without keys.
    explicit NVBlueToothV100ConnParams(std::optional<std::string> uuid);
    int connectType() const override { return 1; }
    std::vector<std::string> paramKeys() const override;
    std::optional<std::string> paramForKey(const std::string& key) const override;

  private:
    std::optional<std::string> uuid_;
};

class NVBlueToothV100Connection final : public NVAbstractDuplexDeviceConnection {
  public:
    static constexpr double kWaitStep = 0.8;
    static constexpr int kAttempts = 5;
    static constexpr int kReadTimeoutSeconds = 1;

    // Opens on the calling thread (running its run loop while it waits); none when the reader
    // cannot be connected or does not become ready.
    static std::shared_ptr<NVBlueToothV100Connection> initWithTouchController(
        std::shared_ptr<const NVDeviceTouchController> touchController,
        std::shared_ptr<const NVCommandSerializer> serializer, std::shared_ptr<NVBluetoothSocket> socket,
        long connectId);

    NVBlueToothV100Connection(std::shared_ptr<const NVDeviceTouchController> touchController,
                              std::shared_ptr<const NVCommandSerializer> serializer,
                              std::shared_ptr<NVBluetoothSocket> socket, long connectId);

    std::optional<Bytes> read(std::uint32_t count, ErrorPtr* error) override { return read(count, 0, error); }
    std::optional<Bytes> read(std::uint32_t count, std::uint32_t offset, ErrorPtr* error) override {
        return read(count, offset, kReadTimeoutSeconds, error);
    }
    std::optional<Bytes> read(std::uint32_t count, std::uint32_t offset, int timeoutSeconds, ErrorPtr* error);
    // Queues the frame for the chunked send; a frame before the reader is ready is dropped
    // without report.
    bool write(ByteView frame, ErrorPtr* error) override;
    // Empties the whole shared receive queue.
    void clearBuffer(std::uint32_t count, ErrorPtr* error) override;
    void implClose() override;

    void onDeviceConnected();
    void onDeviceDisconnected();

    bool isConnected() const { return isConnected_.load(); }
    const std::shared_ptr<NVBluetoothSocket>& socket() const { return socket_; }

  private:
    bool open();

    std::shared_ptr<NVBluetoothSocket> socket_;
    std::atomic<bool> isConnected_{false};
    std::mutex mutex_;
    std::shared_ptr<NVRunLoopWaiter> connWaiter_;  // under mutex_
    platform::events::ObserverToken connectedToken_;
    platform::events::ObserverToken disconnectedToken_;
};

class NVBlueToothConnector : public NVDeviceConnector {
  public:
    // `central`: the BLE central to search (the shared one when none).
    NVBlueToothConnector(std::shared_ptr<const NVDeviceTouchController> touchController,
                         std::shared_ptr<const NVCommandSerializer> serializer,
                         std::shared_ptr<NVCentralManager> central = nullptr);

    std::vector<int> supportConnType() const override { return {1}; }
    // Another type: "NotSupportedConnTypeException not support:<type>"; "uuid" missing or blank:
    // "Connect to ble device failed for uuid is empty!!!"; no connection: "Connect to ble device
    // failed". Each with code -1.
    ConnectionPtr createWithParams(const NVDeviceConnParams& params, long connectId, ErrorPtr* error) override;
    ConnectionPtr createV100WithParams(const NVDeviceConnParams& params, long connectId, ErrorPtr* error);

    const std::shared_ptr<const NVDeviceTouchController>& deviceTouchController() const { return touchController_; }
    const std::shared_ptr<const NVCommandSerializer>& commandSerializer() const { return serializer_; }

  private:
    std::shared_ptr<const NVDeviceTouchController> touchController_;
    std::shared_ptr<const NVCommandSerializer> serializer_;
    std::shared_ptr<NVCentralManager> central_;
};

}  // namespace mx
