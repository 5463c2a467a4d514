// Redaction of sensitive values, shared by the log sink and by screens that show a card number.
#pragma once

#include <string>
#include <string_view>

#include "platform/log/Log.h"
#include "platform/text/Bytes.h"

namespace platform::log {

// Every character except the last four becomes "*", so the length stays the same; a text of
// four characters or fewer comes back unchanged. Characters are UTF-8 code points.
std::string maskCardNumber(std::string_view number);

// The text a payload of this kind shows in a line.
std::string redact(std::string_view value, Sensitivity kind);
// Bytes: plain ones as upper-case hex; a card number's hex digits masked; the rest hidden.
std::string redact(ByteView value, Sensitivity kind);

}  // namespace platform::log
