#include "DemoReader.h"

#include <algorithm>
#include <sstream>

#include "platform/audio/AudioBackend.h"
#include "platform/core/TestLoop.h"
#include "platform/text/Hex.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/itavo/CommandMac.h"

namespace mpos {

platform::RunLimits guardLimits() {
    platform::RunLimits limits;
    limits.realLimit = std::chrono::minutes(3);
    return limits;
}

void CardReadScreen::posResponseDataWithCardInfoModel(std::shared_ptr<readers::CardInfoModel> model) {
    std::lock_guard lock(mutex_);
    record_ = std::move(model);
    arrived_ = true;
}

bool CardReadScreen::arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

std::shared_ptr<readers::CardInfoModel> CardReadScreen::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void printCardRecord(std::ostream& out, const readers::CardInfoModel& record, const std::string& heading) {
    out << heading << "\n";
    std::istringstream fields(readers::maskedDescription(record));
    for (std::string line; std::getline(fields, line);) out << "   " << line << "\n";
}

std::shared_ptr<sim::itavo::ItavoAudioReader> makeAudioIcReader() {
    sim::itavo::ItavoAudioReader::Options options;
    const auto key = itavo::f2f_mackey8();
    std::copy(key.begin(), key.end(), options.macKey.begin());
    options.terminalKind = 0x05;
    return std::make_shared<sim::itavo::ItavoAudioReader>(options);
}

sim::itavo::ScriptedCard unseenChipCard() {
    sim::itavo::ScriptedCard card;  // the reader's own card
    card.ic = true;
    return card;
}

NolvarAudioReader::NolvarAudioReader()
    : reader(sim::MxReaderEmulator::create()),
      va11(sim::MxVa11Reader::install(reader)),
      emv(sim::MxEmvReader::install(reader, sim::MxEmvKeys::generated())),
      audio(sim::MxAudioReader::create(reader)) {}

namespace {
platform::Bytes bytesOf(const char* hex) { return platform::text::fromHex(hex).value_or(platform::Bytes{}); }
}  // namespace

sim::MxSwipeCard nolvarSwipedCard() {
    return {bytesOf("6222021234567890128F"),    {},        bytesOf("8A413C9901227E5B10AA420C6D19E3F0"),
            bytesOf("1122334455667788"),        "2912201", bytesOf("FFFF9876543210E00001"),
            bytesOf("A1B2C3D40102030405060708")};
}

sim::MxChipCard nolvarChipCard() { return {bytesOf("6222021234567890128F")}; }

JackWithReader::JackWithReader()
    : jack(platform::audio::SimulatedJack::shared()), manager(readers::PosManager::current()) {
    platform::audio::installBackend(jack);
    manager->posNotification();
    reader = makeAudioIcReader();
}

JackWithReader::~JackWithReader() {
    jack->unplug();
    platform::runMainUntil([this] { return !manager->isPlugged(); });
}

std::function<bool()> JackWithReader::plugged() {
    plug();
    // The manager's identified flag keeps an earlier plug's outcome until this one reports, so
    // the search is over when its HUD has gone again with a kind accepted. The HUD goes up in a
    // main-loop task posted by the one that marks the manager plugged, and the wait drains the
    // main loop between two looks: from the look after the one that first saw the manager
    // plugged, the HUD has been put up. Its coming need not be seen: on a busy machine the main
    // loop can run the HUD's showing and hiding in one go, as the search ended meanwhile.
    auto plugSeen = std::make_shared<bool>(false);
    return [this, plugSeen] {
        bool shown = false;
        if (auto view = manager->hudView())
            for (const auto& hud : platform::ui::ProgressHUD::allHUDsForView(view))
                shown = shown || hud->labelText() == readers::PosManager::kSearchingText;
        if (*plugSeen && !shown && manager->MBPType()) return true;
        *plugSeen = *plugSeen || manager->isPlugged();
        return false;
    };
}

}  // namespace mpos
