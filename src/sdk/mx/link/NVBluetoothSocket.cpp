/*
 * Binds a socket to one central and, when given an identifier text, to the listed reader whose
 * identifier matches it regardless of letter case. Connecting, writing and closing all go through
 * that reader and the central, and each does nothing or returns false when no reader was bound.
 */
#include "sdk/mx/link/NVBluetoothSocket.h"

#include <algorithm>
#include <cctype>

namespace mx {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

NVBluetoothSocket::NVBluetoothSocket(std::shared_ptr<NVCentralManager> central)
    : bleCentral_(central ? std::move(central) : NVCentralManager::sharedInstance()) {}

NVBluetoothSocket::NVBluetoothSocket(std::string uuid, std::shared_ptr<NVCentralManager> central)
    : NVBluetoothSocket(std::move(central)) {
    connectPeripheralUUID_ = std::move(uuid);
    connPeripheral_ = fetchPeriphealWithUuid(connectPeripheralUUID_);
    // A second retrieval runs only when the first found nothing; connPeripheral_ stays none when
    // both miss.
    if (!connPeripheral_) connPeripheral_ = fetchPeriphealWithUuid(connectPeripheralUUID_);
}

std::shared_ptr<NVPeripheral> NVBluetoothSocket::fetchPeriphealWithUuid(const std::string& uuid) {
    const std::string wanted = upper(uuid);
    // The retrieval returns the central's whole list, not just matches, so each entry is compared
    // upper-cased: "ab-1" matches "AB-1".
    for (const auto& entry : bleCentral_->retrieveWithUUIDs({uuid})) {
        const auto text = entry->uuidString();
        if (text && upper(*text) == wanted) return entry;
    }
    return nullptr;
}

bool NVBluetoothSocket::canConnect() {
    return connPeripheral_ && connPeripheral_->activePeripheral() && NVBluetoothHelper::bluetoothState() == 1;
}

void NVBluetoothSocket::connect() {
    if (canConnect()) bleCentral_->connectPeripheral(connPeripheral_->activePeripheral());
}

bool NVBluetoothSocket::write(ByteView bytes) {
    if (!connPeripheral_ || !connPeripheral_->connectedFinish()) return false;
    connPeripheral_->setSendData(bytes);
    return true;
}

void NVBluetoothSocket::close() {
    if (!connPeripheral_) return;
    auto peripheral = connPeripheral_->activePeripheral();
    if (!peripheral) return;
    // The entry's cleanup runs before the platform link is cancelled; disconnectPeripheral then
    // also clears the central's list and restarts the scan.
    connPeripheral_->disConnectCleanup();
    bleCentral_->disconnectPeripheral(peripheral);
}

}  // namespace mx
