// The QPBOC module (its input and waits, on a recording executor) and the application update
// against the emulated reader's receiver: chunking, digests, closing codes and both entry points.
#include <gtest/gtest.h>

#include "platform/store/InputStream.h"
#include "sdk/mx/device/NVMXQbocModule.h"
#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sdk/mx/device/UpdateCommands.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sim/readers/mx/MxUpdateReceiver.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"

using namespace mx;
using namespace mx::test;
using Decimal = platform::text::Decimal;

namespace {

bool stackHolds(const std::string& prefix) {
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        auto sdk = std::dynamic_pointer_cast<const NVExceptionError>(e);
        if (sdk && sdk->reason().rfind(prefix, 0) == 0) return true;
    }
    return false;
}

Bytes image(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}

struct Progress {
    std::int64_t count;
    bool finished;
    std::string error;  // the error's domain, empty for none
    bool operator==(const Progress&) const = default;
};

struct UpdateRig : DeviceRig {
    UpdateRig() : DeviceRig(RigTime::followed) {}
    std::shared_ptr<sim::MxUpdateReceiver> receiver = sim::MxUpdateReceiver::install(reader);
    std::vector<Progress> progress;

    bool update(const Bytes& bytes, bool force) {
        platform::store::MemoryInputStream stream(bytes);
        return device->updateAppWithInputStream(stream, static_cast<std::int32_t>(bytes.size()), force,
                                                [&](std::int64_t n, bool done, ErrorPtr error) {
                                                    progress.push_back({n, done, error ? error->domain() : ""});
                                                });
    }
    // The request bodies of every 1D09.
    std::vector<Bytes> bodies() const {
        std::vector<Bytes> out;
        for (const auto& e : reader->trace()) {
            if (e.direction == sim::MxTraceEntry::Direction::toReader && e.code == "1D09") out.push_back(e.body);
        }
        return out;
    }
};

}  // namespace

TEST(QpbocModule, InputAndWaits) {
    auto executor = std::make_shared<RecordingExecutor>();
    auto device = std::make_shared<NVAbstractDevice>(executor);
    NVMXQbocModule qpboc(device);
    EXPECT_EQ(qpboc.standardModuleType(), kModuleQpboc);
    EXPECT_EQ(qpboc.description(), GetModuleTypeDescription(10));

    struct Row {
        const char* amount;
        std::int32_t processCode;
        double timeout;
        int wait;           // -1: the executor's default
        const char* input;  // the TLV before DF35, or none when nothing is sent
    } rows[] = {
        {"12.34", 0, 30.0, 30, "9F02 06 000000001234 | 9C 01 00 | DF7C 01 00"},
        {"12.34", 9, 30.0, 30, "9F02 06 000000001234 | 9C 01 09 | DF7C 01 09"},
        {"1", 0, 0.9, -1, "9F02 06 000000000100 | 9C 01 00 | DF7C 01 00"},
        {"1", 0, 59.99, 59, "9F02 06 000000000100 | 9C 01 00 | DF7C 01 00"},
        {"abc", 0, 30.0, 0, nullptr},
        {"10000000000.00", 0, 30.0, 0, nullptr},
        {"-1.00", 0, 30.0, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.amount);
        const auto before = executor->calls().size();
        NVExceptionErrorStack::sharedInstance().clearAll();
        EXPECT_FALSE(qpboc.startQPBOCWithAmount(Decimal::parse(row.amount), row.processCode, row.timeout));
        auto calls = executor->calls();
        if (!row.input) {
            // An amount the reader cannot take charges nothing: no command at all.
            EXPECT_EQ(calls.size(), before);
            EXPECT_TRUE(stackHolds("IllegalArgumentException:amt"));
            continue;
        }
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().timeout, row.wait);
        auto command = std::dynamic_pointer_cast<NVCmdQPBOCProcess>(calls.back().command);
        ASSERT_TRUE(command);
        Bytes expected = hexBytes(row.input);
        Bytes tags = hexBytes("DF35 52");
        expected.insert(expected.end(), tags.begin(), tags.end());
        const Bytes& required = NVSimpleEmvTransController::requiredTags();
        expected.insert(expected.end(), required.begin(), required.end());
        EXPECT_EQ(command->tagData, expected);
    }
    EXPECT_EQ(qpboc.startQPBOCWithAmount(Decimal::parse("1"), 1.0), nullptr);
}

TEST(Update, ChunksDigestsAndClosing) {
    UpdateRig rig;
    EXPECT_EQ(NVMXSeriesDevice::caculateSHA1(Bytes{'x', 'a', 'b', 'c'}, 1, 3),
              hexBytes("A9993E364706816ABA3E25717850C26C9CD0D89D"));

    // 2,500 bytes, not forced: states 1, 2, 2 with 1024, 1024 and 452 bytes, then state 4.
    const Bytes data = image(2500);
    EXPECT_TRUE(rig.update(data, false));
    auto bodies = rig.bodies();
    ASSERT_EQ(bodies.size(), 4u);
    const char* heads[] = {"01 10 24", "02 10 24", "02 04 52", "04 00 00"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Bytes(bodies[i].begin(), bodies[i].begin() + 3), hexBytes(heads[i]));
    EXPECT_EQ(bodies[3].size(), 3u);
    EXPECT_EQ(rig.receiver->image(), data);
    EXPECT_TRUE(rig.receiver->installed());
    EXPECT_EQ(rig.progress,
              (std::vector<Progress>{{1024, false, ""}, {2048, false, ""}, {2500, false, ""}, {2500, true, ""}}));

    // Exactly 1,024 bytes: one chunk, forced closing.
    rig.reader->clearTrace();
    rig.progress.clear();
    EXPECT_TRUE(rig.update(image(1024), true));
    bodies = rig.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0][0], 0x01);
    EXPECT_EQ(bodies[1], hexBytes("03 00 00"));

    // An empty image sends only the closing command.
    rig.reader->clearTrace();
    rig.progress.clear();
    EXPECT_TRUE(rig.update({}, false));
    EXPECT_EQ(rig.bodies(), std::vector<Bytes>{hexBytes("04 00 00")});
    EXPECT_EQ(rig.progress, (std::vector<Progress>{{0, true, ""}}));
}

