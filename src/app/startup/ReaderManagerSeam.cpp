/*
 * Forwards the start-up reader calls to a reader manager, the shared one when none is given.
 */
#include "app/startup/ReaderManagerSeam.h"

#include "app/data/UserBaseData.h"
#include "readers/PosManager.h"

namespace app {

ReaderManagerSeam::ReaderManagerSeam(std::shared_ptr<readers::PosManager> manager)
    : manager_(manager ? std::move(manager) : readers::PosManager::getInstance()) {
    // The source reads the session record at each call, so kinds stored later by the agreement
    // reply are seen.
    manager_->setAllowedKindsSource([] { return UserBaseData::current()->device(); });
}

void ReaderManagerSeam::posNotification() { manager_->posNotification(); }

void ReaderManagerSeam::getDevice(const std::optional<std::string>& kinds) { manager_->getDevice(kinds); }

bool ReaderManagerSeam::getPluggedType() { return manager_->getPluggedType(); }

}  // namespace app
