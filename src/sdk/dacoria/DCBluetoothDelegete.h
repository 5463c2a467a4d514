// What the BLE transport reports to the command layer. Every method runs on the main thread.
#pragma once

#include <cstdint>

#include "platform/text/Bytes.h"
#include "sdk/dacoria/DCTypes.h"

namespace dacoria {

class DCBluetoothDelegete {
  public:
    virtual ~DCBluetoothDelegete() = default;

    // A scan found a peripheral that has an identifier and a name.
    virtual void onFindBluetoothDevice(const PeripheralRef& peripheral) = 0;
    // The link is ready: both characteristics known and notifications on.
    virtual void onDidConnectBluetoothDevice(const PeripheralRef& peripheral) = 0;
    // The link to a peripheral ended, for any reason.
    virtual void onDisconnectBluetoothDevice(const PeripheralRef& peripheral) = 0;
    // One answer that passed its checks: the payload without the outer frame, valid during
    // the call only.
    virtual void onReceiveCommandResult(std::int32_t length, platform::ByteView payload) = 0;
    // Bluetooth is switched off.
    virtual void dontStarBluetooh() = 0;
    // Every chunk of the frame handed to SendData has been confirmed by the reader.
    virtual void onSendDataFinished() = 0;
};

}  // namespace dacoria
