// The PIN key setting.
#include "sdk/dacoria/PinKey.h"

#include <mutex>

#include "platform/text/Hex.h"

namespace dacoria {
namespace {

std::mutex keyMutex;
std::string currentKey = defaultPinKey();

}  // namespace

std::string defaultPinKey() { return "5445535450494E4B5445535450494E4B"; }  // "TESTPINKTESTPINK"

std::string pinKey() {
    std::lock_guard lock(keyMutex);
    return currentKey;
}

bool setPinKey(const std::string& hex) {
    if (hex.size() != 32 || !platform::text::fromHex(hex)) return false;
    std::lock_guard lock(keyMutex);
    currentKey = hex;
    return true;
}

}  // namespace dacoria
