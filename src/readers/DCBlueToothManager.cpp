/*
 * Holds the process-wide DCBlueToothManager behind one mutex, making the Dacoria manager on first
 * use unless a test installed another.
 */
#include "readers/DCBlueToothManager.h"

#include <mutex>

#include "readers/DacoriaBlueToothManager.h"

namespace readers {
namespace {

std::mutex& slotMutex() {
    static std::mutex m;
    return m;
}

// Function-local statics avoid any dependence on the order in which globals start up.
std::shared_ptr<DCBlueToothManager>& slot() {
    static std::shared_ptr<DCBlueToothManager> manager;
    return manager;
}

}  // namespace

std::shared_ptr<DCBlueToothManager> DCBlueToothManager::getDCBlueToothManager() {
    std::lock_guard lock(slotMutex());
    // Creating under the lock means concurrent first calls build only one manager.
    if (!slot()) slot() = DacoriaBlueToothManager::create();
    return slot();
}

void DCBlueToothManager::install(std::shared_ptr<DCBlueToothManager> manager) {
    std::lock_guard lock(slotMutex());
    slot() = std::move(manager);
}

}  // namespace readers
