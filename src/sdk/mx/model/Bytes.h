// Byte strings of the MX-series SDK: the platform's owned bytes and read-only views.
#pragma once

#include "platform/text/Bytes.h"

namespace mx {

using platform::Bytes;
using platform::ByteView;

}  // namespace mx
