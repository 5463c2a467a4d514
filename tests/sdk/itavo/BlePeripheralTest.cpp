// The reader peripheral's own operations: flow control, the wrapper's writes, connection
// parameters and vendor channel, and the reassembly of answer frames from notifications.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ble/CentralManager.h"
#include "platform/ble/SimulatedRadio.h"
#include "platform/ble/testing/FakePeripheral.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "sdk/itavo/AnswerReassembler.h"
#include "sdk/itavo/HexCodec.h"
#include "sdk/itavo/ItavoMyPeripheral.h"
#include "sdk/itavo/ReliableBurstData.h"

namespace itavo {
namespace {

using platform::ble::FakePeripheral;
using platform::ble::Uuid;
using platform::ble::WriteType;

Bytes h(const char* text) { return hexToBytes(text); }

// The fake device exposes one service with these four characteristics; each test points a wrapper
// field or the flow control at one of them through c().
const Uuid kService = Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const Uuid kWrite = Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
const Uuid kWriteOnly = Uuid::UUIDWithString("49535343-0000-43F4-A8D4-ECBE34729BB3");
const Uuid kParameters = Uuid::UUIDWithString("49535343-6DAA-4D02-ABF6-19569ACA69FE");
const Uuid kAirPatch = Uuid::UUIDWithString("49535343-ACA3-481C-91EC-D85E28A60318");

// Ignores state updates; SetUp polls the manager's state itself until it reports poweredOn.
class Central : public platform::ble::CentralManagerDelegate {
  public:
    void centralManagerDidUpdateState(platform::ble::CentralManager&) override {}
};

// Records every wrapper and flow-control callback as one text, in arrival order, so tests can
// compare whole sequences. The mutex guards the list, and events() hands back a copy so no lock is
// held while the caller compares.
class Delegate : public MyPeripheralDelegate, public ReliableBurstDataDelegate {
  public:
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    void reliableBurstData(ReliableBurstData&, const std::shared_ptr<platform::ble::Characteristic>&) override {
        add("next write");
    }
    void MyPeripheralDidChangePeripheralName(ItavoMyPeripheral&, const std::optional<ItavoISError>& e) override {
        // A failed rename records its code and description, so the expected text shows the error
        // the module's answer maps to.
        add(e ? "name " + std::to_string(e->code) + " " + e->localizedDescription() : "name ok");
    }
    void MyPeripheralDidReceiveMemoryAddress(ItavoMyPeripheral&, ByteView address, std::int16_t length,
                                             ByteView data) override {
        add("memory " + bytesToHex(address) + " " + std::to_string(length) + " " + bytesToHex(data));
    }
    void MyPeripheralDidReceiveE2promAddress(ItavoMyPeripheral&, ByteView address, std::int16_t length,
                                             ByteView data) override {
        add("e2prom " + bytesToHex(address) + " " + std::to_string(length) + " " + bytesToHex(data));
    }
    void MyPeripheralDidWriteMemoryAddress(ItavoMyPeripheral&, const std::optional<ItavoISError>& e) override {
        add(e ? "written " + std::to_string(e->code) : "written ok");
    }
    void MyPeripheralDidUpdateConnectionParameterAllowStatus(ItavoMyPeripheral&, bool allowed) override {
        add(std::string("allowed ") + (allowed ? "yes" : "no"));
    }
    void MyPeripheralDidUpdateConnectionParameterStatus(ItavoMyPeripheral&, bool changed, std::uint16_t interval,
                                                        std::uint16_t timeout, std::uint16_t latency) override {
        add(std::string(changed ? "changed " : "unchanged ") + std::to_string(interval) + " ms " +
            std::to_string(timeout) + " ms " + std::to_string(latency));
    }

