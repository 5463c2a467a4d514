// The driver, the device and its module registry, and the module base's invoke over the loopback
// to the emulated reader: what each kind of answer becomes, the device-wide requests end to end,
// and the registry shared by all devices.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/ble/SimulatedRadio.h"
#include "platform/core/TestLoop.h"
#include "platform/store/Sandbox.h"
#include "platform/text/DateFormat.h"

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/device/EventMakers.h"
#include "sdk/mx/device/NVMXSeriesDeviceTouchController.h"
#include "sdk/mx/device/StandardModules.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/link/NVAudioPortConnector.h"
#include "sdk/mx/link/NVBlueToothV100Connection.h"
#include "sdk/mx/link/NVCentralManager.h"
#include "sdk/mx/link/NVDataQueue.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sim/readers/mx/MxBleReader.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/event/LoopThread.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr const char* kNotAlive = "throw new DeviceOutofLineException:connection is closed or not inited!";

std::string reasonOf(const ErrorPtr& e) {
    auto x = std::dynamic_pointer_cast<const NVExceptionError>(e);
    return x ? x->reason() : (e ? e->domain() : "");
}

std::size_t mxRequestCountOf(const sim::MxReaderEmulator& reader, const char* code) {
    return sim::mxRequestCount(reader.trace(), code);
}

std::string lastPushed() {
    auto errors = NVExceptionErrorStack::sharedInstance().errors();
    return errors.empty() ? "" : reasonOf(errors.back());
}

// Connection type 1 as the BLE connector serves it when no identifier is given.
class NoUuidBleConnector : public NVDeviceConnector {
  public:
    std::vector<int> supportConnType() const override { return {1}; }
    ConnectionPtr createWithParams(const NVDeviceConnParams&, long, ErrorPtr* error) override {
        if (error) *error = makeError("Connect to ble device failed for uuid is empty!!!", -1);
        return nullptr;
    }
};

class Params : public NVDeviceConnParams {
  public:
    explicit Params(int type) : type_(type) {}
    int connectType() const override { return type_; }

  private:
    int type_;
};

}  // namespace

TEST(Driver, ConnectorsAndConnectionTypes) {
    RigClock time(RigTime::followed);
    auto reader = sim::MxReaderEmulator::create();
    NVMXSeriesDriver driver(
        {std::make_shared<NoUuidBleConnector>(), std::make_shared<sim::MxLoopbackConnector>(reader)});
    EXPECT_EQ(driver.description(), "DORIR version 1.2.2[dev] release");
    EXPECT_EQ(driver.majorVersion(), 1);
    EXPECT_EQ(driver.minorVersion(), 2);
    EXPECT_EQ(driver.supportConnType(), std::nullopt);
    for (int type : {-1, 0, 1, 2, 3}) EXPECT_EQ(driver.isSupportedConnType(type), type == 0 || type == 1) << type;
    EXPECT_FALSE(NVMXSeriesDeviceTouchController().isTouch(nullptr));

    auto listener = std::make_shared<SilentListener>();
    const ErrorPtr untouched = makeError("untouched", 1);
    ErrorPtr error = untouched;
    auto device = driver.connectWithConnParams(Params(0), listener, listener, &error);
    ASSERT_TRUE(std::dynamic_pointer_cast<NVMXSeriesDevice>(device));
    EXPECT_TRUE(device->isAlive());
    EXPECT_EQ(device->deviceState(), -1);
    EXPECT_EQ(error, untouched);
    device->destroy();
    EXPECT_FALSE(device->isAlive());

    // A connector that cannot open the link: no device, and its error does not reach the caller.
    EXPECT_EQ(driver.connectWithConnParams(Params(1), listener, &error), nullptr);
    EXPECT_EQ(error, untouched);
    NVMXSeriesDriver unplugged({std::make_shared<sim::MxLoopbackConnector>(nullptr)});
    EXPECT_EQ(unplugged.connectWithConnParams(Params(0), listener, listener, &error), nullptr);
    EXPECT_EQ(error, untouched);

    // A type without a connector.
    EXPECT_EQ(driver.connectWithConnParamsAndAwareListener(Params(2), listener, listener, &error), nullptr);
    ASSERT_NE(error, untouched);
    EXPECT_EQ(error->domain(), "not support conntype:2");
    EXPECT_EQ(error->code(), -1);
    EXPECT_FALSE(error->hasUserInfo());
    EXPECT_EQ(driver.connectWithConnParams(Params(2), listener, nullptr), nullptr);  // no slot: no crash
}

