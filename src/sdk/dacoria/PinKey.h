// The key under which the driver enciphers a PIN block before it goes to the reader. A
// setting: it starts at a test value that no reader in the field uses, and the
// configuration replaces it at start-up (the reader emulator reads the same setting).
#pragma once

#include <string>

namespace dacoria {

// 32 hexadecimal digits; single DES uses the first 16 (8 bytes).
std::string pinKey();
// False, and nothing changed, unless `hex` is 32 hexadecimal digits.
bool setPinKey(const std::string& hex);
std::string defaultPinKey();

}  // namespace dacoria
