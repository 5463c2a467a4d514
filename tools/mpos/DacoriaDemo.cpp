/*
 * Drives the Dacoria BLE reader manager through one card read against the simulated world's bound
 * reader. The reader's name is stored under the manager's serial-number key, and a window is built
 * whose navigation stack has a screen on top, which the manager is given. The delegate and the
 * order fields are then set and the search is started. The main loop runs until DemoReceiver holds
 * a CardInfoModel, printing each new HUD text on the window and each kStartSwipe notice's userInfo
 * as they come. Then the 9F02 amount from the reader's 1C05 frames and the masked record are
 * printed, and 0 is returned. If the read does not come within the limit, 1 is returned.
 */
#include "DacoriaDemo.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DemoReader.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/events/NotificationCenter.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "readers/DCBlueToothManager.h"
#include "readers/DacoriaBlueToothManager.h"

namespace mpos {
namespace {

// Keeps the card record handed to the delegate. The wait below polls record until it is non-null.
class DemoReceiver : public readers::DCBlueToothManagerDelegate {
  public:
    void dcBlueToothManagerResponseByCardInfo(std::shared_ptr<readers::CardInfoModel> model) override {
        record = std::move(model);
    }
    std::shared_ptr<readers::CardInfoModel> record;
};

}  // namespace

int runDacoriaDemo(std::ostream& out, SimulatedWorld& world) {
    using readers::DacoriaBlueToothManager;
    const std::string bound = world.dacoriaReader()->name().value_or("");
    out << "== Dacoria BLE reader: the merchant's bound reader is " << bound << "\n";
    platform::RunLoop::bindMainThread();
    // The search, the link and the read's time-outs run on followed time, which a busy machine
    // does not run out.
    FollowedPartClock followedTime;
    platform::store::UserDefaults::standard().setObject(bound, DacoriaBlueToothManager::kSerialNumberKey);
    // The order screen the manager leaves its alerts on.
    auto window = std::make_shared<platform::ui::Window>(platform::ui::Application::shared().screenBounds());
    window->makeKeyAndVisible();
    auto screen = std::make_shared<platform::ui::ViewController>();
    auto navigation =
        std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
    window->setRootViewController(navigation);
    // The screen is pushed over a root view controller, so it is the top of a navigation stack
    // rather than its root.
    navigation->pushViewController(screen, false);

    std::vector<std::string> notices;
    auto token = platform::events::NotificationCenter::defaultCenter().addObserver(
        DacoriaBlueToothManager::kStartSwipe,
        [&notices](const platform::events::Notification& n) { notices.push_back(n.userInfo.dump()); });
    auto receiver = std::make_shared<DemoReceiver>();
    auto manager = readers::DCBlueToothManager::getDCBlueToothManager();
    // As the checkout sets them for an order of 1234 fen: the amount in yuan.
    manager->setViewController(screen);
    manager->setDelegate(receiver);
    manager->setOrderId("DEMO0000000001");
    manager->setActionType(1);
    manager->setTransLogo("000123");
    manager->setCash(12.34);
    manager->searchDCBlueTooth();
    out << "-> searchDCBlueTooth (order DEMO0000000001, 12.34 yuan)\n";

    platform::RunLimits limits;
    // Only the real-time limit is set, to three minutes.
    limits.realLimit = std::chrono::minutes(3);
    std::string lastHud;
    std::size_t shownNotices = 0;
    const bool read = platform::runMainUntil(
        [&] {
            auto hud = platform::ui::ProgressHUD::HUDForView(window);
            const std::string text = hud && hud->isShown() ? hud->labelText() : std::string();
            // A HUD text is printed only when it differs from the last one seen. When no HUD
            // shows, lastHud becomes empty, so the same text appearing again is printed again.
            if (!text.empty() && text != lastHud) out << "   HUD \"" << text << "\"\n";
            lastHud = text;
            // shownNotices carries over between polls, so each notice is printed once, in the
            // order it came.
            for (; shownNotices < notices.size(); ++shownNotices)
                out << "<- \"startswipe\" " << notices[shownNotices] << "\n";
            return receiver->record != nullptr;
        },
        limits);
    if (!read) {
        out << "   the card was not read\n";
        return 1;
    }
    // The amount the reader got for the chip transaction (1C 05), in fen.
    for (const auto& frame : world.dacoriaReader()->trace()) {
        if (frame.code != 0x1C05) continue;
        const platform::Bytes tag = {0x9F, 0x02, 0x06};
        // The tag 9F 02 is followed by the length 06, so the value is the six bytes at at+3 to
        // at+8. The distance of at least 9 ensures that all of them lie inside the frame. For
        // example, with the tag at index 10 of a 20-byte frame, the distance is 10 and bytes 13 to
        // 18 are printed.
        auto at = std::search(frame.data.begin(), frame.data.end(), tag.begin(), tag.end());
        if (std::distance(at, frame.data.end()) >= 9)
            out << "   the reader's transaction amount: 9F02 " << platform::text::toHex(platform::Bytes(at + 3, at + 9))
                << "\n";
    }
    printCardRecord(out, *receiver->record, "<- dcBlueToothManagerResponseByCardInfo: CardInfoModel (masked):");
    // The manager keeps the link for the next read.
    platform::ui::Application::shared().reset();
    return 0;
}

}  // namespace mpos
