// The BLE transport: two pacing workers that take chunks at once still write them in the order
// taken, a worker that ends stops no later send's pacing, and retrieval does not list a
// peripheral that has no identifier. Each interleaving is driven by the test, not left to the
// scheduler.
#include <gtest/gtest.h>

#include <future>
#include <numeric>
#include <thread>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/Clock.h"
#include "platform/core/TestLoop.h"
#include "platform/store/Sandbox.h"
#include "sdk/mx/link/NVBluetoothSocket.h"
#include "sdk/mx/link/NVCentralManager.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "tests/sdk/mx/link/BareBleReader.h"
#include "tests/sdk/mx/link/LinkFixtures.h"

namespace mx::test {
namespace {

using namespace std::chrono_literals;
namespace ble = platform::ble;

constexpr const char* kReaderId = "A8C3E5F1-2B4D-4C6E-8F0A-1B3D5E7F9A2C";

// Waits in real time (the test's clock stands still) until `done` holds: a minute is a guard
// against a hang, never a budget.
template <class F>
bool realUntil(F done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return done();
}

struct BleRig {
    BleRig() {
        platform::RunLoop::bindMainThread();
        NVDataQueue::sharedQueue().clear();
        central = NVCentralManager::create();
        NVCentralManager::installShared(central);
        EXPECT_TRUE(driveUntil([&] { return central->currentCentralManagerState() != 0; }))
            << "the central never reported a state";
    }
    ~BleRig() {
        NVCentralManager::installShared(nullptr);
        central.reset();
        platform::runMainFor(100ms, 3min);
        platform::RunLoop::main().clear();
        NVDataQueue::sharedQueue().clear();
    }

    // An emulated reader in range and a socket linked to it, ready to send; no socket when the
    // reader is never listed or the link never becomes ready.
    struct Link {
        std::shared_ptr<BareBleReader> reader;
        std::shared_ptr<NVBluetoothSocket> socket;
    };
    Link link() {
        Link made{std::make_shared<BareBleReader>(kReaderId, true), nullptr};
        radio->add(made.reader);
        if (!driveUntil([&] { return central->blePeripheralArray().size() == 1; })) {
            ADD_FAILURE() << "the reader was never listed";
            return made;
        }
        auto socket = std::make_shared<NVBluetoothSocket>(kReaderId, central);
        socket->connect();
        if (!driveUntil([&] { return socket->connPeripheral() && socket->connPeripheral()->connectedFinish(); })) {
            ADD_FAILURE() << "the link never became ready";
            return made;
        }
        made.socket = socket;
        return made;
    }

    ble::ScopedRadio radio;
    platform::store::ScopedSandbox sandbox;
    VirtualTime time;
    std::shared_ptr<NVCentralManager> central;
};

// A pacing worker stopped by a newer send may still be taking its chunk when the new worker
// takes the next one. Here the second chunk's taker is held, right after taking it, until the
// other worker has taken (and, were taking and writing apart, written) the third: the reader
// still gets them in order.
TEST(BleChunkOrder, AChunkTakenFirstIsWrittenFirst) {
    BleRig rig;
    auto link = rig.link();
    ASSERT_TRUE(link.socket);
    auto reader = link.reader;
    auto socket = link.socket;
    auto peripheral = socket->connPeripheral();

    Bytes frame(60);
    std::iota(frame.begin(), frame.end(), 0);
    std::atomic<int> taken{0};
    std::promise<void> otherDone;
    auto other = otherDone.get_future();
    std::thread otherWorker;
    peripheral->setChunkObserver([&](ByteView) {
        if (++taken != 2) return;
        // The second chunk is taken: the other worker goes for the third meanwhile. It may only
        // get it once this one is written; it is waited for a bounded time, then this chunk goes.
        otherWorker = std::thread([&] {
            peripheral->sendData2ActivePeripheral();
            otherDone.set_value();
        });
        (void)other.wait_for(1s);
    });
    {
        auto virtualClock = std::make_shared<platform::VirtualClock>();
        platform::ScopedClock frozen(virtualClock);
        peripheral->setSendData(frame);  // the pacing worker writes the first chunk at once, then sleeps
        ASSERT_TRUE(realUntil([&] { return reader->writes() == 1; })) << "the first chunk was not written";
        ASSERT_TRUE(realUntil([&] { return virtualClock->nextDeadline() == virtualClock->now() + 2500us; }))
            << "the pacing worker did not go to sleep";
        peripheral->sendData2ActivePeripheral();  // this thread takes the second chunk
        otherWorker.join();
        ASSERT_TRUE(realUntil([&] { return reader->writes() == 3; })) << "the three chunks were not all written";
        peripheral->setChunkObserver({});
        peripheral->stopSendTimer();
        for (int i = 0; i < 4; ++i) virtualClock->advance(2500us);  // the worker ends
    }
    const auto written = reader->written();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], Bytes(frame.begin(), frame.begin() + 20));
    EXPECT_EQ(written[1], Bytes(frame.begin() + 20, frame.begin() + 40));
    EXPECT_EQ(written[2], Bytes(frame.begin() + 40, frame.end()));
}

