// Byte strings as the Itavo SDK passes them around (the platform's).
#pragma once

#include "platform/text/Bytes.h"

namespace itavo {

using platform::Bytes;
using platform::ByteView;

}  // namespace itavo
