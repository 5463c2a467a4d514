// The device: one object per connection, over one device executor. It offers the device-wide
// requests and reaches every reader function through its modules. The base answers what a device
// without modules can: liveness, close, cancel, and "nothing" for the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/InputStream.h"
#include "sdk/mx/device/DeviceInfoCommands.h"
#include "sdk/mx/device/NVModule.h"
#include "sdk/mx/emv/NVSimpleTLVPackage.h"
#include "sdk/mx/link/NVDeviceExecutor.h"
#include "sdk/mx/model/Value.h"

namespace mx {

class NVDevice {
  public:
    virtual ~NVDevice() = default;
    virtual std::shared_ptr<NVDeviceInfoProtocol> deviceInfo() = 0;
    virtual std::int32_t deviceState() const = 0;
    virtual std::optional<Date> deviceDate() = 0;
    virtual void setDeviceDate(Date date) = 0;
    virtual std::optional<NVSimpleTLVPackage> deviceParamsWithTags(const std::vector<std::int32_t>& tags) = 0;
    virtual void setDeviceParams(const NVSimpleTLVPackage& params) = 0;
    virtual std::vector<std::int32_t> supportStandardModule() const = 0;
    virtual std::shared_ptr<NVModule> standardModuleWithModuleType(std::int32_t type) const = 0;
    virtual std::vector<std::string> supportExModule() const = 0;
    virtual std::shared_ptr<NVModule> exModuleWithModuleType(const std::string& name) const = 0;
    virtual void destroy() = 0;
    virtual bool isAlive() const = 0;
    virtual void reset() = 0;
    virtual void cancelCurrentExecute() = 0;
    virtual std::shared_ptr<NVDirectMessageListenerManager> directMessageListenerManager() const = 0;
    virtual std::shared_ptr<NVMX11DeviceInfo> va11DeviceInfo() { return nullptr; }

    // Progress of an update: the bytes sent, whether it finished, and the error that ended it.
    using UpdateProgress = std::function<void(std::int64_t count, bool finished, ErrorPtr error)>;
    // Loads an application image (see NVMXSeriesDevice); a device without the update answers no.
    virtual bool updateAppWithInputStream(platform::store::InputStream&, std::int32_t fileSize, bool isForce,
                                          const UpdateProgress& block) {
        return false;
    }
    virtual void updateAppWithInputStream(platform::store::InputStream&, ErrorPtr& error) {}
    virtual void updateFirmwareWithInputStream(platform::store::InputStream&, ErrorPtr& error) {}
};

class NVAbstractDevice : public NVDevice, public std::enable_shared_from_this<NVAbstractDevice> {
  public:
    explicit NVAbstractDevice(std::shared_ptr<NVDeviceExecutor> executor) : deviceExecutor_(std::move(executor)) {}

    const std::shared_ptr<NVDeviceExecutor>& deviceExecutor() const { return deviceExecutor_; }

    std::shared_ptr<NVDeviceInfoProtocol> deviceInfo() override { return nullptr; }
    std::int32_t deviceState() const override { return -1; }
    std::optional<Date> deviceDate() override { return std::nullopt; }
    void setDeviceDate(Date) override {}
    std::optional<NVSimpleTLVPackage> deviceParamsWithTags(const std::vector<std::int32_t>&) override {
        return std::nullopt;
    }
    void setDeviceParams(const NVSimpleTLVPackage&) override {}
    std::vector<std::int32_t> supportStandardModule() const override { return {}; }
    std::shared_ptr<NVModule> standardModuleWithModuleType(std::int32_t) const override { return nullptr; }
    std::vector<std::string> supportExModule() const override { return {}; }
    std::shared_ptr<NVModule> exModuleWithModuleType(const std::string&) const override { return nullptr; }

    // Closes the connection (pending requests fail with -102 "device disconnet").
    void destroy() override { deviceExecutor_->destroy(); }
    // Connected, not destroyed, and the connection not closed.
    bool isAlive() const override { return deviceExecutor_ && deviceExecutor_->isAlive(); }
    // Cancels whatever is pending; the device stays usable.
    void reset() override { cancelCurrentExecute(); }
    void cancelCurrentExecute() override {}
    std::shared_ptr<NVDirectMessageListenerManager> directMessageListenerManager() const override {
        return deviceExecutor_->directMessageListenerManager();
    }

  private:
    std::shared_ptr<NVDeviceExecutor> deviceExecutor_;
};

}  // namespace mx