// Made without connectors, the driver has its own: type 1 on a BLE connector whose readers never
// report a touch, type 0 on the audio jack, each with a payload serializer of its own.
TEST(Driver, DefaultConnectors) {
    NVMXSeriesDriver driver;
    ASSERT_EQ(driver.deviceConnectors().size(), 2u);
    auto ble = std::dynamic_pointer_cast<NVBlueToothConnector>(driver.deviceConnectors()[0]);
    auto audio = std::dynamic_pointer_cast<NVAudioPortConnector>(driver.deviceConnectors()[1]);
    ASSERT_TRUE(ble);
    ASSERT_TRUE(audio);
    EXPECT_EQ(driver.connectorMapping().at(1), ble);
    EXPECT_EQ(driver.connectorMapping().at(0), audio);
    for (int type : {-1, 0, 1, 2}) EXPECT_EQ(driver.isSupportedConnType(type), type == 0 || type == 1) << type;
    EXPECT_TRUE(std::dynamic_pointer_cast<const NVMXSeriesDeviceTouchController>(ble->deviceTouchController()));
    EXPECT_TRUE(std::dynamic_pointer_cast<const NVMXPayloadSerializer>(ble->commandSerializer()));
    EXPECT_TRUE(std::dynamic_pointer_cast<const NVMXPayloadSerializer>(audio->commandSerializer()));
    EXPECT_NE(ble->commandSerializer(), audio->commandSerializer());
    // Every driver has connectors of its own.
    NVMXSeriesDriver other;
    EXPECT_NE(other.deviceConnectors()[0], ble);
    EXPECT_NE(other.deviceConnectors()[1], audio);

    // BLE parameters without an identifier: the connector refuses them before any search, and
    // the driver leaves the caller's error as it was.
    auto listener = std::make_shared<SilentListener>();
    const ErrorPtr untouched = makeError("untouched", 1);
    ErrorPtr error = untouched;
    EXPECT_EQ(driver.connectWithConnParams(NVBlueToothV100ConnParams(std::nullopt), listener, listener, &error),
              nullptr);
    EXPECT_EQ(error, untouched);
}

// The default connectors reach both transports: BLE parameters naming a reader in range of the
// simulated radio give a device over the shared central, and the reader answers over it.
TEST(Driver, DefaultBleConnectorConnectsAReaderInRange) {
    constexpr const char* kReaderId = "6B1E4D2A-9C3F-4E8B-A1D7-2F5C8E9B0A13";
    platform::RunLoop::bindMainThread();
    freshSerials();
    NVDataQueue::sharedQueue().clear();
    VirtualTime time;
    platform::ble::ScopedRadio radio;
    platform::store::ScopedSandbox sandbox;
    auto central = NVCentralManager::create();
    NVCentralManager::installShared(central);
    ASSERT_TRUE(platform::runMainUntil([&] { return central->currentCentralManagerState() != 0; }));
    auto reader = sim::MxReaderEmulator::create();
    auto va11 = sim::MxVa11Reader::install(reader);
    radio->add(sim::MxBleReader::create(reader, platform::ble::Uuid::UUIDWithString(kReaderId), "MX-EMU"));

    NVMXSeriesDriver driver;
    auto listener = std::make_shared<SilentListener>();
    auto device =
        driver.connectWithConnParams(NVBlueToothV100ConnParams(std::string(kReaderId)), listener, listener, nullptr);
    ASSERT_TRUE(std::dynamic_pointer_cast<NVMXSeriesDevice>(device));
    EXPECT_TRUE(device->isAlive());
    auto info = device->deviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(mxRequestCountOf(*reader, "F101"), 1u);
    device->destroy();
    EXPECT_FALSE(device->isAlive());

    NVCentralManager::installShared(nullptr);
    central.reset();
    platform::runMainFor(std::chrono::milliseconds(100), std::chrono::minutes(3));
    platform::RunLoop::main().clear();
    NVDataQueue::sharedQueue().clear();
}

