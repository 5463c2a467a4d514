/*
 * Holds the simulated address book in one process-wide list; every read and write takes the mutex,
 * and a read returns a copy.
 */
#include "platform/device/Contacts.h"

#include <mutex>

namespace platform::device {

namespace {

std::mutex gMutex;
std::vector<Person> gPeople;

}  // namespace

std::vector<Person> Contacts::people() {
    std::lock_guard lock(gMutex);
    return gPeople;
}

void Contacts::setPeople(std::vector<Person> people) {
    std::lock_guard lock(gMutex);
    gPeople = std::move(people);
}

void Contacts::reset() { setPeople({}); }

}  // namespace platform::device
