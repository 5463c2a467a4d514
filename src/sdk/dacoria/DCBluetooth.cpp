// The BLE central transport of the driver.
#include "sdk/dacoria/DCBluetooth.h"

#include "platform/log/Log.h"

namespace dacoria {
namespace {

constexpr const char* kLog = "dacoria.ble";

// The UUID of one of the transport's "0x"-prefixed identifier texts.
ble::Uuid uuidOf(std::string_view text) {
    // Strips a leading "0x" so the parser receives bare UUID text; text without the prefix passes
    // unchanged.
    if (text.substr(0, 2) == "0x") text.remove_prefix(2);
    return ble::Uuid::UUIDWithString(text);
}

// Each UUID is parsed once, on first use, and the same object is returned on every later call.
const ble::Uuid& serviceUuid() {
    static const ble::Uuid uuid = uuidOf(DCBluetooth::kServiceUUID);
    return uuid;
}
const ble::Uuid& writeUuid() {
    static const ble::Uuid uuid = uuidOf(DCBluetooth::kWriteUUID);
    return uuid;
}
const ble::Uuid& notifyUuid() {
    static const ble::Uuid uuid = uuidOf(DCBluetooth::kNotifyUUID);
    return uuid;
}

}  // namespace

// Every payload the reassembler accepts goes straight to the delegate, with its size passed as the
// length. The reassembler is a member, so the captured this outlives it.
DCBluetooth::DCBluetooth()
    : reassembler_([this](platform::ByteView payload) {
          if (auto d = delegate()) d->onReceiveCommandResult(static_cast<std::int32_t>(payload.size()), payload);
      }) {}

std::shared_ptr<DCBluetooth> DCBluetooth::Init() {
    // The static is initialised once, so every call returns the same transport and central.
    static const std::shared_ptr<DCBluetooth> shared = create();
    return shared;
}

std::shared_ptr<DCBluetooth> DCBluetooth::create() {
    // The object is created with new because the constructor is private. InitBlue runs only after
    // the shared_ptr owns the object, since weak_from_this would be empty inside the constructor.
    std::shared_ptr<DCBluetooth> transport(new DCBluetooth());
    transport->InitBlue();
    return transport;
}

void DCBluetooth::InitBlue() {
    centralManager_ = ble::CentralManager::initWithDelegate(weak_from_this());
    PeripheralDic_.clear();
    isCanSendData_ = true;
}

void DCBluetooth::resetLinkState() {
    reassembler_.reset();
    dataReadySend_.reset();
    isCanSendData_ = true;
}

// --- Bluetooth state and discovery

void DCBluetooth::centralManagerDidUpdateState(ble::CentralManager& central) {
    // Only a powered-off radio reaches the delegate. Each switch to powered on starts a scan by
    // itself.
    switch (central.state()) {
        case ble::ManagerState::unsupported:
            platform::log::info(kLog) << "您的设备不支持BlueTooth 4.0 BLE.";
            break;
        case ble::ManagerState::unauthorized:
            platform::log::info(kLog) << "您的设备未授权.";
            break;
        case ble::ManagerState::poweredOff:
            platform::log::info(kLog) << "蓝牙未打开,请打开蓝牙.";
            if (auto d = delegate()) d->dontStarBluetooh();
            break;
        case ble::ManagerState::poweredOn:
            platform::log::info(kLog) << "蓝牙启动,扫描周边外围设备...";
            ScanBluetooth();
            break;
        default:
            break;
    }
}

void DCBluetooth::ScanBluetooth() {
    // No service filter, so every advertising peripheral is reported, and duplicate reports are
    // not requested.
    centralManager_->scanForPeripheralsWithServices(std::nullopt, ble::ScanOptions{false});
    platform::log::info(kLog) << "Scanning started";
}

void DCBluetooth::StopScanBluetooth() { centralManager_->stopScan(); }

void DCBluetooth::centralManagerDidDiscoverPeripheral(ble::CentralManager&, const PeripheralRef& peripheral,
                                                      const ble::AdvertisementData&, int) {
    platform::log::debug(kLog) << "peripheral = " << peripheral->description();
    // Every peripheral is stored, named or not, and a later report under the same identifier
    // replaces the earlier one. Only named peripherals are reported to the delegate.
    PeripheralDic_[peripheral->identifier().UUIDString()] = peripheral;
    auto name = peripheral->name();
    if (!name || name->empty()) return;
    if (auto d = delegate()) {
        platform::log::debug(kLog) << "PERIPHERAL_NAME : " << *name;
        d->onFindBluetoothDevice(peripheral);
    }
}

// --- Link set-up

void DCBluetooth::ConnectBluetooth(const Dictionary& dictionary) {
    centralManager_->stopScan();
    auto id = dictionary.find("identifier");
    // A dictionary without "identifier" is treated like an unknown identifier.
    auto found = id == dictionary.end() ? PeripheralDic_.end() : PeripheralDic_.find(id->second);
    if (found == PeripheralDic_.end()) {
        platform::log::warning(kLog) << "no peripheral found under that identifier";
        return;
    }
    // The peripheral is kept as the attempt in progress so that cancelConnect and the disconnect
    // callback can recognise it.
    connectingPeripheral_ = found->second;
    centralManager_->connectPeripheral(found->second);
}

void DCBluetooth::ConnectBluetoothDevice(const PeripheralRef& peripheral) {
    centralManager_->stopScan();
    if (!peripheral) return;
    connectingPeripheral_ = peripheral;
    centralManager_->connectPeripheral(peripheral);
}

void DCBluetooth::cancelConnect() {
    if (!connectingPeripheral_) return;
    centralManager_->cancelPeripheralConnection(connectingPeripheral_);
    connectingPeripheral_.reset();
}

void DCBluetooth::centralManagerDidConnectPeripheral(ble::CentralManager&, const PeripheralRef& peripheral) {
    platform::log::info(kLog) << "连接成功,扫描services..." << peripheral->description();
    centralManager_->stopScan();
    // The peripheral's callbacks are directed here before service discovery, and only the reader's
    // service is requested.
    peripheral->setDelegate(weak_from_this());
    peripheral->discoverServices(std::vector<ble::Uuid>{serviceUuid()});
}

void DCBluetooth::peripheralDidDiscoverServices(const PeripheralRef& peripheral,
                                                const std::optional<ble::Error>& error) {
    if (error) {
        platform::log::warning(kLog) << "Error discovering characteristics: " << error->description;
        cleanup();
        return;
    }
    platform::log::info(kLog) << "发现service,扫描characteristics...";
    // The peripheral is recorded already at this point so that cleanup and finalizeBlue can act on
    // it before the link is ready.
    discoveredPeripheral_ = peripheral;
    for (const auto& service : peripheral->services()) {
        // There are two separate requests per service, so the characteristics callback can run
        // twice for one service, each time keeping whichever characteristic it finds.
        peripheral->discoverCharacteristics(std::vector<ble::Uuid>{writeUuid()}, service);
        peripheral->discoverCharacteristics(std::vector<ble::Uuid>{notifyUuid()}, service);
    }
}

void DCBluetooth::peripheralDidDiscoverCharacteristicsForService(const PeripheralRef& peripheral,
                                                                 const std::shared_ptr<ble::Service>& service,
                                                                 const std::optional<ble::Error>& error) {
    if (error) {
        platform::log::warning(kLog) << "Error discovering characteristics: " << error->description;
        cleanup();
        return;
    }
    for (const auto& c : service->characteristics()) {
        if (c->UUID() == writeUuid()) {
            characteristicWrite_ = c;
        } else if (c->UUID() == notifyUuid()) {
            // Switching notifications on leads to the notification-state callback, which completes
            // the link.
            peripheral->setNotifyValue(true, c);
            characteristicNotify_ = c;
        }
    }
}

void DCBluetooth::peripheralDidUpdateNotificationStateForCharacteristic(
    const PeripheralRef& peripheral, const std::shared_ptr<ble::Characteristic>& characteristic,
    const std::optional<ble::Error>& error) {
    if (error) platform::log::warning(kLog) << "Error changing notification state: " << error->description;
    if (!(characteristic->UUID() == notifyUuid())) return;
    // Notifications switched off, for example by cleanup or finalizeBlue, end the link.
    if (!characteristic->isNotifying()) {
        platform::log::info(kLog) << "Notification stopped on " << peripheral->description() << ".  Disconnecting";
        centralManager_->cancelPeripheralConnection(peripheral);
        return;
    }
    auto d = delegate();
    // The link becomes ready only once both characteristics are known and a delegate exists;
    // otherwise nothing is reported.
    if (!characteristicNotify_ || !characteristicWrite_ || !d) return;
    platform::log::info(kLog) << "特征匹配成功，可以收发数据.";
    discoveredPeripheral_ = peripheral;
    currentPeripheral_ = peripheral;
    connectingPeripheral_.reset();
    // Link state is cleared before the delegate hears of the link, so its first frame starts with
    // an empty reassembler and a free writer.
    resetLinkState();
    d->onDidConnectBluetoothDevice(peripheral);
}

void DCBluetooth::centralManagerDidDisconnectPeripheral(ble::CentralManager&, const PeripheralRef& peripheral,
                                                        const std::optional<ble::Error>& error) {
    if (error)
        platform::log::info(kLog) << "Peripheral Disconnected , error:" << error->description;
    else
        platform::log::info(kLog) << "Peripheral Disconnected";
    platform::log::info(kLog) << "*****name = " << peripheral->name().value_or("(null)");
    // The disconnected peripheral leaves the list, so ConnectBluetooth with its identifier fails
    // until a new scan reports it again.
    PeripheralDic_.erase(peripheral->identifier().UUIDString());
    if (peripheral == connectingPeripheral_) connectingPeripheral_.reset();
    if (auto d = delegate()) d->onDisconnectBluetoothDevice(peripheral);
    platform::log::info(kLog) << "外围连接已断开";
    discoveredPeripheral_.reset();
    resetLinkState();
}

void DCBluetooth::DCdisappearBlue() {
    centralManager_->stopScan();
    if (discoveredPeripheral_) centralManager_->cancelPeripheralConnection(discoveredPeripheral_);
}

void DCBluetooth::finalizeBlue() {
    centralManager_->stopScan();
    if (!discoveredPeripheral_) return;
    discoveredPeripheral_->setNotifyValue(false, characteristicNotify_);
    centralManager_->cancelPeripheralConnection(discoveredPeripheral_);
}

void DCBluetooth::cleanup() {
    // Nothing is done unless the reader in use is still connected.
    if (!discoveredPeripheral_ || discoveredPeripheral_->state() != ble::PeripheralState::connected) return;
    for (const auto& service : discoveredPeripheral_->services()) {
        for (const auto& c : service->characteristics()) {
            if (c->UUID() == notifyUuid() && c->isNotifying()) {
                // The notification-state report then cancels the link.
                discoveredPeripheral_->setNotifyValue(false, c);
                return;
            }
        }
    }
    centralManager_->cancelPeripheralConnection(discoveredPeripheral_);
}

// --- Writing and receiving

void DCBluetooth::SendData(platform::Bytes data) {
    centralManager_->stopScan();
    // Sending needs a reader and its notify characteristic. The frame is dropped with a warning
    // otherwise.
    if (!discoveredPeripheral_ || !characteristicNotify_) {
        platform::log::warning(kLog) << "没有找到匹配成功的外围设备";
        return;
    }
    if (data.empty()) {
        platform::log::warning(kLog) << "请输入发送文本";
        return;
    }
    // While a write is in flight the frame is dropped silently, so callers check isCanSendData
    // first. For example, a 120-byte frame sends 50 bytes now and keeps 70; each confirmation then
    // sends 50 and keeps 20, and finally sends the last 20.
    if (!isCanSendData_) return;
    isCanSendData_ = false;
    platform::Bytes chunk;
    if (data.size() <= kChunk) {
        chunk = std::move(data);
        dataReadySend_.reset();
    } else {
        chunk.assign(data.begin(), data.begin() + kChunk);
        dataReadySend_ = platform::Bytes(data.begin() + kChunk, data.end());
    }
    // Frames carry order numbers, amounts and PIN blocks: only their length is logged.
    platform::log::debug(kLog) << "sdk send data";
    platform::log::debug(kLog) << "dataSend Message = " << chunk.size() << " bytes";
    writeValue(std::move(chunk), characteristicWrite_);
}

void DCBluetooth::writeValue(platform::Bytes data, const std::shared_ptr<ble::Characteristic>& characteristic) {
    // Writing with response is what makes each chunk produce the confirmation that sends the next
    // one.
    if (discoveredPeripheral_)
        discoveredPeripheral_->writeValue(std::move(data), characteristic, ble::WriteType::withResponse);
}

void DCBluetooth::peripheralDidWriteValueForCharacteristic(const PeripheralRef&,
                                                           const std::shared_ptr<ble::Characteristic>&,
                                                           const std::optional<ble::Error>& error) {
    if (error) {
        // Writing stays refused until the command layer frees it (its reset does).
        platform::log::warning(kLog) << "Error didWriteValueForCharacteristic state: " << error->description
                                     << " , failureReason : " << error->failureReason
                                     << " , suggestion : " << error->recoverySuggestion;
        return;
    }
    isCanSendData_ = true;
    platform::log::debug(kLog) << "信息发送成功!";
    if (dataReadySend_) {
        platform::Bytes rest = std::move(*dataReadySend_);
        dataReadySend_.reset();
        // The rest goes back through SendData, which takes the writer again and splits the rest
        // once more if it is longer than 50 bytes.
        SendData(std::move(rest));
        return;
    }
    // onSendDataFinished comes only after the last chunk of a frame is confirmed.
    if (auto d = delegate()) d->onSendDataFinished();
}

void DCBluetooth::peripheralDidUpdateValueForCharacteristic(const PeripheralRef&,
                                                            const std::shared_ptr<ble::Characteristic>& characteristic,
                                                            const std::optional<ble::Error>& error) {
    if (error) {
        platform::log::warning(kLog) << "Error discovering characteristics: " << error->description;
        return;
    }
    platform::Bytes value = characteristic->value();
    // Answers carry card data: only the length is logged.
    platform::log::debug(kLog) << "characteristic(" << value.size() << ")";
    // One value may complete no payload, one payload or several, each delivered during this call.
    reassembler_.receive(value);
}

}  // namespace dacoria
