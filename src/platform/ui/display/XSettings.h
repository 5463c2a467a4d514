// The desktop's settings as its settings manager publishes them to X clients: the
// _XSETTINGS_SETTINGS property of the owner of the _XSETTINGS_S<screen> selection, read here from
// its bytes (freedesktop.org's XSETTINGS format, version 0.5).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/text/Bytes.h"

namespace platform::ui::display {

// The names of the desktop's double click: the most time between the presses of its two clicks,
// in milliseconds, and the farthest the second may be from the first, in pixels.
inline constexpr const char* kDoubleClickTime = "Net/DoubleClickTime";
inline constexpr const char* kDoubleClickDistance = "Net/DoubleClickDistance";

// The integer settings among the property's bytes, by name. None when the bytes are not a whole,
// well-formed list: a byte order other than the two, a setting of an unknown type, or a length
// that runs past the end (nothing before the fault is kept either). Bytes after the last setting
// are left alone.
std::optional<std::map<std::string, std::int32_t>> xsettingsIntegers(ByteView property);

}  // namespace platform::ui::display
