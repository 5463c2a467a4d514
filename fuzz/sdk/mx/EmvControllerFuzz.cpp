// The EMV transaction controller fed the reader's answers from the input: each run to a step
// (1C05) and each second issuance (1C06) is answered with an execute result and TLV bytes taken
// from the input, so the step machine and the packager meet any result and any data. The first
// byte picks the expected steps and what the caller does once the start returns; then answers
// follow as [execute result][length][TLV bytes]. Nothing may crash or block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"

namespace {

// Answers the EMV commands from the input; every other command gets no answer.
class InputExecutor : public mx::NVDeviceExecutor {
  public:
    explicit InputExecutor(mx::ByteView input) : input_(input) {}

    void invoke(const mx::CommandPtr&, const mx::ListenerPtr&) override {}
    mx::ResponsePtr invoke(const mx::CommandPtr&, int, const mx::ListenerPtr&) override { return nullptr; }
    mx::ResponsePtr invoke(const mx::CommandPtr& cmd, int) override { return answer(cmd); }
    mx::ResponsePtr invoke(const mx::CommandPtr& cmd) override { return answer(cmd); }
    void cancelCurrentExecCmd() override {}
    void destroy() override {}
    bool isAlive() const override { return true; }
    bool isBusy() const override { return false; }
    int deviceConnectionState() const override { return 1; }
    std::shared_ptr<mx::NVDirectMessageListenerManager> directMessageListenerManager() const override {
        return nullptr;
    }

  private:
    mx::ResponsePtr answer(const mx::CommandPtr& cmd) {
        static const mx::NVMXPayloadSerializer codec;
        if (std::dynamic_pointer_cast<mx::NVCmdEmvProcessEnd>(cmd)) return codec.loadDeviceResponse(*cmd, {});
        const bool step = std::dynamic_pointer_cast<mx::NVCmdExecuteStandardProcess>(cmd) != nullptr;
        const bool issuer = std::dynamic_pointer_cast<mx::NVCmdSecondaryAuthorization>(cmd) != nullptr;
        if (!(step || issuer) || at_ + 2 > input_.size()) return nullptr;
        const std::uint8_t result = input_[at_];
        const std::uint8_t declared = input_[at_ + 1];
        at_ += 2;
        const std::size_t length = std::min<std::size_t>(declared, input_.size() - at_);
        // A result byte of EE stands for an answer without an execute result (only the data).
        mx::Bytes tlv;
        if (result != 0xEE) tlv = {0xDF, 0x75, 0x01, result};
        tlv.insert(tlv.end(), input_.begin() + static_cast<std::ptrdiff_t>(at_),
                   input_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        mx::Bytes payload = *mx::NVISOUtils::intToBCD(static_cast<std::int64_t>(tlv.size()), 4, true);
        payload.insert(payload.end(), tlv.begin(), tlv.end());
        auto response = codec.loadDeviceResponse(*cmd, payload);
        if (!response) return mx::NVErrorResponse::initWithError(mx::NVDeviceRTError::errorWithReason("unreadable"));
        return response;
    }

    mx::ByteView input_;
    std::size_t at_ = 0;
};

class Listener : public mx::NVEmvControllerListener {
  public:
    void onRequestSelectApplication(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestTransferConfirm(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestPinEntry(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestOnline(const Controller&, const TransInfo& info, const mx::ErrorPtr&) override { look(info); }
    void onEmvFinished(bool, const TransInfo& info, const mx::ErrorPtr&) override { look(info); }
    void onFallback(const TransInfo& info, const mx::ErrorPtr&) override { look(info); }
    void onError(const Controller&, const mx::ErrorPtr&) override {}

  private:
    static void look(const TransInfo& info) {
        if (info) (void)info->externalToString();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static std::mutex serial;  // one device registry for the process
    std::lock_guard lock(serial);
    const std::uint8_t plan = data[0];
    auto executor = std::make_shared<InputExecutor>(mx::ByteView(data + 1, size - 1));
    auto device = mx::NVMXSeriesDevice::initWithDeviceExecutor(executor);
    auto reader = std::dynamic_pointer_cast<mx::NVMXCardReader>(device->standardModuleWithModuleType(14));
    reader->setLastReaderTypes(std::vector<std::int32_t>{(plan & 0x01) ? 6 : 5});
    const std::vector<std::vector<std::int32_t>> plans{{0, 4}, {0, 2}, {0, 1, 2, 3, 4}, {0, 4, 6}};
    auto controller = mx::NVSimpleEmvTransController::initWithDevice(device, std::make_shared<Listener>(),
                                                                     plans[(plan >> 1) % plans.size()]);
    controller->startEmvWithAmount(platform::text::Decimal::parse("10.00"), std::nullopt, (plan & 0x08) != 0);
    if (plan & 0x10) controller->cancelEmv();
    mx::NVSecondIssuanceRequest request;
    request.authorisationResponseCode = (plan & 0x20) ? "05" : "00";
    (void)controller->secondIssuance(request);
    if (plan & 0x40) controller->startEmvWithAmount(platform::text::Decimal::parse("1"), std::nullopt, true);
    mx::NVExceptionErrorStack::sharedInstance().clearAll();
    return 0;
}