  private:
    void add(std::string e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// A wrapper linked to a scriptable peripheral with the reader's characteristics.
class BlePeripheralTest : public ::testing::Test {
  protected:
    // Order matters here: the device must be on the radio before the manager looks it up by
    // identifier, and each discovery step waits for the previous one. The wrapper is built only
    // after all four characteristics are known, because later tests fetch them by UUID.
    void SetUp() override {
        platform::RunLoop::bindMainThread();
        radio_->add(device_);
        central_ = platform::ble::CentralManager::initWithDelegate(centralDelegate_);
        ASSERT_TRUE(
            platform::runMainUntil([&] { return central_->state() == platform::ble::ManagerState::poweredOn; }));
        auto found = central_->retrievePeripheralsWithIdentifiers({device_->identifier()});
        ASSERT_EQ(found.size(), 1u);
        peripheral_ = found[0];
        central_->connectPeripheral(peripheral_);
        ASSERT_TRUE(
            platform::runMainUntil([&] { return peripheral_->state() == platform::ble::PeripheralState::connected; }));
        peripheral_->discoverServices(std::nullopt);
        ASSERT_TRUE(platform::runMainUntil([&] { return !peripheral_->services().empty(); }));
        peripheral_->discoverCharacteristics(std::nullopt, peripheral_->services()[0]);
        // Exactly four, the number the device spec below declares; waiting for fewer would let c()
        // miss one.
        ASSERT_TRUE(platform::runMainUntil([&] { return peripheral_->services()[0]->characteristics().size() == 4; }));
        for (const auto& c : peripheral_->services()[0]->characteristics()) chars_[c->UUID().UUIDString()] = c;
        wrapper_ = std::make_shared<ItavoMyPeripheral>(peripheral_, "KT0001");
        wrapper_->proprietaryDelegate.set(delegate_);
        wrapper_->transmit().setDelegate(delegate_);
    }
    // Drops work still queued on the main loop so it cannot run in the next test.
    void TearDown() override { platform::RunLoop::main().clear(); }

    // at() throws when the characteristic was not discovered, so a mistyped UUID fails loudly.
    std::shared_ptr<platform::ble::Characteristic> c(const Uuid& uuid) { return chars_.at(uuid.UUIDString()); }
    // The writes that reached the device, as "type hex" texts.
    std::vector<std::string> writesTo(const Uuid& uuid, std::size_t atLeast) {
        // Cumulative: this returns every write the characteristic ever received, not just new
        // ones, so counts grow across a test (e.g. the vendor test waits for 1, then 2, up to 6).
        // On a timeout the expectation fails but the writes seen so far are still returned.
        EXPECT_TRUE(platform::runMainUntil([&] { return count(uuid) >= atLeast; }));
        std::vector<std::string> out;
        for (const auto& w : device_->writes())
            if (w.characteristic == uuid)
                out.push_back((w.type == WriteType::withResponse ? "with " : "without ") + bytesToHex(w.data));
        return out;
    }
    std::size_t count(const Uuid& uuid) const {
        std::size_t n = 0;
        // The comparison adds 1 for each matching write and 0 otherwise.
        for (const auto& w : device_->writes()) n += w.characteristic == uuid;
        return n;
    }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    // Installs the virtual clock for the fixture's lifetime; it is initialised from clock_, so it
    // must stay declared after it.
    platform::ScopedClock scopedClock_{clock_};
    platform::ble::ScopedRadio radio_;
    // kWrite allows both write types while kWriteOnly allows only writes with response, which is
    // what the transparent-write test relies on.
    std::shared_ptr<FakePeripheral> device_ = std::make_shared<FakePeripheral>(
        Uuid::UUIDWithString("6A3C4F2E-1B7D-4C55-9E21-0D8F4B7A2C10"), "KT0001",
        std::vector<platform::ble::ServiceSpec>{
            {kService,
             {{kWrite, platform::ble::kPropertyWrite | platform::ble::kPropertyWriteWithoutResponse, {}},
              {kWriteOnly, platform::ble::kPropertyWrite, {}},
              {kParameters, platform::ble::kPropertyRead | platform::ble::kPropertyWrite, {}},
              {kAirPatch, platform::ble::kPropertyWrite | platform::ble::kPropertyNotify, {}}}}});
    std::shared_ptr<Central> centralDelegate_ = std::make_shared<Central>();
    std::shared_ptr<platform::ble::CentralManager> central_;
    std::shared_ptr<platform::ble::Peripheral> peripheral_;
    std::map<std::string, std::shared_ptr<platform::ble::Characteristic>> chars_;
    std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
    std::shared_ptr<ItavoMyPeripheral> wrapper_;
};

TEST_F(BlePeripheralTest, FlowControlFallsBackThenSpendsGrantedCredits) {
    ReliableBurstData& t = wrapper_->transmit();
    EXPECT_TRUE(t.canDisconnect());
    t.enableReliableBurstTransmit(peripheral_, c(kAirPatch));
    // Enabling flow control first writes two bytes, with response, to the air-patch
    // characteristic.
    EXPECT_EQ(writesTo(kAirPatch, 2), (std::vector<std::string>{"with 03", "with 24"}));

    // Before any grant: one write with response at a time.
    EXPECT_TRUE(t.reliableBurstTransmit(h("01"), c(kWrite)));
    EXPECT_FALSE(t.canSendReliableBurstTransmit());
    // Confirming a write on a characteristic other than the one written leaves the gate closed;
    // only the kWrite confirmation on the next line reopens it.
    EXPECT_FALSE(t.isReliableBurstTransmit(c(kAirPatch)));
    EXPECT_TRUE(t.isReliableBurstTransmit(c(kWrite)));
    EXPECT_TRUE(t.canSendReliableBurstTransmit());
    delegate_->clear();

    // This differs from the grant at 337 only in its first byte, and the next one is two bytes
    // short, so neither changes the credit.
    t.decodeReliableBurstTransmitEvent(h("0124001705"));  // not a grant
    t.decodeReliableBurstTransmitEvent(h("002400"));      // too short to hold one
    EXPECT_EQ(t.credit(), ReliableBurstData::kNoGrantYet);

    // The size is the fourth byte minus 3, and the fifth byte is the credit: 0x17 (23) gives 20
    // here, and 0xF7 (247) gives 244 below.
    t.decodeReliableBurstTransmitEvent(h("0024001705"));
    EXPECT_EQ(t.transmitSize(), 20u);
    EXPECT_EQ(t.maxCredit(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(t.reliableBurstTransmit(h("02"), c(kWrite)));
    // The last credit is spent by the fifth write, so no "next write" callback follows it.
    EXPECT_EQ(delegate_->events().size(), 4u);  // after each of the first four
    EXPECT_FALSE(t.haveCredit());
    EXPECT_FALSE(t.canSendReliableBurstTransmit());
    EXPECT_FALSE(t.canDisconnect());
    // No credit left: the write waits for a grant instead of wrapping the count around.
    EXPECT_FALSE(t.reliableBurstTransmit(h("03"), c(kWrite)));
    EXPECT_EQ(t.credit(), 0u);
    // Six writes in total: the one with response from before the grant, then five without.
    const auto writes = writesTo(kWrite, 6);
    EXPECT_EQ(writes.front(), "with 01");
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "without 02"), 5);
    EXPECT_EQ(writes.size(), 6u);

    delegate_->clear();
    t.decodeReliableBurstTransmitEvent(h("0024001702"));
    EXPECT_EQ(t.credit(), 2u);
    EXPECT_TRUE(t.haveCredit());
    EXPECT_EQ(delegate_->events().size(), 1u);
    // This adds 3 credits to the 2 already held, reaching the first grant's 5, and changes the
    // size too.
    t.decodeReliableBurstTransmitEvent(h("002400f703"));
    EXPECT_EQ(t.transmitSize(), 244u);
    EXPECT_TRUE(t.canDisconnect());  // 5 credits back, as many as the first grant gave
}

TEST_F(BlePeripheralTest, TransparentWritesAdjustTheirTypeToTheCharacteristic) {
    wrapper_->transparentDataWriteChar.set(c(kWriteOnly));
    // The call returns 0 even though nothing is written while canSendData is false.
    EXPECT_EQ(wrapper_->sendTransparentData(h("aa"), 0), 0);
    EXPECT_TRUE(device_->writes().empty());  // nothing before the service is found
    wrapper_->canSendData.set(true);
    EXPECT_EQ(wrapper_->sendTransparentData(h("bb"), 1), 0);  // no write without response: with response
    wrapper_->transparentDataWriteChar.set(c(kWrite));
    EXPECT_EQ(wrapper_->sendTransparentData(h("cc"), 0), 0);
    EXPECT_EQ(writesTo(kWriteOnly, 1), std::vector<std::string>{"with bb"});
    // cc was asked for with argument 0 and bb with 1, yet both go out with response: bb because
    // kWriteOnly allows nothing else.
    EXPECT_EQ(writesTo(kWrite, 1), std::vector<std::string>{"with cc"});
}

TEST_F(BlePeripheralTest, ConnectionParameterRequests) {
    wrapper_->connectionParameterChar.set(c(kParameters));
    struct Case {
        int interval, timeout, latency;
        const char* value;
    } accepted[] = {
        {30, 500, 10, "ff0800180004003200"},
        {100, 1000, 0, "ff4000500000006400"},
        {2000, 6000, 4, "ff3006400600005802"},  // the latency falls to 0
    };
    for (const auto& a : accepted) {
        SCOPED_TRACE(a.interval);
        // Resetting the backup before each request keeps the previous unconfirmed request from
        // making this one busy.
        wrapper_->updateBackupConnectionParameter({});
        // No error means accepted; the request is then encoded into the 9-byte value written to
        // the characteristic, and the update moves to step 1.
        EXPECT_FALSE(wrapper_->setMaxConnectionInterval(a.interval, a.timeout, a.latency));
        EXPECT_EQ(bytesToHex(wrapper_->connectionParameter().toBytes()), a.value);
        EXPECT_EQ(wrapper_->updateConnectionParameterStep(), 1);
    }
    // Waits for all three writes; the last is the third request's value.
    EXPECT_EQ(writesTo(kParameters, 3).back(), "with ff3006400600005802");

    // Unconfirmed: the next request waits.
    auto busy = wrapper_->setMaxConnectionInterval(100, 1000, 0);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, -1);
    EXPECT_EQ(busy->localizedDescription(), "Last operation does not complete yet!");

    struct Refused {
        int interval, timeout, code;
        const char* text;
    } refused[] = {
        {19, 500, -1, "Max Connection Interval must not be less than 20 ms!"},
        {2001, 6000, -2, "Max Connection Interval must be less than 2000 ms!"},
        {100, 499, -3, "Connection Timeout must not be less than 500 ms!"},
        {100, 6001, -4, "Connection Timeout must be less than 6000 ms!"},
        {200, 599, -4, "Connection Timeout must greater than three times Max Connection Interval!"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.text);
        wrapper_->updateBackupConnectionParameter({});
        auto error = wrapper_->setMaxConnectionInterval(r.interval, r.timeout, 0);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, r.code);
        // The refusal's domain carries the same text as its description.
        EXPECT_EQ(error->domain, r.text);
        EXPECT_EQ(error->localizedDescription(), r.text);
    }
}

// Hands every value read from the parameter characteristic to the wrapper, as the
// controller does, and keeps when it came.
class ParameterReads : public platform::ble::PeripheralDelegate {
  public:
    explicit ParameterReads(std::shared_ptr<ItavoMyPeripheral> wrapper) : wrapper_(std::move(wrapper)) {}
    void peripheralDidUpdateValueForCharacteristic(const std::shared_ptr<platform::ble::Peripheral>&,
                                                   const std::shared_ptr<platform::ble::Characteristic>& c,
                                                   const std::optional<platform::ble::Error>&) override {
        times.push_back(platform::now());
        wrapper_->connectionParameterReport(c->value());
    }
    std::vector<platform::Instant> times;

