// Frame dumps for the log. The frame's header goes to the sink as plain bytes; its data goes
// as a typed payload the sink never shows (answers carry card numbers, tracks and PIN
// blocks, commands carry keys and PIN data), so a dump says which command and status it was
// and how long the data is, never what it holds.
#pragma once

#include "platform/log/Log.h"
#include "sdk/itavo/Bytes.h"

namespace itavo {

// An answer frame: 'm' L(2) 00 class sub status n(2), the data, the check byte.
void dumpAnswerFrame(platform::log::Line& line, ByteView frame);
// A host frame: 'M' n(2), the payload's 00 class sub time-out length(2), its data, the check byte.
void dumpHostFrame(platform::log::Line& line, ByteView frame);
// A payload: 00 class sub time-out length(2), then its data.
void dumpPayload(platform::log::Line& line, ByteView payload);

}  // namespace itavo
