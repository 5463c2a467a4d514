// Texts of the SDK's file and communication error codes.
#pragma once

#include <string>

namespace mx {

class NVErrorCode {
  public:
    // The text for -8000..-7996, the empty text for any other code.
    static std::string getErrorCodeDesc(int code);
};

}  // namespace mx
