// The Itavo SDK's Bluetooth LE central. It owns the central manager (callbacks on the serial
// queue "aps.processUpgrade.queue"), scans for advertising readers and reports them to a
// search listener on the main thread, connects to one reader and blocks the caller until the
// link is usable or a time-out expires, sends each command payload as a host frame cut into
// 45-byte pieces, reassembles the reader's answer frames from notifications, checks them,
// and hands every good frame to the session's answer parser on one delivery thread, turning
// the parser's code into a `CommunicationCallBack` call.
//
// The GATT side (service and characteristic discovery, routing of values, the module set-up
// sequence that makes the link usable) is in ITBluetoothControllerGatt.cpp.
//
// Frame faults and link errors go to the listener's onError: −1 "数据长度错误" (a frame
// longer than it announced), −1 "数据校验失败" (a wrong XOR byte), −1 "发送数据过长" (a
// payload over 2,044 bytes, which is not sent), 14 "从控制中心关掉了蓝牙" (the radio was
// switched off), and the code and description of a lost link.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/CentralManager.h"
#include "platform/ble/Peripheral.h"
#include "platform/ble/Uuid.h"
#include "platform/core/Clock.h"
#include "sdk/itavo/AnswerReassembler.h"
#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommunicationCallBack.h"
#include "sdk/itavo/ItavoMyPeripheral.h"
#include "sdk/itavo/ParseCode.h"
#include "sdk/itavo/ReliableBurstData.h"
#include "sdk/itavo/SwiperResult.h"

namespace platform {
class RunLoop;
class SerialQueue;
class Timer;
}  // namespace platform

namespace itavo {

// What the controller needs of the reader session that owns it.
class ControllerOwner {
  public:
    virtual ~ControllerOwner() = default;
    // The session's answer parser.
    virtual ParseCode ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) = 0;
    // The link dropped: the running command's time-out ends with it.
    virtual void invalidateCommandTimer() = 0;
};

