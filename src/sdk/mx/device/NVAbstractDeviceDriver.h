// The driver protocol and its base: one connector per connection type (a later connector in
// the list replaces an earlier one serving the same type), and the connect that builds the
// device executor over the matching connector and hands the executor to the concrete driver's
// createDevice. A driver is used from one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/link/NVDeviceConnector.h"

namespace mx {

using ConnectorPtr = std::shared_ptr<NVDeviceConnector>;

class NVDeviceDriver {
  public:
    virtual ~NVDeviceDriver() = default;
    virtual int majorVersion() const = 0;
    virtual int minorVersion() const = 0;
    virtual std::optional<std::vector<int>> supportConnType() const = 0;
    virtual bool isSupportedConnType(int type) const = 0;
    // A connected device, or none. Only a connection type without a connector puts an error in
    // `error` ("not support conntype:<type>", -1); a connector that cannot open the link leaves
    // it as it was.
    virtual std::shared_ptr<NVDevice> connectWithConnParams(const NVDeviceConnParams& params,
                                                            const ListenerPtr& closedListener, ErrorPtr* error) = 0;
    // The same; `launchListener` hears the reader's launch event once.
    virtual std::shared_ptr<NVDevice> connectWithConnParams(const NVDeviceConnParams& params,
                                                            const ListenerPtr& closedListener,
                                                            const ListenerPtr& launchListener, ErrorPtr* error) = 0;
    // The same; `awareListener` hears the keyboard-aware events.
    virtual std::shared_ptr<NVDevice> connectWithConnParamsAndAwareListener(const NVDeviceConnParams& params,
                                                                            const ListenerPtr& closedListener,
                                                                            const ListenerPtr& awareListener,
                                                                            ErrorPtr* error) = 0;
};

class NVAbstractDeviceDriver : public NVDeviceDriver {
  public:
    // Builds the connector map from connectorsInitialized(), as this base knows it (a concrete
    // driver rebuilds it once its own connectors exist).
    NVAbstractDeviceDriver() { initConnectorsAndSupportTypes(); }

    // Rebuilds connectorMapping and supportTypes from connectorsInitialized().
    void initConnectorsAndSupportTypes();
    // The hooks a concrete driver fills: its connectors, and the device over a new executor.
    virtual std::vector<ConnectorPtr> connectorsInitialized() const { return {}; }
    virtual std::shared_ptr<NVDevice> createDevice(std::shared_ptr<NVDeviceExecutor> executor) const { return nullptr; }

    int majorVersion() const override { return -1; }
    int minorVersion() const override { return -1; }
    std::optional<std::vector<int>> supportConnType() const override { return std::nullopt; }
    bool isSupportedConnType(int type) const override;
    const std::vector<int>& supportTypes() const { return supportTypes_; }
    const std::map<int, ConnectorPtr>& connectorMapping() const { return connectorMapping_; }

    std::shared_ptr<NVDevice> connectWithConnParams(const NVDeviceConnParams& params, const ListenerPtr& closedListener,
                                                    ErrorPtr* error) override;
    std::shared_ptr<NVDevice> connectWithConnParams(const NVDeviceConnParams& params, const ListenerPtr& closedListener,
                                                    const ListenerPtr& launchListener, ErrorPtr* error) override;
    std::shared_ptr<NVDevice> connectWithConnParamsAndAwareListener(const NVDeviceConnParams& params,
                                                                    const ListenerPtr& closedListener,
                                                                    const ListenerPtr& awareListener,
                                                                    ErrorPtr* error) override;

  private:
    enum class Variant { plain, launch, aware };
    std::shared_ptr<NVDevice> connect(const NVDeviceConnParams& params, const ListenerPtr& closedListener,
                                      const ListenerPtr& extraListener, Variant variant, ErrorPtr* error);

    std::map<int, ConnectorPtr> connectorMapping_;
    std::vector<int> supportTypes_;
};

}  // namespace mx
