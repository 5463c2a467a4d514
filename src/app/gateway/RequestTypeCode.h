// Request-type codes: the integer naming an operation for the delegate's switch; never sent,
// only echoed with the reply. 0-57 envelope operations (17, 18, 19 name none), 58-64 mall.
#pragma once

namespace app {

using RequestTypeCode = int;

namespace RequestType {
// ---- Envelope operations ----
constexpr RequestTypeCode kUserAgreement = 3;
constexpr RequestTypeCode kClientUpdate2 = 40;
// ---- end of envelope operations ----
}  // namespace RequestType

}  // namespace app
