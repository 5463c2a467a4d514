/*
 * Runs the Itavo BLE reader through the reader manager against the simulated world's bound reader,
 * printing each stage. The reader's name is stored under the adapter's serial-number key, the
 * manager is started for Bluetooth, and the main loop waits for a kStartSwipe notice with no
 * userInfo. A read then goes through cswipecardTransLogNo into a CardReadScreen, and posting
 * kCloseBluetooth must leave the reader disconnected. A wait that runs past guardLimits returns 1
 * with a line naming where it stopped; otherwise the result is 0.
 */
#include "BleReaderDemo.h"

#include <atomic>
#include <string>

#include "DemoReader.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/UserDefaults.h"
#include "readers/ItavoBlueToothVpos.h"
#include "readers/PosDeviceKind.h"
#include "readers/PosManager.h"
#include "sdk/itavo/HexCodec.h"

namespace mpos {

int runBleReaderDemo(std::ostream& out, SimulatedWorld& world) {
    using readers::ItavoBlueToothVpos;
    auto reader = world.itavoBleReader();
    const std::string bound = reader->name().value_or("");
    out << "== card reader over BLE: the merchant's bound reader is " << bound << "\n";
    platform::RunLoop::bindMainThread();
    // The search, the link's set-up and the read's time-outs run on followed time.
    FollowedPartClock followedTime;
    // The name is stored before initDeviceWithType, which starts the search the adapter makes for
    // it.
    platform::store::UserDefaults::standard().setObject(bound, ItavoBlueToothVpos::kSerialNumberKey);
    std::atomic<int> opened{0};
    auto token = platform::events::NotificationCenter::defaultCenter().addObserver(
        ItavoBlueToothVpos::kStartSwipe, [&opened](const platform::events::Notification& n) {
            if (n.userInfo.is_null()) ++opened;  // the Dacoria manager's notices carry "showSwipe"
        });

    auto manager = readers::PosManager::getInstance();
    manager->initDeviceWithType(readers::PosDeviceKindBluetooth);
    out << "-> initDeviceWithType 2: the BLE adapter searches (15 s at most) for " << bound << "\n";
    const auto limits = guardLimits();
    if (!platform::runMainUntil([&] { return opened > 0; }, limits)) {
        out << "   the bound reader was not found or its link did not open\n";
        return 1;
    }
    out << "<- \"startswipe\": the link to " << reader->identifier().UUIDString() << " is open\n";

    auto screen = std::make_shared<CardReadScreen>();
    // The pieces are counted before the read, so the printed count covers only this read's frames.
    const std::size_t piecesBefore = reader->pieces().size();
    manager->cswipecardTransLogNo("000123", "2015061212345678", screen);
    if (!platform::runMainUntil([&] { return screen->arrived(); }, limits) || !screen->record()) {
        out << "   the card was not read\n";
        return 1;
    }
    out << "-> cswipecardTransLogNo: serial 000123, order 2015061212345678 (02 A0 over BLE, in "
        << reader->pieces().size() - piecesBefore << " pieces)\n";
    printCardRecord(out, *screen->record());

    platform::events::NotificationCenter::defaultCenter().post(ItavoBlueToothVpos::kCloseBluetooth);
    if (!platform::runMainUntil([&] { return !reader->connected(); }, limits)) {
        out << "   the link stayed open\n";
        return 1;
    }
    out << "-> \"closeBluetooth\"\n<- link closed; reader plugged or set up: "
        << (manager->getPluggedType() ? "yes" : "no") << "\n";
    return 0;
}

}  // namespace mpos
