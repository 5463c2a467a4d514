// Wiping secrets (a plain PIN, a typed password) out of the buffers they pass through, in a way
// the compiler keeps. The growing and shrinking helpers never leave a copy behind in storage
// they let go: a queue or frame that may carry a secret uses them instead of insert and erase.
#pragma once

#include <cstddef>
#include <string>

#include "sdk/mx/model/Bytes.h"
#include "sdk/mx/model/Value.h"

namespace mx {

void wipeMemory(void* data, std::size_t size);
// Overwrites every byte; the size stays.
void wipeBytes(Bytes& bytes);
void wipeText(std::string& text);
// The bytes or text a value holds (other kinds hold no secret).
void wipeValue(Value& value);

// Appends `more`; when the storage must grow, the old storage is wiped before it goes.
void appendWiping(Bytes& bytes, ByteView more);
// Takes the first `count` bytes (all when there are fewer); what stays moves to the front and
// the bytes it vacates are wiped.
Bytes takeFrontWiping(Bytes& bytes, std::size_t count);
// Wipes, then empties.
void clearWiping(Bytes& bytes);
// Wipes what `bytes` held, then makes it a copy of `value`.
void assignWiping(Bytes& bytes, ByteView value);

}  // namespace mx
