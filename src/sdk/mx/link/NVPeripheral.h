// One MX-series BLE reader as the central has seen it. Once the reader is linked it discovers
// the reader's services, finds the transparent data characteristics in any of them (1E4D
// notifies the reader's bytes, 8841 takes the phone's bytes without response), subscribes to
// the first, pushes every value it notifies into the shared receive queue and announces
// "NVDeviceConnectedNotification" when both are known. Sends go out in chunks of 20 bytes: at
// once, or from system version 8 on paced by a 2.5 ms worker timer when longer than 20 bytes.
// A new send drops the chunks of the one before that were not written yet.
//
// Discovery and received values run on the central's queue; sends on the sender's thread or
// the pacing timer's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/Characteristic.h"
#include "platform/ble/Peripheral.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVTimer;

// Characteristics of the reader's transparent data service, compared as upper-case text.
inline constexpr const char* kReceiveDataServiceUUID = "49535343-1E4D-4BD9-BA61-23C647249616";
inline constexpr const char* kSendDataServiceUUID = "49535343-8841-43F4-A8D4-ECBE34729BB3";
// Posted without object or user information.
inline constexpr const char* NVBluetoothConnectedNotification = "NVDeviceConnectedNotification";
inline constexpr const char* NVBluetoothDisconnectedNotification = "NVDeviceDisconnectedNotification";
inline constexpr const char* kCBPeripheralStateChange = "CBPeripheralStateChange";
inline constexpr const char* kCBUpdataShowStringBuffer = "CBUpdataShowStringBuffer";

class NVPeripheral : public platform::ble::PeripheralDelegate, public std::enable_shared_from_this<NVPeripheral> {
  public:
    using Peripheral = platform::ble::Peripheral;
    using Characteristic = platform::ble::Characteristic;
    using Service = platform::ble::Service;

    // States and their texts: 0 "Init", 1 "Discover services", 2 "Discover characteristics",
    // 3 "Connected finish"; each setting posts "CBPeripheralStateChange".
    static constexpr std::size_t kChunkBytes = 20;
    static constexpr double kPaceSeconds = 0.0025;

    // init: the Init state, an empty send queue.
    static std::shared_ptr<NVPeripheral> create();
    // Whether the system's major version is 8 or more (read at every creation).
    static bool SystemAboveiOS8();

    // Takes the platform peripheral, its name ("Error Name" when it has none) and the last 36
    // characters of its older identifier text when that has 36 or more.
    void setActivePeripheral(std::shared_ptr<Peripheral> peripheral);
    std::shared_ptr<Peripheral> activePeripheral() const;
    std::string nameString() const;
    std::optional<std::string> uuidString() const;
    std::uint32_t currentPeripheralState() const;
    std::string staticString() const;
    bool connectedFinish() const;
    Bytes receiveData() const;
    std::shared_ptr<Characteristic> Receive20BytesDataCharateristic() const;
    std::shared_ptr<Characteristic> Send20BytesDataCharateristic() const;
    // Declared for the two services of the characteristics; nothing fills them, so they stay
    // empty. The display buffer is the empty text from the start, and nothing changes it.
    std::shared_ptr<Service> ReceiveDataService() const { return nullptr; }
    std::shared_ptr<Service> SendDataService() const { return nullptr; }
    std::string ShowStringBuffer() const { return {}; }

    // Becomes the peripheral's delegate and discovers its services (all when none are given),
    // when it is the active peripheral and linked.
    void startPeripheral(const std::shared_ptr<Peripheral>& peripheral,
                         std::optional<std::vector<platform::ble::Uuid>> services);
    // Forgets both characteristics and the bytes still to send.
    void disConnectCleanup();
    // For the active peripheral: back to the Init state.
    void disconnectPeripheral(const std::shared_ptr<Peripheral>& peripheral);

    void setSendData(ByteView data);
    // Hears every chunk on the writing thread, after it was taken off the send queue and just
    // before it is written (a sniffer for diagnostics and tests); none by default.
    using ChunkObserver = std::function<void(ByteView chunk)>;
    void setChunkObserver(ChunkObserver observer);
    // Hears, on the thread that found the send queue empty, that it did, just before that thread
    // stops the pacing it runs on (for tests); none by default.
    using EmptyQueueObserver = std::function<void()>;
    void setEmptyQueueObserver(EmptyQueueObserver observer);
    void send20BytesData();
    // Writes the next chunk and answers false; with nothing left answers true, and a pacing
    // worker stops its own timer. It stops no other: a send that started meanwhile paces on a
    // timer of its own, which only that timer's worker stops.
    bool sendData2ActivePeripheral();
    void startSendTimer();
    void stopSendTimer();
    // Without response, when `peripheral` is the active one, linked, and the characteristic known.
    void writeValue(const std::shared_ptr<Peripheral>& peripheral,
                    const std::shared_ptr<Characteristic>& characteristic, ByteView data);
    void readValue(const std::shared_ptr<Peripheral>& peripheral,
                   const std::shared_ptr<Characteristic>& characteristic);
    void notification(const std::shared_ptr<Peripheral>& peripheral,
                      const std::shared_ptr<Characteristic>& characteristic, bool on);
    // Pushes a received value into the shared receive queue.
    void receiveData(ByteView data);
    void onFinishConnected();

    // PeripheralDelegate (on the central's queue)
    void peripheralDidDiscoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                       const std::optional<platform::ble::Error>& error) override;
    void peripheralDidDiscoverCharacteristicsForService(const std::shared_ptr<Peripheral>& peripheral,
                                                        const std::shared_ptr<Service>& service,
                                                        const std::optional<platform::ble::Error>& error) override;
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<Peripheral>& peripheral,
                                                   const std::shared_ptr<Characteristic>& characteristic,
                                                   const std::optional<platform::ble::Error>& error) override;
    void peripheralDidWriteValueForCharacteristic(const std::shared_ptr<Peripheral>&,
                                                  const std::shared_ptr<Characteristic>&,
                                                  const std::optional<platform::ble::Error>&) override {}

  private:
    NVPeripheral() = default;
    void initPeripheralWithSeviceAndCharacteristic();
    void initPropert();
    void setState(std::uint32_t state, const char* text);
    bool isActiveAndLinked(const std::shared_ptr<Peripheral>& peripheral) const;
    // Stops the send timer when the calling thread is the worker it runs on.
    void stopOwnSendTimer();

    mutable std::mutex mutex_;
    std::shared_ptr<Peripheral> activePeripheral_;
    std::string nameString_;
    std::optional<std::string> uuidString_;
    std::shared_ptr<Characteristic> receiveCharacteristic_;
    std::shared_ptr<Characteristic> sendCharacteristic_;
    std::uint32_t currentPeripheralState_ = 0;
    std::string staticString_;
    bool connectedFinish_ = false;
    Bytes receiveData_;
    bool isDecelerateSend_ = false;
    std::shared_ptr<NVTimer> sendTimer_;
    ChunkObserver chunkObserver_;
    EmptyQueueObserver emptyQueueObserver_;
    NVDataQueue sendQueue_;
    // Held from taking a chunk off the send queue until it is written, and while a new send
    // replaces the queue: two pacing workers (a stopped one still finishing its turn beside the
    // new one) cannot write their chunks out of order.
    std::mutex writeMutex_;
};

}  // namespace mx
