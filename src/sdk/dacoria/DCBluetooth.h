// The driver's BLE central transport towards the reader's transparent serial service: it
// scans, keeps the peripherals found, connects, finds the service and its write and notify
// characteristics, switches notifications on, writes command frames in chunks of at most 50
// bytes with one write with response in flight, and hands each checked answer payload to the
// command layer. Everything runs on the main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ble/CentralManager.h"
#include "platform/text/Bytes.h"
#include "sdk/dacoria/DCAnswerReassembler.h"
#include "sdk/dacoria/DCBluetoothDelegete.h"
#include "sdk/dacoria/DCTypes.h"

namespace dacoria {

namespace ble = platform::ble;

class DCBluetooth : public ble::CentralManagerDelegate,
                    public ble::PeripheralDelegate,
                    public std::enable_shared_from_this<DCBluetooth> {
  public:
    // The reader's transparent serial service and its characteristics (the texts carry "0x"
    // in front of the UUID).
    static constexpr const char* kServiceUUID = "0x49535343-FE7D-4AE5-8FA9-9FAFD205E455";
    static constexpr const char* kWriteUUID = "0x49535343-8841-43F4-A8D4-ECBE34729BB3";
    static constexpr const char* kNotifyUUID = "0x49535343-1E4D-4BD9-BA61-23C647249616";
    static constexpr std::size_t kChunk = 50;

    // The process's transport (created, with its central, on first use).
    static std::shared_ptr<DCBluetooth> Init();
    // A transport of its own, with its own central on the installed radio.
    static std::shared_ptr<DCBluetooth> create();

    // Creates the central (callbacks on the main queue), forgets the peripherals found and
    // frees the writer.
    void InitBlue();
    void ScanBluetooth();
    void StopScanBluetooth();
    // Connects the peripheral found earlier under dictionary["identifier"]; nothing when
    // there is none.
    void ConnectBluetooth(const Dictionary& dictionary);
    void ConnectBluetoothDevice(const PeripheralRef& peripheral);
    // Gives up a connection attempt that has not linked yet.
    void cancelConnect();
    // Writes one frame (or its unsent rest): the first 50 bytes now, the rest after each
    // confirmation. Dropped without a reader, when empty, or while a write is in flight.
    void SendData(platform::Bytes data);
    void writeValue(platform::Bytes data, const std::shared_ptr<ble::Characteristic>& characteristic);
    // Cancels the link to the reader in use.
    void DCdisappearBlue();
    // Switches notifications off and cancels the link to the reader in use.
    void finalizeBlue();
    // After a failed discovery: switches notifications off (which ends the link) or cancels it.
    void cleanup();
    // One byte through the answer reassembly; returns 0.
    int checkData(std::uint8_t b) { return reassembler_.checkData(b); }

    std::shared_ptr<DCBluetoothDelegete> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DCBluetoothDelegete> delegate) { delegate_ = std::move(delegate); }
    bool isCanSendData() const { return isCanSendData_; }
    void setIsCanSendData(bool value) { isCanSendData_ = value; }
    const std::shared_ptr<ble::CentralManager>& centralManager() const { return centralManager_; }
    const PeripheralRef& currentPeripheral() const { return currentPeripheral_; }
    const PeripheralRef& discoveredPeripheral() const { return discoveredPeripheral_; }
    const std::shared_ptr<ble::Characteristic>& characteristicWrite() const { return characteristicWrite_; }
    const std::shared_ptr<ble::Characteristic>& characteristicNotify() const { return characteristicNotify_; }
    // Every peripheral a scan reported, under its identifier's upper-case text.
    const std::map<std::string, PeripheralRef>& PeripheralDic() const { return PeripheralDic_; }

    // Platform callbacks.
    void centralManagerDidUpdateState(ble::CentralManager& central) override;
    void centralManagerDidDiscoverPeripheral(ble::CentralManager& central, const PeripheralRef& peripheral,
                                             const ble::AdvertisementData& advertisementData, int RSSI) override;
    void centralManagerDidConnectPeripheral(ble::CentralManager& central, const PeripheralRef& peripheral) override;
    void centralManagerDidDisconnectPeripheral(ble::CentralManager& central, const PeripheralRef& peripheral,
                                               const std::optional<ble::Error>& error) override;
    void peripheralDidDiscoverServices(const PeripheralRef& peripheral,
                                       const std::optional<ble::Error>& error) override;
    void peripheralDidDiscoverCharacteristicsForService(const PeripheralRef& peripheral,
                                                        const std::shared_ptr<ble::Service>& service,
                                                        const std::optional<ble::Error>& error) override;
    void peripheralDidUpdateNotificationStateForCharacteristic(
        const PeripheralRef& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
        const std::optional<ble::Error>& error) override;
    void peripheralDidUpdateValueForCharacteristic(const PeripheralRef& peripheral,
                                                   const std::shared_ptr<ble::Characteristic>& characteristic,
                                                   const std::optional<ble::Error>& error) override;
    void peripheralDidWriteValueForCharacteristic(const PeripheralRef& peripheral,
                                                  const std::shared_ptr<ble::Characteristic>& characteristic,
                                                  const std::optional<ble::Error>& error) override;

  private:
    DCBluetooth();
    // A new link starts clean: no half frame, no stale rest of a frame, the writer free.
    void resetLinkState();

    std::map<std::string, PeripheralRef> PeripheralDic_;
    std::optional<platform::Bytes> dataReadySend_;
    bool isCanSendData_ = true;
    std::weak_ptr<DCBluetoothDelegete> delegate_;
    std::shared_ptr<ble::CentralManager> centralManager_;
    PeripheralRef currentPeripheral_;
    PeripheralRef discoveredPeripheral_;
    PeripheralRef connectingPeripheral_;
    std::shared_ptr<ble::Characteristic> characteristicWrite_;
    std::shared_ptr<ble::Characteristic> characteristicNotify_;
    DCAnswerReassembler reassembler_;
};

}  // namespace dacoria
