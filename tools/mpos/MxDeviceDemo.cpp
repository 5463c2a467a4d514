/*
 * Drives the MX-series driver against an emulated reader that has the VA11 behaviour installed and
 * is joined to the driver by an in-process loopback. runMxDeviceDemo connects and reads both kinds
 * of device information. It then starts the card reader's one-shot read on the global queue while
 * this thread plays the card-holder through the VA11 emulator. printFrames shows the read's
 * frames, taken from the emulator's trace.
 */
#include "MxDeviceDemo.h"

#include <future>

#include "platform/core/Queue.h"
#include "platform/text/DateFormat.h"
#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "sim/readers/mx/MxLoopback.h"
#include "sim/readers/mx/MxVa11Reader.h"

namespace mpos {

namespace {

// A listener that overrides nothing, passed where the driver asks for device event listeners.
class Quiet : public mx::NVDeviceEventListener {};

// The frames as they went over the loopback. The read's answer carries the card number and the
// tracks: only its frame header, answer code and end are shown.
void printFrames(std::ostream& out, const std::vector<sim::MxTraceEntry>& trace, std::size_t from) {
    constexpr std::size_t kHead = 9;  // STX, LEN, code, marker, serial, answer code
    for (std::size_t i = from; i < trace.size(); ++i) {
        const auto& frame = trace[i];
        const bool request = frame.direction == sim::MxTraceEntry::Direction::toReader;
        out << "  " << (request ? "host -> reader  " : "reader -> host  ");
        // Requests, other frames, and 1102 answers of 11 bytes or fewer print whole; this check
        // also keeps raw.size() - kHead - 2 from wrapping below zero.
        if (request || frame.code != "1102" || frame.raw.size() <= kHead + 2) {
            out << frame.hex() << "\n";
            continue;
        }
        const std::string hex = frame.hex();
        // Each byte takes three hex characters, so the first 27 characters are the nine head bytes
        // and the last five are the final two bytes. A 40-byte answer prints as its head, "<29
        // bytes of card data>" and those two bytes.
        out << hex.substr(0, kHead * 3) << "<" << frame.raw.size() - kHead - 2 << " bytes of card data> "
            << hex.substr(hex.size() - 5) << "\n";
    }
}

// The card the emulated reader reads: its tracks as the reader encrypted them.
sim::MxSwipeCard demoCard() {
    sim::MxSwipeCard card;
    card.account = *mx::NVISOUtils::hexStr2Data("6222021234567890128F");
    card.secondTrack = *mx::NVISOUtils::hexStr2Data("8A413C9901227E5B10AA420C6D19E3F0");
    card.thirdTrack = *mx::NVISOUtils::hexStr2Data("1122334455667788");
    card.ksn = *mx::NVISOUtils::hexStr2Data("FFFF9876543210E00001");
    return card;
}

}  // namespace

int runMxDeviceDemo(std::ostream& out) {
    out << "== MX-series device: driver, device information and the one-shot card read\n";
    auto reader = sim::MxReaderEmulator::create();
    auto va11 = sim::MxVa11Reader::install(reader);
    mx::NVMXSeriesDriver driver({std::make_shared<sim::MxLoopbackConnector>(reader)});
    auto listener = std::make_shared<Quiet>();
    auto device = std::dynamic_pointer_cast<mx::NVMXSeriesDevice>(
        driver.connectWithConnParams(sim::MxLoopbackConnParams(), listener, listener, nullptr));
    if (!device) {
        out << "  no device\n";
        return 1;
    }
    out << "  " << driver.description() << ": connected\n";

    auto va11Info = device->va11DeviceInfo();
    auto info = device->deviceInfo();
    // If either answer is missing, the demo ends. Once the device exists, it is destroyed before
    // every return.
    if (!va11Info || !info) {
        out << "  the reader did not describe itself\n";
        device->destroy();
        return 1;
    }
    out << "  device information: SN " << info->SN().value_or("") << ", firmware " << info->firmwareVer().value_or("")
        << ", CSN " << va11Info->CSN().value_or("") << ", app version " << va11Info->appVer().value_or("") << ", PID "
        << va11Info->PID() << "\n";

    auto cardReader = std::dynamic_pointer_cast<mx::NVMXCardReader>(device->standardModuleWithModuleType(14));
    // Records the trace length before the read, so only the read's own frames are printed.
    const std::size_t before = reader->trace().size();
    auto read = std::make_shared<std::promise<std::shared_ptr<mx::NVMX11SwipeResult>>>();
    auto done = read->get_future();
    platform::GlobalQueue::async([cardReader, read] {
        // The twelve digits of the current time go through hexStr2Data as bytes, like the other
        // fixed values passed to the read.
        const std::string now = platform::text::formatDate("yyMMddHHmmss");
        read->set_value(cardReader->openCardReader({4, 5}, {2, 4}, 255, mx::NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                                   mx::NVWorkingKey(1), *mx::NVISOUtils::hexStr2Data(now),
                                                   *mx::NVISOUtils::hexStr2Data("000123"),
                                                   *mx::NVISOUtils::hexStr2Data("20261211000001"), 60));
    });
    // The read blocks its queue thread until a card comes, so the emulator first waits for the
    // reader to ask for one; if that wait fails, no card is swiped.
    const bool swiped = va11->waitForCardRequest() && va11->swipe(demoCard());
    out << "  one-shot read (1102), the card swiped on the emulated reader:\n";
    // Blocks with no time limit until the read on the queue returns.
    auto result = done.get();
    printFrames(out, reader->trace(), before);
    out << "  result: " << result->description() << "\n";
    // Passing needs the swipe to have happened and the result to be of type kSwipeResultData.
    const bool ok = swiped && result->rsltType() == mx::kSwipeResultData;
    device->destroy();
    return ok ? 0 : 1;
}

}  // namespace mpos