// A pacing worker that finds the send queue empty stops only the timer it runs on: a send that
// another thread starts at that moment paces on a timer of its own and goes out whole.
TEST(BleChunkOrder, ASendStartedAsTheLastOneEndsGoesOutWhole) {
    BleRig rig;
    auto link = rig.link();
    ASSERT_TRUE(link.socket);
    auto reader = link.reader;
    auto socket = link.socket;
    auto peripheral = socket->connPeripheral();

    Bytes first(40);
    std::iota(first.begin(), first.end(), 0);
    Bytes second(60);
    std::iota(second.begin(), second.end(), 100);
    std::atomic<bool> sent{false};
    // The first send's worker has found its queue empty and not yet stopped: the next send starts
    // on another thread and is through before the worker goes on.
    peripheral->setEmptyQueueObserver([&] {
        if (sent.exchange(true)) return;
        std::thread([&] { peripheral->setSendData(second); }).join();
    });
    {
        auto virtualClock = std::make_shared<platform::VirtualClock>();
        platform::ScopedClock frozen(virtualClock);
        peripheral->setSendData(first);
        // The pacing workers sleep 2.5 ms of clock time between chunks: time moves whenever one
        // sleeps, until all five chunks are written.
        ASSERT_TRUE(realUntil([&] {
            if (virtualClock->nextDeadline()) virtualClock->advance(2500us);
            return reader->writes() == 5;
        })) << "only "
            << reader->writes() << " of the 5 chunks were written: a send's pacing was stopped";
        peripheral->setEmptyQueueObserver({});
        peripheral->stopSendTimer();
        for (int i = 0; i < 4; ++i) virtualClock->advance(2500us);  // the workers end
    }
    EXPECT_TRUE(sent);
    const auto written = reader->written();
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[1], Bytes(first.begin() + 20, first.end()));
    EXPECT_EQ(written[2], Bytes(second.begin(), second.begin() + 20));
    EXPECT_EQ(written[4], Bytes(second.begin() + 40, second.end()));
}

// The platform reports a retrieved peripheral it could not identify with the all-zero
// identifier: such an entry could never be asked for again, so it is not listed.
TEST(BleRetrieval, APeripheralWithoutAnIdentifierIsNotListed) {
    BleRig rig;
    rig.central->clearPeripherals();
    const auto& platformCentral = rig.central->activeCentralManager();
    auto unidentified = std::make_shared<ble::Peripheral>(
        ble::Uuid::UUIDWithString("00000000-0000-0000-0000-000000000000"), "", platformCentral);
    auto identified =
        std::make_shared<ble::Peripheral>(ble::Uuid::UUIDWithString(kReaderId), kReaderId, platformCentral);
    rig.central->centralManagerDidRetrievePeripherals(*platformCentral, {unidentified, identified});
    const auto list = rig.central->blePeripheralArray();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->activePeripheral(), identified);
    EXPECT_EQ(list[0]->uuidString(), kReaderId);
}

}  // namespace
}  // namespace mx::test
