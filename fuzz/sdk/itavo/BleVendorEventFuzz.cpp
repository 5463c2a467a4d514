// Events and values the reader's radio module sends on its own characteristics: air-patch
// events (vendor command answers, flow-control grants) and connection-parameter values, in
// any order with the operations that expect them (renames, memory writes, parameter
// updates, burst writes). Nothing is connected: writes go nowhere, the decoding is what runs.
// The re-read timers the input leaves are dropped after it, as the session harnesses drain
// their loop.
#include <cstdint>
#include <memory>

#include "platform/ble/Characteristic.h"
#include "platform/core/RunLoop.h"
#include "platform/log/Log.h"
#include "sdk/itavo/ItavoMyPeripheral.h"
#include "sdk/itavo/ReliableBurstData.h"

namespace {

class Listener : public itavo::MyPeripheralDelegate, public itavo::ReliableBurstDataDelegate {
  public:
    void reliableBurstData(itavo::ReliableBurstData& transmit,
                           const std::shared_ptr<platform::ble::Characteristic>& c) override {
        // A delegate that writes again from inside the call, as callers of the flow control do.
        if (depth_++ < 2 && transmit.canSendReliableBurstTransmit()) transmit.reliableBurstTransmit({}, c);
        --depth_;
    }
    void MyPeripheralDidReceiveMemoryAddress(itavo::ItavoMyPeripheral&, itavo::ByteView address, std::int16_t length,
                                             itavo::ByteView data) override {
        if (address.size() != 2 || data.size() != static_cast<std::size_t>(length) || data.size() > 15)
            __builtin_trap();
    }

  private:
    int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool bound = [] {
        platform::RunLoop::bindMainThread();  // the re-read timers are scheduled here
        platform::log::setMinimumLevel(platform::log::Level::error);
        return true;
    }();
    (void)bound;
    auto wrapper = std::make_shared<itavo::ItavoMyPeripheral>();
    auto listener = std::make_shared<Listener>();
    const auto uuid = platform::ble::Uuid::UUIDWithString("49535343-ACA3-481C-91EC-D85E28A60318");
    auto airPatch = std::make_shared<platform::ble::Characteristic>(
        uuid, platform::ble::kPropertyWrite | platform::ble::kPropertyNotify, std::weak_ptr<platform::ble::Service>());
    wrapper->airPatchChar.set(airPatch);
    wrapper->connectionParameterChar.set(airPatch);
    wrapper->proprietaryDelegate.set(listener);
    wrapper->transmit().setDelegate(listener);

    // Operations: an operation byte, a length byte, then that many bytes.
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const itavo::ByteView body(data + at + 2, length);
        at += 2 + length;
        switch (op % 8) {
            case 0:
                wrapper->updateAirPatchEvent(body);
                break;
            case 1:
                wrapper->connectionParameterReport(body);
                break;
            case 2:
                wrapper->transmit().decodeReliableBurstTransmitEvent(body);
                break;
            case 3:
                wrapper->transmit().reliableBurstTransmit(body, airPatch);
                wrapper->transmit().isReliableBurstTransmit(airPatch);
                break;
            case 4:
                wrapper->changePeripheralName(std::string(body.begin(), body.end()));
                break;
            case 5:
                wrapper->writeMemoryValue(static_cast<std::int16_t>(op << 8 | length),
                                          static_cast<std::int16_t>(length + (op >> 4)), body);
                break;
            case 6:
                if (body.size() >= 3)
                    (void)wrapper->setMaxConnectionInterval(static_cast<std::uint16_t>(body[0] << 4 | body[1]),
                                                            static_cast<std::uint16_t>(body[1] << 5 | body[2]),
                                                            body[2]);
                break;
            default:
                wrapper->checkQueuedTask();
                wrapper->checkIsAllowUpdateConnectionParameter();
                break;
        }
        if (wrapper->transmit().credit() > itavo::ReliableBurstData::kNoGrantYet) __builtin_trap();
    }
    // Nothing outlives the input: the parameter re-reads it scheduled are dropped with it.
    platform::RunLoop::main().clear();
    return 0;
}