TEST(Device, ModuleRegistryIsSharedAndRebound) {
    DeviceRig first(RigTime::followed);
    auto& device = *first.device;
    EXPECT_EQ(device.supportStandardModule(), (std::vector<std::int32_t>{0, 1, 2, 4, 7, 8, 9, 14, 15}));
    EXPECT_EQ(device.supportExModule(), std::vector<std::string>{"RUVOR_ME_EXTERNAL"});
    // The printer is registered under 8 but is no standard module: its description is its
    // external name, which it has none of.
    struct Case {
        std::int32_t type;
        const char* description;  // nullptr: nothing registered
        bool standard;
    } cases[] = {{0, "通用液晶设备", true},
                 {1, "通用键盘输入设备", true},
                 {2, "通用PIN输入设备", true},
                 {4, "通用刷卡器", true},
                 {7, "通用设备外部安全认证模块", true},
                 {8, "", false},
                 {9, "通用EMV流程处理", true},
                 {14, "通用读卡设备", true},
                 {15, "", true},
                 {5, nullptr, false},
                 {6, nullptr, false},
                 {10, nullptr, false},
                 {12, nullptr, false},
                 {13, nullptr, false},
                 {3, nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto module = device.standardModuleWithModuleType(c.type);
        ASSERT_EQ(module != nullptr, c.description != nullptr);
        if (!module) continue;
        EXPECT_EQ(module->isStandardModule(), c.standard);
        EXPECT_EQ(module->standardModuleType(), c.type);
        EXPECT_EQ(module->description(), c.description);
        EXPECT_EQ(module->owner(), first.device);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<NVMXEmvModule>(device.standardModuleWithModuleType(9)));
    auto external = device.exModuleWithModuleType("RUVOR_ME_EXTERNAL");
    ASSERT_TRUE(external);
    EXPECT_FALSE(external->isStandardModule());
    EXPECT_EQ(external->standardModuleType(), -1);
    EXPECT_EQ(external->exModuleType(), std::nullopt);  // found only by the registry's name
    EXPECT_EQ(external->description(), "");
    EXPECT_EQ(device.exModuleWithModuleType("OTHER"), nullptr);
    EXPECT_EQ(GetModuleTypeDescription(-1), "");

    // A second connect binds every registered module to the new device, also as the first
    // device sees them.
    DeviceRig second(RigTime::installed);
    for (std::int32_t type : device.supportStandardModule()) {
        EXPECT_EQ(device.standardModuleWithModuleType(type)->owner(), second.device) << type;
    }
    EXPECT_EQ(device.exModuleWithModuleType("RUVOR_ME_EXTERNAL")->owner(), second.device);
}

// Devices made on several threads while others look modules up: the shared registries are
// guarded (the thread-sanitizer run checks it).
TEST(Device, RegistryAcrossThreads) {
    std::atomic<bool> done{false};
    Bounded<int> lookups([&] {
        int found = 0;
        while (!done.load()) {
            NVMXSeriesDevice probe(std::make_shared<RecordingExecutor>());
            found += probe.standardModuleWithModuleType(14) ? 1 : 0;
            found += static_cast<int>(probe.supportStandardModule().size() + probe.supportExModule().size());
        }
        return found;
    });
    std::vector<Bounded<bool>> makers;
    for (int t = 0; t < 3; ++t) {
        makers.emplace_back([] {
            for (int i = 0; i < 20; ++i) {
                auto device = NVMXSeriesDevice::initWithDeviceExecutor(std::make_shared<RecordingExecutor>());
                if (!device->standardModuleWithModuleType(14)) return false;
            }
            return true;
        });
    }
    for (auto& m : makers) {
        ASSERT_TRUE(m.finished());
        EXPECT_TRUE(m.result());
    }
    done = true;
    ASSERT_TRUE(lookups.finished());
}

// What the module base makes of each way an exchange can end, for an ordinary command (echo)
// and an abortable one (the card-reader open).
TEST(ModuleInvoke, OutcomeOfEachAnswer) {
    enum class Act { answer, reset, unplug };
    struct Case {
        const char* name;
        bool abortable;
        std::function<void(sim::MxReaderEmulator&)> script;
        Act act;
        int timeout;
        int errorCode;       // 0: no error
        const char* reason;  // the error's reason (a prefix for -106)
        int processRslt;     // of the response returned; -1 for none
    } cases[] = {
        {"00 with a good payload", false, [](auto& r) { r.on("1D0A").answer(hexBytes("00 01 AA")); }, Act::answer, 5, 0,
         "", 0},
        {"07", false, [](auto& r) { r.on("1D0A").code("07"); }, Act::answer, 5, 7, "device invoke timeout!", -1},
        {"05", false, [](auto& r) { r.on("1D0A").code("05"); }, Act::answer, 5, 5, "device invoke failed! 05", -1},
        {"00 that does not parse", false, [](auto& r) { r.on("1D0A").answer({}); }, Act::answer, 5, -106,
         "serialize response failed![", -1},
        {"the link drops", false, [](auto& r) { r.on("1D0A").silent(); }, Act::unplug, 0, -102, "device disconnet", -1},
        {"silence with a time-out of 2", false, [](auto& r) { r.on("1D0A").silent(); }, Act::answer, 2, -101,
         "device invoke timeout!", -1},
        {"reset, ordinary command", false, [](auto& r) { r.on("1D0A").silent(); }, Act::reset, 0, -9001,
         "device invoke cmd is canceled or abort occured!!!", -1},
        {"reset, abortable command", true, [](auto&) {}, Act::reset, 0, 0, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call and the reset block on the link: they run beside the main thread, which
        // moves virtual time while it waits for them. The call is a queue task, which counts as
        // work in flight except while it waits on the clock, so time cannot run on between its
        // wake-up and its return (a plain thread, woken but not yet running on a loaded machine,
        // saw 80 s pass after a 2 s time-out). The reset stays on a thread of its own: it waits
        // for the call's hold on the link, which a task would wait for with time stopped.
        DeviceRig rig(RigTime::followed);
        c.script(*rig.reader);
        CommandPtr command = c.abortable ? CommandPtr(std::make_shared<NVCmdOpenCardReader>(std::vector{4, 5}, 60))
                                         : CommandPtr(std::make_shared<NVCmdDeviceEcho>(hexBytes("AA")));
        const ErrorPtr untouched = makeError("untouched", 1);
        auto module = rig.cardReader;
        struct Outcome {
            ResponsePtr response;
            ErrorPtr error;
            platform::Instant ended{};
            std::atomic<bool> returned{false};
        };
        auto outcome = std::make_shared<Outcome>();
        platform::GlobalQueue::async([outcome, module, command, timeout = c.timeout, untouched] {
            outcome->error = untouched;
            outcome->response = module->invoke(command, timeout, &outcome->error);
            outcome->ended = platform::now();
            outcome->returned = true;
        });
        if (c.act != Act::answer) {
            const char* code = c.abortable ? "D101" : "1D0A";
            ASSERT_TRUE(driveUntil([&] { return rig.reader->requestCount(code) > 0; }))
                << "the reader never received " << code;
            if (c.act == Act::unplug) rig.reader->unplug();
            if (c.act == Act::reset) {
                std::atomic<bool> reset{false};
                Bounded<bool> resetter([&] {
                    rig.device->reset();
                    return reset = true;
                });
                ASSERT_TRUE(driveUntil([&] { return reset.load(); })) << "the reset never returned";
            }
        }
        ASSERT_TRUE(driveUntil([&] { return outcome->returned.load(); })) << "the invoke never returned";
        const ResponsePtr response = outcome->response;
        const ErrorPtr error = outcome->error;
        if (c.errorCode == 0) {
            EXPECT_EQ(error, untouched);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->processRslt(), c.processRslt);
            if (c.processRslt == 2) {
                EXPECT_TRUE(std::dynamic_pointer_cast<NVCancelResponse>(response));
                EXPECT_TRUE(response->isUserCanceled());
                EXPECT_FALSE(response->isSuccess());
            } else {
                EXPECT_EQ(std::dynamic_pointer_cast<NVCmdDeviceEchoResponse>(response)->data, hexBytes("AA"));
            }
            continue;
        }
        EXPECT_EQ(response, nullptr);
        ASSERT_NE(error, untouched);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.errorCode);
        EXPECT_EQ(reasonOf(error).rfind(c.reason, 0), 0u) << reasonOf(error);
        if (c.errorCode == -101) {
            EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(error));
            // Timed from the request's arrival at the reader: virtual time moves on while the
            // call's thread starts, which a loaded machine may take its time over.
            const auto trace = rig.reader->trace();
            ASSERT_FALSE(trace.empty());
            const double waited = std::chrono::duration<double>(outcome->ended - trace.front().at).count();
            EXPECT_GE(waited, 1.0);
            EXPECT_LE(waited, 3.5);
        }
        if (c.errorCode == 7) EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(error));
        if (c.errorCode == 5) EXPECT_TRUE(isKindOf<NVDeviceInvokeError>(error));
        if (c.errorCode == -102) EXPECT_TRUE(isKindOf<NVDeviceOutofLineError>(error));
        if (c.errorCode == -9001) EXPECT_TRUE(isKindOf<NVDeviceInvokeCanceledError>(error));
        if (c.errorCode == -106) EXPECT_TRUE(isKindOf<NVDeviceRTError>(error));
    }
}

