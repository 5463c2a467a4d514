// An account as a swipe read reports it: the number (masked digits shown as "*") and the
// reader's hash of it.
#pragma once

#include <optional>
#include <string>

namespace mx {

class NVAccount {
  public:
    NVAccount() = default;
    NVAccount(std::optional<std::string> acctId, std::optional<std::string> identityHash)
        : acctId(std::move(acctId)), identityHash(std::move(identityHash)) {}

    std::optional<std::string> acctId;
    std::optional<std::string> identityHash;  // upper-case hexadecimal
};

}  // namespace mx
