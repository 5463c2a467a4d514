// One MX-series BLE reader, found by its identifier text, bound to the BLE central: connect,
// write (chunked by the peripheral) and close.
#pragma once

#include <memory>
#include <string>

#include "sdk/mx/link/NVCentralManager.h"
#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVBluetoothSocket {
  public:
    // A socket bound to the central only (the shared one when none is given).
    explicit NVBluetoothSocket(std::shared_ptr<NVCentralManager> central = nullptr);
    // initWithConnectPeripheralUUID: bound to the reader with that identifier (searched twice),
    // or to none.
    NVBluetoothSocket(std::string uuid, std::shared_ptr<NVCentralManager> central);

    const std::shared_ptr<NVCentralManager>& bleCentral() const { return bleCentral_; }
    const std::shared_ptr<NVPeripheral>& connPeripheral() const { return connPeripheral_; }
    const std::string& connectPeripheralUUID() const { return connectPeripheralUUID_; }

    // The first listed reader whose identifier text equals `uuid`, letter case aside; none
    // when no retrieval finds it.
    std::shared_ptr<NVPeripheral> fetchPeriphealWithUuid(const std::string& uuid);
    // A reader with a platform peripheral, and Bluetooth powered on.
    bool canConnect();
    void connect();
    // Hands the bytes to the chunked send once the reader's data characteristics are known;
    // false (nothing sent) before.
    bool write(ByteView bytes);
    // Forgets the reader's characteristics and pending send, cancels the link and restarts the scan.
    void close();

  private:
    std::shared_ptr<NVCentralManager> bleCentral_;
    std::shared_ptr<NVPeripheral> connPeripheral_;
    std::string connectPeripheralUUID_;
};

}  // namespace mx
