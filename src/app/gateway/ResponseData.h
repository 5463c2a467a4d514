// The delegate of a Request: receives every reply dictionary with its request-type code, on
// the main thread.
#pragma once

#include <nlohmann/json.hpp>

#include "app/gateway/RequestTypeCode.h"

namespace app {

class ResponseData {
  public:
    virtual ~ResponseData() = default;
    virtual void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) = 0;
};

}  // namespace app
