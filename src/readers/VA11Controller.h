// The shared EMV listener object the Nolvar adapter keeps: it takes no part in a card read and
// only logs what it hears. It has no driver and no device of its own, and holds the list of
// the 21 EMV tags of field 55, in the order the platform expects them.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/emv/NVEmvControllerListener.h"

namespace mx {
class NVDeviceDriver;
}

namespace readers {

class VA11Controller final : public mx::NVEmvControllerListener {
  public:
    // The one instance, made on first use.
    static std::shared_ptr<VA11Controller> getInstance();
    // 9F26 9F27 9F10 9F37 9F36 95 9A 9C 9F02 5F2A 82 9F1A 9F03 9F33 9F34 9F35 9F1E 84 9F09 9F41 9F63
    static const std::vector<std::int32_t>& L_55TAGS();

    // Always none.
    std::shared_ptr<mx::NVDeviceDriver> driver() const { return nullptr; }
    std::shared_ptr<mx::NVDevice> device() const { return nullptr; }
    void setDriver(std::shared_ptr<mx::NVDeviceDriver>) {}
    void setDevice(std::shared_ptr<mx::NVDevice>) {}
    // The reader's customer serial number (CSN) as upper-case hexadecimal text, two digits a
    // byte, from the VA11 device information (1101) of `device`; none when that exchange fails.
    // The controller keeps no device of its own (device() is always none), so the caller names
    // the one it reads with.
    static std::optional<std::string> deviceInfo(mx::NVDevice& device);

    void onRequestSelectApplication(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestTransferConfirm(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestPinEntry(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    // Logs the pieces of the reader's encrypted block (card data only masked or by size).
    void onRequestOnline(const Controller&, const TransInfo& context, const mx::ErrorPtr&) override;
    void onEmvFinished(bool, const TransInfo&, const mx::ErrorPtr&) override {}
    // "交易降级"
    void onFallback(const TransInfo&, const mx::ErrorPtr&) override;
    // "emv交易失败"
    void onError(const Controller&, const mx::ErrorPtr&) override;
    void sendMsgToMain() {}

  private:
    VA11Controller() = default;
};

}  // namespace readers
