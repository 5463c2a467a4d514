// Every command class of the command set, by name: for tests that walk them all, for the answer
// fuzz target, and for the reader emulator's body codec.
#pragma once

#include <span>

#include "sdk/mx/model/NVDeviceCommand.h"

namespace mx {

struct CommandClass {
    const char* name;
    CommandPtr (*make)();
};

std::span<const CommandClass> commandClasses();

}  // namespace mx
