/*
 * Plugs an emulated Itavo IC reader, with a chip card already inserted, into the simulated jack
 * and waits until the reader manager reports a plugged, identified reader, keeping the label of
 * the searching HUD it shows meanwhile. It then reads the card through cswipecardTransLogNo and
 * prints the masked record. The run is on a virtual clock scoped to this function, the main thread
 * is bound first, and a key window is shown so the manager's HUD has a screen to appear on. The
 * jack is unplugged and the application reset before a successful return.
 */
#include "ReaderDemo.h"

#include <string>

#include "DemoReader.h"
#include "app/data/UserBaseData.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "readers/PosDeviceKind.h"
#include "readers/PosManager.h"

namespace mpos {
namespace {

// Both IC kinds print the same name; any kind not listed prints "unknown".
const char* kindName(int kind) {
    switch (kind) {
        case readers::PosDeviceKindAudioIC:
        case readers::PosDeviceKindAudioICBoard:
            return "Itavo audio IC reader";
        case readers::PosDeviceKindAudioMini:
            return "Itavo mini audio reader";
        case readers::PosDeviceKindAudioPrinter:
            return "Itavo audio reader with printer";
        default:
            return "unknown";
    }
}

}  // namespace

int runReaderDemo(std::ostream& out) {
    out << "== card reader: an emulated Itavo IC reader is plugged into the simulated audio jack\n";
    platform::RunLoop::bindMainThread();
    // A virtual clock for the part: it moves only while every thread is idle or waits on it, so
    // the reader manager's time-outs hold however busy the machine is.
    platform::ScopedClock virtualTime(std::make_shared<platform::VirtualClock>(platform::wallNow()));
    auto jack = platform::audio::SimulatedJack::shared();
    platform::audio::installBackend(jack);
    // The screen the searching HUD appears on.
    auto window = std::make_shared<platform::ui::Window>(platform::ui::Application::shared().screenBounds());
    window->makeKeyAndVisible();
    auto manager = readers::PosManager::getInstance();
    const auto allowed = app::UserBaseData::current()->device();
    // The start-up data may carry no allowed kinds; "(none)" is printed then.
    out << "   allowed reader kinds (from the start-up): " << allowed.value_or("(none)") << "\n";

    // The card goes in before the plug, so it is already present when the read starts.
    auto reader = makeAudioIcReader();
    sim::itavo::ScriptedCard card;
    card.ic = true;
    reader->insertCard(card);
    jack->plug(reader);

    platform::RunLimits limits;
    // A real-time cap of three minutes, however far the virtual clock moves.
    limits.realLimit = std::chrono::minutes(3);
    std::string hud;
    if (!platform::runMainUntil(
            [&] {
                // Only the first label seen is kept; later checks do not replace it.
                if (auto view = manager->hudView(); view && hud.empty())
                    if (auto shown = platform::ui::ProgressHUD::HUDForView(view)) hud = shown->labelText();
                return manager->MBPType() && manager->isPlugged();
            },
            limits)) {
        out << "   the reader was not identified\n";
        return 1;
    }
    out << "-> plug: route \"" << platform::audio::AudioSession::shared().routeName()
        << "\"; the reader manager shows \"" << hud << "\" and sends each allowed kind's identification request\n";
    out << "<- identified kind " << manager->deviceType() << " (" << kindName(manager->deviceType())
        << "), defDeviceType " << platform::store::UserDefaults::standard().integerForKey("defDeviceType") << "\n";

    // Let the identification answer finish on the audio input thread before the read.
    platform::runMainFor(std::chrono::milliseconds(500), std::chrono::minutes(3));
    auto screen = std::make_shared<CardReadScreen>();
    // Unlike the Nolvar read, no amount is passed.
    manager->cswipecardTransLogNo("000123", "2015061212345678", screen);
    if (!platform::runMainUntil([&] { return screen->arrived(); }, limits) || !screen->record()) {
        out << "   the card was not read\n";
        return 1;
    }
    out << "-> cswipecardTransLogNo: serial 000123, order 2015061212345678 (the combined stripe and chip read, 02 "
           "A0)\n";
    printCardRecord(out, *screen->record());

    jack->unplug();
    platform::runMainUntil([&] { return !manager->isPlugged(); }, limits);
    // Resets the shared application, so the window made here does not stay for later parts.
    platform::ui::Application::shared().reset();
    return 0;
}

}  // namespace mpos