class ITBluetoothController : public platform::ble::CentralManagerDelegate,
                              public platform::ble::PeripheralDelegate,
                              public MyPeripheralDelegate,
                              public ReliableBurstDataDelegate,
                              public std::enable_shared_from_this<ITBluetoothController> {
  public:
    // The largest payload: the 2,048-byte frame buffer less 'M', two length bytes and the XOR.
    static constexpr std::size_t kMaxPayload = 2044;
    // Outgoing frames are cut into pieces of this many bytes.
    static constexpr std::size_t kPieceBytes = 45;
    // How long closeDevice waits for the disconnect before it counts the link as closed.
    static constexpr platform::Duration kCloseWait = std::chrono::seconds(5);

    // A process-wide controller (the session makes its own with create()).
    static std::shared_ptr<ITBluetoothController> getInstance();
    static std::shared_ptr<ITBluetoothController> create();
    ~ITBluetoothController() override;

    // Creates the central manager on "aps.processUpgrade.queue" and clears the custom
    // identifiers, the characteristics and the link state. Its first state report sets
    // bleComplete.
    void open();
    void setOwner(std::weak_ptr<ControllerOwner> owner);

    bool bleComplete() const { return bleComplete_.load(); }
    void setBleComplete(bool value) { bleComplete_.store(value); }
    // The link is usable.
    bool getCommState() const { return comm_state_.load(); }
    void setDebug(int flag) { itavoLog1_.store(flag); }
    void setCommunication(std::weak_ptr<CommunicationCallBack> callback);
    std::shared_ptr<CommunicationCallBack> itcommunicatCallBack() const;
    void setItdeviceListener(std::weak_ptr<DeviceSearchListener> listener);
    std::shared_ptr<DeviceSearchListener> itdeviceListener() const;

    // Wakes `loop` (when it still exists) whenever the state a waiter looks at changes:
    // the first state report, the end of an open's wait, a closed link.
    void setWaiter(std::weak_ptr<platform::RunLoop> loop);

    // Search.
    // Starts a fresh device list and, 0.5 s later on the calling thread's run loop, a scan
    // for every peripheral.
    void startScan();
    void stopScan();

    // Link. Both block the caller (keeping its run loop turning) until the link is usable,
    // the time-out (whole seconds of `timeoutMs`) expires or the reader disconnects; 0 when
    // the link is usable, −1 otherwise.
    int openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> callback, long timeoutMs);
    int openDevice(const std::shared_ptr<platform::ble::Peripheral>& peripheral,
                   std::weak_ptr<CommunicationCallBack> callback, long timeoutMs);
    // Gives up the open under way, and every open asked for until resumeOpens: its pause and
    // its wait end at once, a connection it asked for that is not usable yet is cancelled, and
    // it answers −1 unless the link came up first.
    void abandonOpens();
    void resumeOpens() { openAbandoned_.store(false); }
    bool opensAbandoned() const { return openAbandoned_.load(); }
    // Tears the link down and reports closeOk; nothing when no link is up. Waits for the
    // disconnect at most kCloseWait, running the caller's run loop meanwhile.
    void closeDevice();
    // The same, with closeOk told to `listener` alone (none when it is gone), whoever is named.
    void closeDeviceTelling(const std::weak_ptr<CommunicationCallBack>& listener);
    void connectDevice(const std::shared_ptr<ItavoMyPeripheral>& wrapper);
    void disconnectDevice(const std::shared_ptr<ItavoMyPeripheral>& wrapper);
    void closeResource() {}
    void removeMyPeripheral(const std::shared_ptr<platform::ble::Peripheral>& peripheral);

    // Frames `payload` and sends it in 45-byte pieces. 0, also when no write characteristic
    // is known (nothing is sent); −1 when the payload exceeds kMaxPayload (nothing is sent,
    // onError −1 reports it). `timeoutMs` is not used: the session times its commands.
    int sendTransparentData(ByteView payload, long timeoutMs);

    // Waits in 1-second steps up to `ms` whole seconds for any answer; without one, reports
    // onTimeout from a background thread.
    void isOverTime(long ms);
    // Lower-case hex of `length` bytes from `offset` (at most 2,047 bytes).
    static std::string BinToHex(ByteView bytes, std::size_t offset, std::size_t length);

    // Custom identifiers (none in use by default). A missing service text clears all three.
    void configureTransparentServiceUUID(const std::optional<std::string>& service,
                                         const std::optional<std::string>& tx, const std::optional<std::string>& rx);
    void configureDeviceInformationServiceUUID(const std::optional<std::string>& uuid1,
                                               const std::optional<std::string>& uuid2);

    // State for the session and for tests.
    std::vector<std::shared_ptr<ItavoMyPeripheral>> devicesList() const;
    std::shared_ptr<ItavoMyPeripheral> connectedPeripheral() const;
    std::shared_ptr<ItavoMyPeripheral> myCurrentPeripheral() const;
    std::string hardwareRevision() const;
    std::string firmwareRevision() const;
    bool isISSCPeripheral() const { return isISSCPeripheral_.load(); }
    bool isRecieveData() const { return isRecieveData_.load(); }
    std::shared_ptr<platform::ble::CentralManager> manager() const;

    // CentralManagerDelegate (on the controller's queue).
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
    void centralManagerDidRetrievePeripherals(
        platform::ble::CentralManager& central,
        const std::vector<std::shared_ptr<platform::ble::Peripheral>>& peripherals) override;

    // PeripheralDelegate (on the controller's queue).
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

    // MyPeripheralDelegate: reassembly and the module set-up sequence.
    void MyPeripheralDidReceiveTransparentData(ItavoMyPeripheral& p, ByteView data) override;
    void MyPeripheralDidUpdateTransDataNotifyStatus(ItavoMyPeripheral& p, bool notifying) override;
    void MyPeripheralDidUpdateHardwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                               const LinkError& error) override;
    void MyPeripheralDidUpdateFirmwareRevision(ItavoMyPeripheral& p, const std::string& revision,
                                               const LinkError& error) override;
    void MyPeripheralDidReceiveMemoryAddress(ItavoMyPeripheral& p, ByteView address, std::int16_t length,
                                             ByteView data) override;
    void MyPeripheralDidWriteMemoryAddress(ItavoMyPeripheral& p, const std::optional<ItavoISError>& error) override;
    void MyPeripheralDidSendTransparentDataStatus(ItavoMyPeripheral& p, const LinkError& error) override;

    // ReliableBurstDataDelegate: the application sends no burst writes.
    void reliableBurstData(ReliableBurstData&, const std::shared_ptr<platform::ble::Characteristic>&) override {}

  private:
    ITBluetoothController();

    bool logging() const { return itavoLog1_.load() != 0; }
    void wakeWaiter();
    void setLinkUp();
    // closeDevice, telling closeOk to whom `told` names once the link is down.
    void closeLink(const std::function<std::shared_ptr<CommunicationCallBack>()>& told);

    // Discovery: registers a wrapper for `peripheral` (or renames the one it has) and
    // announces a new one on the main thread.
    void addDiscoverPeripheral(const std::shared_ptr<platform::ble::Peripheral>& peripheral, const std::string& name);
    void updateUI(const std::shared_ptr<ItavoMyPeripheral>& wrapper);
    std::shared_ptr<ItavoMyPeripheral> wrapperFor(const std::shared_ptr<platform::ble::Peripheral>& peripheral) const;
    // The entry of the device list the connected reader's characteristics go to.
    std::shared_ptr<ItavoMyPeripheral> indexedWrapper() const;

    // The pause before an open asks for its link, cut short when the open is given up; false
    // then.
    bool pauseBeforeLink();
    // The open's wait for the link, bounded by its time-out timer on the main run loop.
    int waitForLink(long timeoutMs);
    void calldelegateonBluetoothCommTimeOut();

    // Delivery thread.
    void calldelegateBluetoothReceive(const Bytes& frame);
    void calldelegateBluetoothError(const std::string& text);

    // The custom transparent service, when one is configured.
    struct CustomUuids {
        std::optional<platform::ble::Uuid> transService, transTx, transRx, dis1, dis2;
    };
    CustomUuids customUuids() const;

    std::shared_ptr<platform::ble::CentralManager> manager_;
    std::unique_ptr<platform::SerialQueue> delivery_;  // one delivery thread, frames in arrival order

    std::atomic<bool> comm_state_{false};
    std::atomic<bool> startopen_{false};
    std::atomic<bool> isRecieveData_{false};
    std::atomic<bool> bleComplete_{false};
    std::atomic<int> itavoLog1_{0};
    std::atomic<bool> isISSCPeripheral_{false};
    std::atomic<bool> openAbandoned_{false};

    mutable std::mutex mutex_;  // guards everything below
    std::weak_ptr<ControllerOwner> owner_;
    std::weak_ptr<CommunicationCallBack> itcommunicatCallBack_;
    std::weak_ptr<DeviceSearchListener> itdeviceListener_;
    std::weak_ptr<platform::RunLoop> waiter_;
    std::weak_ptr<platform::RunLoop> opener_;  // the loop of the thread an open waits on
    std::vector<std::shared_ptr<ItavoMyPeripheral>> devicesList_;
    int devicesListIndex_ = 0;
    std::vector<std::shared_ptr<ItavoMyPeripheral>> connectedList_;
    std::shared_ptr<ItavoMyPeripheral> myCurrentPeripheral_;
    std::shared_ptr<ItavoMyPeripheral> connectedPeripheral_;
    std::shared_ptr<platform::ble::Characteristic> transparentDataWriteChar_;
    std::shared_ptr<platform::ble::Characteristic> transparentDataReadChar_;
    std::shared_ptr<platform::Timer> initTimeOutFlag_;
    std::shared_ptr<platform::Timer> scanTimer_;
    AnswerReassembler reassembler_;
    CustomUuids custom_;
    std::string hardwareRevision_;
    std::string firmwareRevision_;
};

// The decimal rendering of a hex text: each pair of digits becomes its value in decimal
// ("414243" gives "656667"); nothing for an odd length.
std::optional<std::string> stringFromHexString(const std::string& hex);

}  // namespace itavo