TEST(ModuleInvoke, DeadDeviceSendsNothing) {
    DeviceRig rig(RigTime::followed);
    rig.device->destroy();
    const ErrorPtr untouched = makeError("untouched", 1);
    ErrorPtr error = untouched;
    EXPECT_EQ(rig.cardReader->invoke(std::make_shared<NVCmdDeviceEcho>(hexBytes("AA")), 5, &error), nullptr);
    EXPECT_EQ(error, untouched);

    LoopThread thread;
    auto listener = std::make_shared<EventRecorder>(thread.handle());
    rig.cardReader->openCardReaderWithCardReaderModuleTypes({4, 5}, 60, listener);
    rig.cardReader->invoke(std::make_shared<NVCmdDeviceEcho>(hexBytes("AA")), listener,
                           std::make_shared<NVOpenCardReaderEventMaker>(rig.cardReader));
    settle();
    EXPECT_TRUE(listener->events().empty());
    EXPECT_TRUE(rig.reader->trace().empty());

    // The device-wide requests go straight to the executor, which refuses them.
    NVExceptionErrorStack::sharedInstance().clearAll();
    EXPECT_EQ(rig.device->va11DeviceInfo(), nullptr);
    EXPECT_EQ(lastPushed(), kNotAlive);
    EXPECT_EQ(rig.device->deviceDate(), std::nullopt);
    EXPECT_EQ(rig.device->deviceInfo(), nullptr);
    EXPECT_TRUE(rig.reader->trace().empty());
    NVExceptionErrorStack::sharedInstance().clearAll();
}

