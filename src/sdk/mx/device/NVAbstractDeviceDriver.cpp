/*
 * Maps connection types to connectors and opens devices over them. initConnectorsAndSupportTypes
 * rebuilds the map and the list of supported types from the connectorsInitialized hook. The three
 * public connect calls pass their listeners to connect, which picks the connector for the params'
 * type, builds an NVDefaultDeviceExecutor through the factory that matches the variant, and hands
 * it to the createDevice hook. The list is only as current as the last rebuild, so a concrete
 * driver must rebuild once its connectors exist.
 */
#include "sdk/mx/device/NVAbstractDeviceDriver.h"

#include <algorithm>
#include <string>

#include "sdk/mx/link/NVDefaultDeviceExecutor.h"

namespace mx {

void NVAbstractDeviceDriver::initConnectorsAndSupportTypes() {
    // Clearing first drops types that the previous build knew but the current connectors no longer
    // serve.
    connectorMapping_.clear();
    for (const ConnectorPtr& connector : connectorsInitialized()) {
        // Null connectors are skipped rather than mapped.
        if (!connector) continue;
        for (int type : connector->supportConnType()) connectorMapping_[type] = connector;
    }
    supportTypes_.clear();
    // The types come from the map's keys, so the list is ascending and holds no duplicates.
    for (const auto& [type, connector] : connectorMapping_) supportTypes_.push_back(type);
}

bool NVAbstractDeviceDriver::isSupportedConnType(int type) const {
    return std::find(supportTypes_.begin(), supportTypes_.end(), type) != supportTypes_.end();
}

std::shared_ptr<NVDevice> NVAbstractDeviceDriver::connectWithConnParams(const NVDeviceConnParams& params,
                                                                        const ListenerPtr& closedListener,
                                                                        ErrorPtr* error) {
    // The plain variant has no extra listener, so connect receives null for it.
    return connect(params, closedListener, nullptr, Variant::plain, error);
}

std::shared_ptr<NVDevice> NVAbstractDeviceDriver::connectWithConnParams(const NVDeviceConnParams& params,
                                                                        const ListenerPtr& closedListener,
                                                                        const ListenerPtr& launchListener,
                                                                        ErrorPtr* error) {
    return connect(params, closedListener, launchListener, Variant::launch, error);
}

std::shared_ptr<NVDevice> NVAbstractDeviceDriver::connectWithConnParamsAndAwareListener(
    const NVDeviceConnParams& params, const ListenerPtr& closedListener, const ListenerPtr& awareListener,
    ErrorPtr* error) {
    return connect(params, closedListener, awareListener, Variant::aware, error);
}

std::shared_ptr<NVDevice> NVAbstractDeviceDriver::connect(const NVDeviceConnParams& params,
                                                          const ListenerPtr& closedListener,
                                                          const ListenerPtr& extraListener, Variant variant,
                                                          ErrorPtr* error) {
    auto it = connectorMapping_.find(params.connectType());
    if (it == connectorMapping_.end()) {
        // The error is written only when the caller passed a slot; type 5, for example, gives "not
        // support conntype:5" with code -1.
        if (error) *error = makeError("not support conntype:" + std::to_string(params.connectType()), -1);
        return nullptr;
    }
    std::shared_ptr<NVDefaultDeviceExecutor> executor;
    switch (variant) {
        case Variant::plain:
            executor = NVDefaultDeviceExecutor::initWithConnector(it->second, params, closedListener);
            break;
        case Variant::launch:
            executor = NVDefaultDeviceExecutor::initWithConnector(it->second, params, closedListener, extraListener);
            break;
        case Variant::aware:
            executor = NVDefaultDeviceExecutor::initWithConnectorAndAwareListener(it->second, params, closedListener,
                                                                                  extraListener);
            break;
    }
    // A failed executor ends the connect with none, and the error slot stays as it was.
    if (!executor) return nullptr;
    // The base createDevice answers none, so a device exists only when a concrete driver overrides
    // it.
    return createDevice(std::move(executor));
}

}  // namespace mx
