// Request and reply dictionaries as they may appear in the log: tokens, passwords, credential
// blocks, card data and pictures are never written; card and account numbers are masked.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/gateway/RequestDict.h"

namespace app {

// One line describing a dictionary, sensitive values redacted, cut at `maxLength` characters.
std::string redactedForLog(const nlohmann::ordered_json& dict, std::size_t maxLength = 2000);
std::string redactedForLog(const RequestDict& dict, std::size_t maxLength = 2000);

}  // namespace app
