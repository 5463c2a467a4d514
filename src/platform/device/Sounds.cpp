#include "platform/device/Sounds.h"

#include <atomic>

namespace platform::device {

namespace {
std::atomic<int> gInputClicks{0};
}

void Sounds::playInputClick() { ++gInputClicks; }
int Sounds::inputClicks() { return gInputClicks.load(); }
void Sounds::reset() { gInputClicks = 0; }

}  // namespace platform::device