TEST(Update, Refusals) {
    {
        // A digest that is not the chunk's stops the transfer before the closing command. (One
        // rig at a time: each has a virtual clock of its own.)
        UpdateRig rig;
        NVExceptionErrorStack::sharedInstance().clearAll();
        rig.receiver->setChunkFault(1, "00");
        EXPECT_FALSE(rig.update(image(2500), false));
        EXPECT_EQ(rig.bodies().size(), 2u);
        EXPECT_TRUE(stackHolds("DeviceInvokeException: expected sha-1 :"));
        EXPECT_EQ(rig.progress.back(), (Progress{2048, false, "文件传送失败"}));
    }

    struct Closing {
        const char* code;
        const char* text;
    } closings[] = {{"06", "版本一致,无需升级"}, {"03", "升级失败"}, {"01", "参数错误"}};
    for (const auto& c : closings) {
        SCOPED_TRACE(c.code);
        UpdateRig closing;
        closing.receiver->setClosingCode(c.code);
        EXPECT_FALSE(closing.update(image(10), true));
        EXPECT_EQ(closing.progress.back(), (Progress{10, false, c.text}));
    }
}

// A stream that gives its bytes, then fails to read.
class FailingStream : public platform::store::InputStream {
  public:
    explicit FailingStream(Bytes bytes) : bytes_(std::move(bytes)) {}
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    long read(std::vector<std::uint8_t>& out, std::size_t) override {
        if (given_) return -1;
        given_ = true;
        out = bytes_;
        return static_cast<long>(out.size());
    }

  private:
    Bytes bytes_;
    bool given_ = false;
    bool open_ = false;
};

TEST(Update, AnImageThatFailsToReadIsNotInstalled) {
    {
        UpdateRig rig;
        FailingStream stream(image(1024));
        EXPECT_FALSE(
            rig.device->updateAppWithInputStream(stream, 2500, true, [&](std::int64_t n, bool done, ErrorPtr error) {
                rig.progress.push_back({n, done, error ? error->domain() : ""});
            }));
        EXPECT_EQ(rig.bodies().size(), 1u);  // the chunk read, no closing command
        EXPECT_FALSE(rig.receiver->closingState());
        EXPECT_EQ(rig.progress, (std::vector<Progress>{{1024, false, ""}, {1024, false, "文件传送失败"}}));
    }
    {
        // The error-slot form, with an old error in the slot: the slot ends with the read error.
        UpdateRig rig;
        ErrorPtr error = makeError("an earlier failure", -1);
        FailingStream stream(image(1024));
        rig.device->updateAppWithInputStream(stream, error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NVDeviceException");
        EXPECT_EQ(rig.bodies().size(), 1u);
        EXPECT_FALSE(rig.receiver->closingState());
        EXPECT_TRUE(stackHolds("IOException:failed to read the update image!"));
    }
    {
        // An old error in the slot does not stop a good update either.
        UpdateRig rig;
        ErrorPtr error = makeError("an earlier failure", -1);
        platform::store::MemoryInputStream stream(image(100));
        rig.device->updateAppWithInputStream(stream, error);
        EXPECT_FALSE(error);
        EXPECT_TRUE(rig.receiver->installed());
    }
}

TEST(Update, ErrorSlotForm) {
    {
        UpdateRig rig;
        ErrorPtr error;
        platform::store::MemoryInputStream stream(image(1500));
        rig.device->updateAppWithInputStream(stream, error);
        EXPECT_FALSE(error);
        EXPECT_TRUE(rig.receiver->installed());
        EXPECT_EQ(rig.receiver->closingState(), 3);
        EXPECT_FALSE(rig.device->isAlive());  // closed afterwards in every case
        EXPECT_FALSE(stream.isOpen());
    }
    {
        // A refused chunk: the partial image is not installed, and the device is closed.
        UpdateRig rig;
        rig.receiver->setChunkFault(0, "02");
        ErrorPtr error;
        platform::store::MemoryInputStream stream(image(1500));
        rig.device->updateAppWithInputStream(stream, error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -103);
        EXPECT_EQ(error->domain(), "NVDeviceInvokeException");
        EXPECT_EQ(rig.bodies().size(), 1u);
        EXPECT_FALSE(rig.receiver->closingState());
        EXPECT_FALSE(rig.device->isAlive());
    }
    {
        // A closing command answered with something other than an update answer is an error.
        UpdateRig rig;
        rig.reader->on("1D09").code("05");
        ErrorPtr error;
        platform::store::MemoryInputStream stream({});
        rig.device->updateAppWithInputStream(stream, error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), -103);
    }
    {
        // Firmware is not loaded: an error, and nothing sent.
        UpdateRig rig;
        ErrorPtr error;
        platform::store::MemoryInputStream stream(image(10));
        rig.device->updateFirmwareWithInputStream(stream, error);
        ASSERT_TRUE(error);
        EXPECT_TRUE(rig.bodies().empty());
        EXPECT_TRUE(rig.device->isAlive());
    }
}
