// How an executor reaches a reader: connection parameters of one connection type, and a
// connector that opens a connection of the types it serves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/link/NVDeviceConnection.h"
#include "sdk/mx/model/Error.h"

namespace mx {

class NVDeviceConnParams {
  public:
    virtual ~NVDeviceConnParams() = default;
    // 0 audio jack, 1 BLE.
    virtual int connectType() const = 0;
    virtual std::vector<std::string> paramKeys() const { return {}; }
    virtual std::optional<std::string> paramForKey(const std::string& key) const { return std::nullopt; }
};

class NVDeviceConnector {
  public:
    virtual ~NVDeviceConnector() = default;
    // The connection types this connector serves.
    virtual std::vector<int> supportConnType() const = 0;
    // Opens a connection numbered `connectId` (its connectionId is the number's decimal text);
    // none with `error` set (when given) on failure.
    virtual ConnectionPtr createWithParams(const NVDeviceConnParams& params, long connectId, ErrorPtr* error) = 0;
};

}  // namespace mx
