// The adapters' diagnostic lines: "Log: <message>" to the reader layer's log module.
#pragma once

#include <string_view>

namespace readers {

inline constexpr const char* kLogModule = "readers";

class Log {
  public:
    static void show(std::string_view message);
    // `show` only when `isShow` is set.
    static void log(std::string_view message, bool isShow) {
        if (isShow) show(message);
    }
};

}  // namespace readers
