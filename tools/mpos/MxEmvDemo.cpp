/*
 * Runs a chip-card transaction against an emulated reader that has the VA11 and EMV behaviour
 * installed and is joined to the driver by a loopback. A task on the global queue does the
 * one-shot read and, on a chip card, creates the transaction controller, hands it back through a
 * promise and starts the EMV flow. DemoListener passes the online request and the end of the
 * transaction back through two more promises. This thread inserts the card, waits at most three
 * minutes on each promise, answers with secondIssuance and checks the emulator's end states.
 */
#include "MxEmvDemo.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "platform/core/Queue.h"
#include "platform/text/DateFormat.h"
#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXEmvModule.h"
#include "sdk/mx/device/NVMXSeriesDevice.h"
#include "sdk/mx/device/NVMXSeriesDriver.h"
#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sdk/mx/device/TrackEncryption.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "sim/readers/mx/MxLoopback.h"
#include "sim/readers/mx/MxVa11Reader.h"

namespace mpos {

namespace {

class Quiet : public mx::NVDeviceEventListener {};

// Hands the online request and the end of the transaction to the demo's thread.
class DemoListener : public mx::NVEmvControllerListener {
  public:
    std::promise<TransInfo> online;
    std::promise<bool> finished;

    void onRequestSelectApplication(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestTransferConfirm(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestPinEntry(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestOnline(const Controller&, const TransInfo& info, const mx::ErrorPtr&) override {
        online.set_value(info);
    }
    void onEmvFinished(bool success, const TransInfo&, const mx::ErrorPtr&) override { end(success); }
    void onFallback(const TransInfo&, const mx::ErrorPtr&) override { end(false); }
    void onError(const Controller&, const mx::ErrorPtr&) override { end(false); }

  private:
    // Only the first end sets the promise, so a later onError or onFallback after onEmvFinished is
    // ignored; setting a promise's value twice would throw.
    void end(bool success) {
        std::lock_guard lock(mutex_);
        if (!ended_) finished.set_value(success);
        ended_ = true;
    }
    std::mutex mutex_;
    bool ended_ = false;
};

// The first six and the last four digits; the rest as "*".
std::string masked(const std::string& pan) {
    // Ten or fewer characters are all masked. For example, "1234567890123456" becomes
    // "123456******3456" and "12345" becomes "*****".
    if (pan.size() <= 10) return std::string(pan.size(), '*');
    return pan.substr(0, 6) + std::string(pan.size() - 10, '*') + pan.substr(pan.size() - 4);
}

template <class T>
bool ready(std::future<T>& f) {
    // Returns false when three minutes pass first, which keeps a stalled transaction from hanging
    // the demo.
    return f.wait_for(std::chrono::minutes(3)) == std::future_status::ready;
}

}  // namespace

int runMxEmvDemo(std::ostream& out) {
    out << "== MX-series EMV transaction: a chip card to the online request and second issuance\n";
    auto reader = sim::MxReaderEmulator::create();
    auto va11 = sim::MxVa11Reader::install(reader);
    auto emv = sim::MxEmvReader::install(reader, sim::MxEmvKeys::generated());
    mx::NVMXSeriesDriver driver({std::make_shared<sim::MxLoopbackConnector>(reader)});
    auto quiet = std::make_shared<Quiet>();
    auto device = std::dynamic_pointer_cast<mx::NVMXSeriesDevice>(
        driver.connectWithConnParams(sim::MxLoopbackConnParams(), quiet, quiet, nullptr));
    if (!device) {
        out << "  no device\n";
        return 1;
    }
    auto cardReader = std::dynamic_pointer_cast<mx::NVMXCardReader>(device->standardModuleWithModuleType(14));
    auto emvModule = std::dynamic_pointer_cast<mx::NVMXEmvModule>(device->standardModuleWithModuleType(9));

    // The card read and the transaction block their caller, so they run on a background queue.
    auto listener = std::make_shared<DemoListener>();
    // The futures are taken before the listener reaches the queue task, since each promise gives
    // out only one future.
    auto online = listener->online.get_future();
    auto finished = listener->finished.get_future();
    auto controllerPromise = std::make_shared<std::promise<std::shared_ptr<mx::NVSimpleEmvTransController>>>();
    auto controllerFuture = controllerPromise->get_future();
    platform::GlobalQueue::async([cardReader, emvModule, listener, controllerPromise] {
        const std::string now = platform::text::formatDate("yyMMddHHmmss");
        auto result = cardReader->openCardReader({4, 5}, {2, 4}, 255, mx::NVTrackEncryptAlgorithm_BY_TORVANE_MODEL,
                                                 mx::NVWorkingKey(1), *mx::NVISOUtils::hexStr2Data(now),
                                                 *mx::NVISOUtils::hexStr2Data("000124"),
                                                 *mx::NVISOUtils::hexStr2Data("20261211000002"), 60);
        // A failed read, or one whose module types are not exactly {5}, still sets the controller
        // promise to null. This lets this thread stop waiting at once rather than after the
        // time-out.
        if (result->rsltType() != mx::kSwipeResultData || result->moduleTypes() != std::vector<std::int32_t>{5}) {
            controllerPromise->set_value(nullptr);
            return;
        }
        auto controller = emvModule->emvTransControllerWithListener(listener);
        // The controller is handed over before startEmvWithAmount, which blocks this queue task.
        // That lets this thread call secondIssuance on it while the transaction waits.
        controllerPromise->set_value(controller);
        controller->startEmvWithAmount(platform::text::Decimal::parse("10.00"), platform::text::Decimal::fromInt(0),
                                       true);
    });
    const bool inserted = va11->waitForCardRequest() && va11->insert({});
    out << "  one-shot read (1102): a chip card in the slot\n";
    auto controller = ready(controllerFuture) ? controllerFuture.get() : nullptr;
    // The wait on the online request is reached only when the insert succeeded and a controller
    // came back.
    if (!inserted || !controller || !ready(online)) {
        out << "  the transaction did not reach the online request\n";
        device->destroy();
        return 1;
    }
    auto info = online.get();
    // The length is zero when the online info or its encrypted block is missing, and a zero length
    // fails the final check.
    const std::size_t blockLength = info && info->encrypt_data ? info->encrypt_data->size() : 0;
    out << "  1C05 to the online request: card " << masked(info ? info->cardNo.value_or("") : "")
        << ", sequence number (5F34) " << (info ? info->cardSequenceNumber.value_or("-") : "-")
        << ", encrypted card data (DF78) " << blockLength << " bytes\n";

    mx::NVSecondIssuanceRequest approval;
    approval.authorisationResponseCode = "00";
    auto merged = controller->secondIssuance(approval);
    const bool approved = ready(finished) && finished.get();
    // -1 stands for no merged result from secondIssuance.
    out << "  second issuance (1C06) with 8A \"00\": execute result " << (merged ? merged->executeRslt : -1)
        << ", end (1C07 " << (approved ? "00" : "01") << "), transaction " << (approved ? "finished" : "failed")
        << "\n";
    // Passing needs an approved end, a non-empty encrypted block, and the EMV emulator to have
    // recorded exactly one end state, 0x00.
    const bool ok = approved && blockLength > 0 && emv->endStates() == std::vector<std::uint8_t>{0x00};
    device->destroy();
    return ok ? 0 : 1;
}

}  // namespace mpos