  private:
    std::shared_ptr<ItavoMyPeripheral> wrapper_;
};

TEST_F(BlePeripheralTest, ConnectionParameterReports) {
    wrapper_->connectionParameterChar.set(c(kParameters));
    auto reads = std::make_shared<ParameterReads>(wrapper_);
    peripheral_->setDelegate(reads);
    auto reportsAfter = [&](std::size_t n) { return platform::runMainUntil([&] { return reads->times.size() >= n; }); };

    // Step 0: whether an update is allowed.
    device_->setReadValue(kParameters, h("004000500000006400"));
    wrapper_->checkIsAllowUpdateConnectionParameter();
    ASSERT_TRUE(reportsAfter(1));
    device_->setReadValue(kParameters, h("014000500000006400"));
    wrapper_->checkIsAllowUpdateConnectionParameter();
    ASSERT_TRUE(reportsAfter(2));
    EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"allowed yes", "allowed no"}));

    // Step 1: the set written is read back every 0.5 s until the module reports it applied;
    // values no link allows are refused like one not applied.
    struct Case {
        const char* name;
        std::vector<const char*> values;  // read back in turn; the last is applied
        const char* event;
    } cases[] = {
        {"applied at once", {"004000500000006400"}, "changed 100 ms 1000 ms 0"},
        {"the same set again", {"004000500000006400"}, "unchanged 100 ms 1000 ms 0"},
        {"applied at the third read",
         {"ff4000500000006400", "014000500000006400", "000800180004003200"},
         "changed 30 ms 500 ms 4"},
        {"a maximum interval past 4 s", {"000600cdcc00006400", "000600800c00006400"}, "changed 4000 ms 1000 ms 0"},
        {"a time-out past 32 s", {"00060050000000a10c", "00060050000000800c"}, "changed 100 ms 32000 ms 0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        delegate_->clear();
        reads->times.clear();
        device_->setReadValue(kParameters, h(k.values[0]));
        const auto start = platform::now();
        // The reported set comes from the read, not from this request: the third case requests
        // 100/1000/0 but reports 30 ms, 500 ms and latency 4.
        ASSERT_FALSE(wrapper_->setMaxConnectionInterval(100, 1000, 0));
        for (std::size_t i = 0; i < k.values.size(); ++i) {
            if (i > 0) device_->setReadValue(kParameters, h(k.values[i]));
            ASSERT_TRUE(reportsAfter(i + 1));
            // The i-th read comes (i + 1) × 500 ms after the request, so every not-applied value
            // costs one more half-second poll.
            EXPECT_EQ(reads->times[i] - start, std::chrono::milliseconds(500) * static_cast<int>(i + 1));
        }
        EXPECT_EQ(delegate_->events(), std::vector<std::string>{k.event});
        // Two more seconds prove polling stopped once a value was reported applied.
        platform::runMainFor(std::chrono::seconds(2));
        EXPECT_EQ(reads->times.size(), k.values.size());  // no read after the applied one
    }
}

