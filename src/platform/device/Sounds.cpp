/*
 * Counts input clicks in an atomic and records system sound ids, in order, in a mutex-guarded
 * vector, so tests can read what played from any thread.
 */
#include "platform/device/Sounds.h"

#include <atomic>
#include <mutex>

namespace platform::device {

namespace {
std::atomic<int> gInputClicks{0};
std::mutex gMutex;
std::vector<unsigned> gSystemSounds;  // guarded by gMutex
}  // namespace

void Sounds::playInputClick() { ++gInputClicks; }
int Sounds::inputClicks() { return gInputClicks.load(); }

void Sounds::playSystemSound(unsigned soundId) {
    std::lock_guard lock(gMutex);
    gSystemSounds.push_back(soundId);
}

std::vector<unsigned> Sounds::systemSoundsPlayed() {
    std::lock_guard lock(gMutex);
    return gSystemSounds;
}

// The counter is zeroed before the lock is taken, so a click from another thread between the two
// steps stays counted.
void Sounds::reset() {
    gInputClicks = 0;
    std::lock_guard lock(gMutex);
    gSystemSounds.clear();
}

}  // namespace platform::device
