/*
 * Plugs the emulated MX-series reader into the simulated jack with the default device type already
 * set to the Nolvar audio kind. It then waits on the main loop until the reader manager reports
 * the reader plugged and identified as that kind, and reads first a swiped card, then an inserted
 * chip card, through cswipecardTransLogNo, printing each record. Each wait is bounded by the same
 * limits, and a wait that runs out prints one line and returns 1. At the end the jack is freed and
 * the stored default removed.
 */
#include "NolvarDemo.h"

#include <string>

#include "DemoReader.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedJack.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/Hex.h"
#include "readers/PosDeviceKind.h"
#include "readers/PosManager.h"
#include "sim/readers/mx/MxAudioReader.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxVa11Reader.h"

namespace mpos {
namespace {

// The amount (9F02) of the reader's last EMV context, as its twelve digits.
std::string lastAmount(const sim::MxEmvReader& emv) {
    // The contexts are the reader's recorded EMV contexts; with none recorded yet there is no
    // amount to show.
    const auto contexts = emv.contexts();
    if (contexts.empty()) return "(none)";
    const std::string hex = platform::text::toHex(contexts.back());
    // Looks for tag 9F02 with length 06, so the amount is the next six bytes, twelve hex digits:
    // "…9F0206000000001234…" gives "000000001234".
    const auto at = hex.find("9F0206");
    return at == std::string::npos ? "(none)" : hex.substr(at + 6, 12);
}

}  // namespace

int runNolvarDemo(std::ostream& out) {
    out << "== Nolvar MX-series reader: plugged into the simulated audio jack (the merchant's last reader "
           "kind, defDeviceType 16)\n";
    platform::RunLoop::bindMainThread();
    // The reader's power-on and answers are audio through the jack, and the SDK's open blocks
    // the calling thread: the part runs on followed time.
    FollowedPartClock followedTime;
    auto jack = platform::audio::SimulatedJack::shared();
    platform::audio::installBackend(jack);
    // Stores the Nolvar audio kind under the manager's default-device-type key, the value the
    // banner prints as defDeviceType 16; it is removed again before the successful return.
    platform::store::UserDefaults::standard().setInteger(readers::PosDeviceKindNolvarAudio,
                                                         readers::PosManager::kDefDeviceTypeKey);

    // Three parts of the emulated reader are used below: audio is what the jack plays, va11 takes
    // the cards, and emv holds the EMV contexts and data block read back for the chip card.
    NolvarAudioReader nolvar;
    const auto& va11 = nolvar.va11;
    const auto& emv = nolvar.emv;
    const auto& audio = nolvar.audio;
    auto manager = readers::PosManager::getInstance();
    const auto limits = guardLimits();
    // The jack is free first, so the manager hears this plug as a new one.
    jack->unplug();
    platform::runMainUntil([&] { return !manager->isPlugged(); }, limits);
    jack->plug(audio);
    // Being plugged is not enough: success also needs an MBP type and exactly the Nolvar audio
    // kind, so a reader identified as any other kind fails and its kind is printed.
    if (!platform::runMainUntil(
            [&] {
                return manager->isPlugged() && manager->MBPType() &&
                       manager->deviceType() == readers::PosDeviceKindNolvarAudio;
            },
            limits)) {
        out << "   the reader was not identified (kind " << manager->deviceType() << ")\n";
        return 1;
    }
    out << "<- powered by the phone's output (" << audio->powerOns()
        << " power-on), launched; identified kind 16 (Nolvar audio reader)\n";

    // A swiped card.
    auto swipe = std::make_shared<CardReadScreen>();
    // The last argument is the amount in hundredths: 1234 is printed as 12.34 yuan.
    manager->cswipecardTransLogNo("000125", "20261211000003", swipe, 1234);
    // The card is presented only once the reader reports it is waiting for one.
    if (!platform::runMainUntil([&] { return va11->isWaiting(); }, limits)) {
        out << "   the reader did not start the read\n";
        return 1;
    }
    out << "-> cswipecardTransLogNo: serial 000125, order 20261211000003, 12.34 yuan (the one-shot read, 1102)\n";
    va11->swipe(nolvarSwipedCard());
    // An arrival without a record counts as a failed read.
    if (!platform::runMainUntil([&] { return swipe->arrived(); }, limits) || !swipe->record()) {
        out << "   the swiped card was not read\n";
        return 1;
    }
    out << "   a card is swiped\n";
    printCardRecord(out, *swipe->record());

    // A chip card: the reader's EMV transaction for the order's amount, to its online request.
    auto chip = std::make_shared<CardReadScreen>();
    // Same amount as the swipe, so the 9F02 printed below comes from this order.
    manager->cswipecardTransLogNo("000126", "20261211000004", chip, 1234);
    if (!platform::runMainUntil([&] { return va11->isWaiting(); }, limits)) {
        out << "   the reader did not start the read\n";
        return 1;
    }
    va11->insert(nolvarChipCard());
    if (!platform::runMainUntil([&] { return chip->arrived(); }, limits) || !chip->record()) {
        out << "   the chip card was not read\n";
        return 1;
    }
    out << "-> cswipecardTransLogNo: serial 000126, order 20261211000004; a chip card is inserted\n";
    out << "   the reader's EMV transaction (1C05) for 9F02 " << lastAmount(*emv)
        << " reached its online request; its encrypted card data (DF78, "
        << (emv->lastDataBlock() ? emv->lastDataBlock()->size() : 0) << " bytes) became the record\n";
    printCardRecord(out, *chip->record());

    // The jack is freed and the wait for the manager to notice it comes before the default is
    // removed.
    jack->unplug();
    platform::runMainUntil([&] { return !manager->isPlugged(); }, limits);
    platform::store::UserDefaults::standard().removeObjectForKey(readers::PosManager::kDefDeviceTypeKey);
    return 0;
}

}  // namespace mpos
