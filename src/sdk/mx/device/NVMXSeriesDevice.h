// The MX-series device. Its constructor registers one module of each standard class (types 0,
// 1, 2, 7, 4, 14, 8, 9 and 15) and the payment-company module under "RUVOR_ME_EXTERNAL" in two
// registries that every MX-series device of the process shares: a later device's modules replace
// an earlier one's, and each module keeps its device alive. The registries are guarded, so
// devices may be created and modules looked up from any thread.
#pragma once

#include <memory>

#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/device/UpdateCommands.h"

namespace mx {

// The name the payment-company module is registered under.
inline constexpr const char* RuvorMEExteralModuleName = "RUVOR_ME_EXTERNAL";

class NVMXSeriesDevice : public NVAbstractDevice {
  public:
    // A device over the executor, with its modules registered.
    static std::shared_ptr<NVMXSeriesDevice> initWithDeviceExecutor(std::shared_ptr<NVDeviceExecutor> executor);

    // The security module's F101 record, or none.
    std::shared_ptr<NVDeviceInfoProtocol> deviceInfo() override;
    // The 1101 record (5 s), or none on any failure.
    std::shared_ptr<NVMX11DeviceInfo> va11DeviceInfo() override;
    // The reader's clock (1D05), or none.
    std::optional<Date> deviceDate() override;
    // Sets the reader's clock (1D04); the answer is not reported.
    void setDeviceDate(Date date) override;
    // The parameters of the tags (1D07), or none when the exchange fails.
    std::optional<NVSimpleTLVPackage> deviceParamsWithTags(const std::vector<std::int32_t>& tags) override;
    // Writes the parameters (1D06, 9 s); the answer is not reported.
    void setDeviceParams(const NVSimpleTLVPackage& params) override;

    std::vector<std::int32_t> supportStandardModule() const override;
    std::shared_ptr<NVModule> standardModuleWithModuleType(std::int32_t type) const override;
    std::vector<std::string> supportExModule() const override;
    std::shared_ptr<NVModule> exModuleWithModuleType(const std::string& name) const override;

    // The executor cancels every pending request (each waiting caller gets the cancel answer)
    // and tells the reader when the last command was still pending (1D08).
    void cancelCurrentExecute() override;

    // The application update. The image goes in chunks of at most 1,024 bytes (1D09); the reader
    // answers each with the SHA-1 digest of what it received, and a digest that differs, a
    // refusal or a lost link stops the transfer before the closing command. With a callback:
    // progress after every chunk and once at the end, yes when the reader accepted the image;
    // the device stays connected. With an error slot: the forced closing command only after a
    // whole transfer, the slot holds what failed, and the device is closed afterwards in every
    // case. Both block the caller for the whole image.
    bool updateAppWithInputStream(platform::store::InputStream& stream, std::int32_t fileSize, bool isForce,
                                  const UpdateProgress& block) override;
    void updateAppWithInputStream(platform::store::InputStream& stream, ErrorPtr& error) override;
    // Firmware is not loaded by this SDK: the slot gets an error and nothing is sent.
    void updateFirmwareWithInputStream(platform::store::InputStream& stream, ErrorPtr& error) override;
    // The SHA-1 digest of `len` bytes of `data` from `offset` (clipped to the data).
    static Bytes caculateSHA1(const Bytes& data, std::size_t offset, std::size_t len);
    // Sends one update command and checks its answer against the digest of the payload part it
    // carries; `error` (may be null) gets what failed and is left alone on success.
    void invokeUpdateWithCmd(const std::shared_ptr<NVCmdUpdateAppOrFirmware>& command, const Bytes& payload,
                             std::size_t offset, std::size_t len, ErrorPtr* error);

    explicit NVMXSeriesDevice(std::shared_ptr<NVDeviceExecutor> executor) : NVAbstractDevice(std::move(executor)) {}

  private:
    void initModule();
};

}  // namespace mx
