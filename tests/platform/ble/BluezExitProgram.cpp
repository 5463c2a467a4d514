// A program that ends while BlueZ's signals still arrive, as the application may: the BlueZ
// backend on the bus given as its argument and a central held by a static, as the application's
// are, searching with every advertisement reported. Once it has found a device it prints
// "found"; a line on its input then makes it return from main with everything still running.
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/ble/BluezRadio.h"
#include "platform/ble/CentralManager.h"
#include "platform/core/Queue.h"

namespace {

using namespace platform::ble;

class Searcher : public CentralManagerDelegate {
  public:
    void centralManagerDidUpdateState(CentralManager& central) override {
        if (central.state() == ManagerState::poweredOn) central.scanForPeripheralsWithServices(std::nullopt, {true});
    }
    void centralManagerDidDiscoverPeripheral(CentralManager&, const std::shared_ptr<Peripheral>&,
                                             const AdvertisementData&, int) override {
        std::lock_guard lock(mutex);
        found = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool found = false;
};

std::shared_ptr<Searcher> gSearcher;
std::shared_ptr<CentralManager> gCentral;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " BUS-ADDRESS\n";
        return 2;
    }
    std::string error;
    if (!installBackend({"bluez", "hci0", {platform::dbus::BusKind::system, argv[1]}}, error)) {
        std::cerr << error << "\n";
        return 2;
    }
    gSearcher = std::make_shared<Searcher>();
    gCentral = CentralManager::initWithDelegate(gSearcher, std::make_shared<platform::SerialQueue>("exit.central"));
    {
        std::unique_lock lock(gSearcher->mutex);
        gSearcher->changed.wait(lock, [] { return gSearcher->found; });
    }
    std::cout << "found" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