TEST_F(BlePeripheralTest, VendorChannelFramesAndRename) {
    wrapper_->airPatchChar.set(c(kAirPatch));
    // Renaming before vendor mode: only the mode byte until the module answers 00 03.
    wrapper_->changePeripheralName("POS");
    EXPECT_EQ(writesTo(kAirPatch, 1), std::vector<std::string>{"with 03"});
    wrapper_->updateAirPatchEvent(h("0003"));
    const std::string name = "0b000b10504f53" + std::string(26, '0');
    EXPECT_EQ(writesTo(kAirPatch, 2).back(), "with " + name);
    // The stored name is padded with spaces to 16 characters, while the written frame is padded
    // with zero bytes.
    auto padded = wrapper_->deviceName();
    EXPECT_EQ(std::string(padded.begin(), padded.end()), "POS             ");
    EXPECT_EQ(wrapper_->airPatchAction(), 1);
    // The rename runs in two halves: the E2PROM answer (action 1) starts the memory write (action
    // 5), and the 0009 answer ends it with "name ok".
    wrapper_->updateAirPatchEvent(h("000b"));  // the E2PROM half done: the memory half follows
    EXPECT_EQ(writesTo(kAirPatch, 3).back(), "with 094e0b10504f53" + std::string(26, '0'));
    EXPECT_EQ(wrapper_->airPatchAction(), 5);
    wrapper_->updateAirPatchEvent(h("0009"));
    wrapper_->changePeripheralName("ABCDEFGHIJKLMNOPQRST");  // 20 characters: 16 are sent
    // Vendor mode is already confirmed, so this rename goes out at once with no mode byte,
    // carrying the first 16 of the 20 characters.
    EXPECT_EQ(writesTo(kAirPatch, 4).back(), "with 0b000b104142434445464748494a4b4c4d4e4f50");
    // A nonzero first byte in the answer reports the EEPROM write as failed, with code −2.
    wrapper_->updateAirPatchEvent(h("010b"));
    EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"name ok", "name -2 Write device name to EEPROM fail!"}));

    // A memory write carries at most 16 of its data bytes.
    delegate_->clear();
    wrapper_->writeMemoryValue(0x1234, 20, h("000102030405060708090a0b0c0d0e0f10111213"));
    EXPECT_EQ(writesTo(kAirPatch, 5).back(), "with 09123410000102030405060708090a0b0c0d0e0f");
    // 0xD97E does not fit in int16_t, hence the explicit cast.
    wrapper_->readMemoryValue(static_cast<std::int16_t>(0xD97E), 2);
    EXPECT_EQ(writesTo(kAirPatch, 6).back(), "with 08d97e02");
    // With no rename under way, the same 0009 answer that ended the rename is reported as a memory
    // write result.
    wrapper_->updateAirPatchEvent(h("0009"));        // no rename under way: a memory write result
    wrapper_->updateAirPatchEvent(h("0024001705"));  // a grant: not the vendor decoder's
    // A read answer that announces more than it holds gives what it holds; an event is
    // examined up to 20 bytes.
    wrapper_->updateAirPatchEvent(h("0008d97e050017"));
    // It announces 0xFF, but only the first 20 bytes are examined: the 5 header bytes leave 15 of
    // data.
    wrapper_->updateAirPatchEvent(h("00084833ff000102030405060708090a0b0c0d0e0f10111213"));
    EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"written ok", "memory d97e 2 0017",
                                                             "memory 4833 15 000102030405060708090a0b0c0d0e"}));
}

