/*
 * Writes an adapter's diagnostic line to the reader log module with a "Log: " prefix.
 */
#include "readers/Log.h"

#include "platform/log/Log.h"

namespace readers {

void Log::show(std::string_view message) { platform::log::info(kLogModule) << "Log: " << message; }

}  // namespace readers
