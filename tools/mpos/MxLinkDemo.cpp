/*
 * Sends one cancel-and-reset through a device executor joined to a new reader emulator by the
 * loopback. It prints every traced frame in order and turns the response into the exit status.
 */
#include "MxLinkDemo.h"

#include "sdk/mx/link/NVCmdCancelAndReset.h"
#include "sdk/mx/link/NVDefaultDeviceExecutor.h"
#include "sim/readers/mx/MxLoopback.h"

namespace mpos {

int runMxLinkDemo(std::ostream& out) {
    out << "== MX-series reader link: cancel-and-reset (1D08) to the emulated reader\n";
    auto reader = sim::MxReaderEmulator::create();
    auto executor = mx::NVDefaultDeviceExecutor::initWithConnector(std::make_shared<sim::MxLoopbackConnector>(reader),
                                                                   sim::MxLoopbackConnParams(), nullptr);
    if (!executor) {
        out << "  no connection to the reader\n";
        return 1;
    }
    mx::ResponsePtr response = executor->invoke(std::make_shared<mx::NVCmdCancelAndReset>(), 5);
    // The emulator is created here, so its trace holds nothing from earlier runs.
    for (const auto& frame : reader->trace()) {
        const bool request = frame.direction == sim::MxTraceEntry::Direction::toReader;
        out << "  " << (request ? "host -> reader  " : "reader -> host  ") << frame.hex() << "\n";
    }
    // A missing response counts as failure.
    const bool ok = response && response->isSuccess();
    out << "  answer: " << (ok ? "success" : "failure") << "\n";
    executor->destroy();
    return ok ? 0 : 1;
}

}  // namespace mpos