TEST(Device, InformationRecordsEndToEnd) {
    DeviceRig rig(RigTime::followed);
    auto va11 = rig.device->va11DeviceInfo();
    ASSERT_TRUE(va11);
    EXPECT_EQ(va11->CSN(), "12AB");
    EXPECT_EQ(va11->KSN(), "FFFF9876543210E00001");
    EXPECT_EQ(va11->PID(), 6);
    EXPECT_EQ(va11->appVer(), "07");
    EXPECT_TRUE(va11->isMainkeyLoaded());
    EXPECT_TRUE(va11->isSupportAudio() && va11->isSupportMagCard() && va11->isSupportICCard());

    auto info = rig.device->deviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->SN(), "MX31A0000001");
    EXPECT_EQ(info->firmwareVer(), "VA11-FW-1.4.0   ");
    EXPECT_EQ(info->CSN(), "12AB");
    EXPECT_EQ(info->VID(), "MX");
    EXPECT_EQ(info->customSN(), "SN-0001");
    EXPECT_FALSE(info->isSupportUSB());

    // The 1101 request as it goes out: the reserved byte 00.
    auto trace = rig.reader->trace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[0].code, "1101");
    EXPECT_EQ(trace[0].body, hexBytes("00"));

    rig.reader->on("1101").silent();  // 5 s of silence: none
    const platform::Instant start = platform::now();
    EXPECT_EQ(rig.device->va11DeviceInfo(), nullptr);
    EXPECT_GE(secondsSince(start), 4.0);
}