TEST_F(BlePeripheralTest, E2promReadsAndTheirAnswers) {
    wrapper_->airPatchChar.set(c(kAirPatch));
    wrapper_->readE2promValue(0x000B, 16);
    // The read also starts with the vendor-mode byte, then asks for 16 (0x10) bytes at 0x000B.
    EXPECT_EQ(writesTo(kAirPatch, 2), (std::vector<std::string>{"with 03", "with 0a000b10"}));
    wrapper_->updateAirPatchEvent(h("000a000b03504f53"));
    // Only answers whose first byte is 00 produce an event; this one and the short answer below
    // produce none.
    wrapper_->updateAirPatchEvent(h("010a000b03504f53"));  // refused by the module: nothing
    wrapper_->updateAirPatchEvent(h("000a000b0550"));      // announces more than it holds
    wrapper_->updateAirPatchEvent(h("000a00"));            // too short to be an answer
    EXPECT_EQ(delegate_->events(), (std::vector<std::string>{"e2prom 000b 3 504f53", "e2prom 000b 1 50"}));
}

TEST(AnswerReassemblerTest, FramesFromNotifications) {
    const Bytes frame = h("6d0002aabb");
    // The check byte is the XOR of all frame bytes: 6d^00^02^aa^bb = 7e, so whole is 6d0002aabb7e.
    const Bytes whole = [&] {
        Bytes f = frame;
        std::uint8_t x = 0;
        for (auto b : f) x ^= b;
        f.push_back(x);
        return f;
    }();
    using Kind = AnswerReassembler::Outcome::Kind;
    struct Case {
        const char* name;
        std::vector<Bytes> values;
        std::optional<Kind> outcome;  // of the last value; none before it
    } cases[] = {
        {"one value", {whole}, Kind::frame},
        {"header, then the rest", {h("6d0002"), Bytes(whole.begin() + 3, whole.end())}, Kind::frame},
        {"one byte at a time", {h("6d"), h("00"), h("02"), h("aa"), h("bb"), Bytes{whole.back()}}, Kind::frame},
        {"longer than announced", {h("6d0001aabbcc")}, Kind::lengthError},
        {"more bytes than announced", {h("6d0002aa"), h("bbcc00")}, Kind::lengthError},
        {"wrong check byte", {h("6d0002aabb00")}, Kind::checkError},
        {"not starting with 'm'", {h("4d0002aabb00")}, std::nullopt},
        {"empty values", {Bytes{}, Bytes{}}, std::nullopt},
    };
    // Each case starts from a fresh reassembler. Every value but the last must yield nothing, so a
    // partial frame never leaks an outcome.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerReassembler r;
        std::optional<AnswerReassembler::Outcome> last;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            last = r.take(c.values[i]);
            if (i + 1 < c.values.size()) EXPECT_FALSE(last);
        }
        ASSERT_EQ(last.has_value(), c.outcome.has_value());
        // Inputs that never yield an outcome skip the accepting() check.
        if (!last) continue;
        EXPECT_EQ(last->kind, *c.outcome);
        if (last->kind == Kind::frame) EXPECT_EQ(last->frame, whole);
        // After any outcome, an error as well as a frame, the reassembler stops accepting further
        // values.
        EXPECT_FALSE(r.accepting());
    }

    // A reset drops a frame in progress: the next frame stands on its own.
    AnswerReassembler r;
    // The header announces 0x20 (32) bytes and nothing follows, so no outcome yet. Without the
    // reset, the bytes of whole would be taken as the rest of that 32-byte body.
    EXPECT_FALSE(r.take(h("6d0020")));
    r.reset();
    auto next = r.take(whole);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, Kind::frame);
}

}  // namespace
}  // namespace itavo
