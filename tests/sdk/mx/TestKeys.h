// Test keys of the emulated MX reader: made up for the tests, held by no reader in the field.
#pragma once

#include "sim/readers/mx/MxEmvReader.h"
#include "tests/sdk/mx/HexBytes.h"

namespace mx::test {

inline sim::MxEmvKeys emvTestKeys() {
    return {hexBytes("11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00"),
            hexBytes("0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0"),
            hexBytes("13 57 9B DF 24 68 AC E0 31 75 B9 FD 42 86 CA 0E")};
}

}  // namespace mx::test