TEST(Device, ClockAndParametersRoundTrip) {
    DeviceRig rig(RigTime::followed);
    auto day = platform::text::parseDate("20150309140506", "yyyyMMddHHmmss");
    ASSERT_TRUE(day);
    rig.device->setDeviceDate(*day);
    auto trace = rig.reader->trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace[0].code, "1D04");
    EXPECT_EQ(trace[0].body, Bytes({'2', '0', '1', '5', '0', '3', '0', '9', '1', '4', '0', '5', '0', '6'}));
    auto read = rig.device->deviceDate();
    ASSERT_TRUE(read);
    EXPECT_GE(*read, *day);
    EXPECT_LE(*read - *day, std::chrono::seconds(10));

    NVSimpleTLVPackage params;
    params.appendWithTag(0xDF01, hexBytes("05"));
    params.appendWithTag(0x9F1A, hexBytes("01 56"));
    rig.device->setDeviceParams(params);
    EXPECT_EQ(rig.va11->parameters().at(0x9F1A), hexBytes("01 56"));
    auto back = rig.device->deviceParamsWithTags({0xDF01, 0x9F1A, 0xDF02});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pack(), params.pack());
    EXPECT_EQ(rig.reader->trace().back().code, "1D07");

    // An error answer has no parameters: none, not an empty list.
    rig.reader->on("1D07").code("05");
    EXPECT_EQ(rig.device->deviceParamsWithTags({0xDF01}), std::nullopt);
    rig.reader->on("1D07").answer(hexBytes("00 00"));
    auto empty = rig.device->deviceParamsWithTags({0xDF01});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// The EMV parameter downloads reach the reader, which keeps them.
TEST(Device, EmvParameterDownloadsAreAccepted) {
    DeviceRig rig(RigTime::followed);
    auto emv = rig.module<NVMXEmvModule>(kModuleEmv);
    ASSERT_TRUE(emv);
    const Bytes rid = hexBytes("A0 00 00 03 33");
    NVCAPublicKey key(4, 1, 1, Bytes(128, 0xB1), hexBytes("03"), Bytes(20, 0xC2),
                      std::optional<std::string>("20291231"));
    NVAIDConfig aid;
    aid.aid = hexBytes("A0 00 00 03 33 01 01 01");
    NVTerminalConfig terminal;
    terminal.terminalType = 22;
    terminal.terminalIdentification = "12345678";

    std::vector<CommandPtr> commands;
    commands.push_back(NVCmdCAPublicKeySetting::addAPublicKeyCmd(rid, key).value());
    commands.push_back(NVCmdAIDSetting::addAIDCmd(aid).value());
    commands.push_back(NVCmdTerminalConfigSetting::initWithConfig(terminal).value());
    for (const auto& command : commands) {
        ErrorPtr error;
        auto response = emv->invoke(command, 5, &error);
        ASSERT_TRUE(response) << reasonOf(error);
        EXPECT_TRUE(response->isSuccess());
    }
    EXPECT_TRUE(rig.va11->hasCaKey(rid, 4));
    EXPECT_EQ(rig.va11->aidCount(), 1u);
    EXPECT_EQ(rig.va11->terminalParameters().at(0x9F35), hexBytes("22"));

    EXPECT_TRUE(emv->invoke(NVCmdCAPublicKeySetting::delAPublicKeyCmd(rid, 4).value(), 5));
    EXPECT_TRUE(emv->invoke(NVCmdAIDSetting::removeAllCmd(), 5));
    EXPECT_EQ(rig.va11->caKeyCount(), 0u);
    EXPECT_EQ(rig.va11->aidCount(), 0u);

    // A second-issuance request too long for its field is refused before it is sent.
    NVSecondIssuanceRequest request;
    request.issuerScriptTemplate1 = Bytes(1100, 0x86);
    ErrorPtr error;
    const std::size_t before = rig.reader->trace().size();
    EXPECT_EQ(emv->invoke(NVCmdSecondaryAuthorization::initWithRequest(request).value(), 5, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kPackErrorCode);
    EXPECT_EQ(rig.reader->trace().size(), before);
}
