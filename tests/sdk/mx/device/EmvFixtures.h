// Test helpers of the EMV module and controller: a device whose emulated reader has a chip card in
// its slot and an EMV kernel, a listener that records each event with the thread it ran on, and
// the decryption of the reader's data block with the test keys.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/mx/device/NVMXEmvModule.h"
#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sim/readers/mx/MxCrypto.h"
#include "sim/readers/mx/MxEmvReader.h"
#include "tests/sdk/mx/TestKeys.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/device/DrivenWaits.h"

namespace mx::test {

struct EmvRig : DeviceRig {
    EmvRig() : DeviceRig(RigTime::followed), emv(sim::MxEmvReader::install(reader, emvTestKeys())) {
        emvModule = module<NVMXEmvModule>(kModuleEmv);
        EXPECT_TRUE(emvModule);
    }
    // What a card read of a chip card leaves behind.
    void chipCardRead() { cardReader->setLastReaderTypes(std::vector<std::int32_t>{kReaderKindContactIC}); }

    std::shared_ptr<sim::MxEmvReader> emv;
    std::shared_ptr<NVMXEmvModule> emvModule;
};

class RecordingListener : public NVEmvControllerListener {
  public:
    enum class Kind { online, finished, fallback, error, other };
    struct Event {
        Kind kind;
        bool success;
        TransInfo info;
        ErrorPtr error;
        std::thread::id thread;
    };

    void onRequestSelectApplication(const Controller&, const std::any&, const ErrorPtr&) override {
        add(Kind::other, false, nullptr, nullptr);
    }
    void onRequestTransferConfirm(const Controller&, const std::any&, const ErrorPtr&) override {
        add(Kind::other, false, nullptr, nullptr);
    }
    void onRequestPinEntry(const Controller&, const std::any&, const ErrorPtr&) override {
        add(Kind::other, false, nullptr, nullptr);
    }
    void onRequestOnline(const Controller&, const TransInfo& info, const ErrorPtr& error) override {
        add(Kind::online, false, info, error);
    }
    void onEmvFinished(bool success, const TransInfo& info, const ErrorPtr& error) override {
        add(Kind::finished, success, info, error);
    }
    void onFallback(const TransInfo& info, const ErrorPtr& error) override { add(Kind::fallback, false, info, error); }
    void onError(const Controller&, const ErrorPtr& error) override { add(Kind::error, false, nullptr, error); }

    // Drives time until at least `n` events have come and returns them all.
    std::vector<Event> waitFor(std::size_t n) {
        EXPECT_TRUE(driveUntil([&] { return events().size() >= n; }))
            << "the controller raised " << events().size() << " of " << n << " events";
        return events();
    }
    // Waits for `n` events, then lets clock time pass for one more that should not come; returns
    // all.
    std::vector<Event> exactly(std::size_t n) {
        waitFor(n);
        letTimePass();
        return events();
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    void add(Kind kind, bool success, TransInfo info, ErrorPtr error) {
        std::lock_guard lock(mutex_);
        events_.push_back({kind, success, std::move(info), std::move(error), std::this_thread::get_id()});
    }

    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// The clear field-55 TLV of a data block, decrypted with the test data key.
inline std::optional<sim::MxTlvList> field55Of(const Bytes& block) {
    if (block.size() < 30) return std::nullopt;
    auto n = sim::mxReadBcdLength(ByteView(block).subspan(28, 2));
    if (!n || block.size() < 30 + *n) return std::nullopt;
    auto clear = sim::mxcrypto::ecb(emvTestKeys().dataKey, ByteView(block).subspan(30, *n), false);
    if (!clear) return std::nullopt;
    return sim::mxTlvParse(*clear);
}

}  // namespace mx::test
