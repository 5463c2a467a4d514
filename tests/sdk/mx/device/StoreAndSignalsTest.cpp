// The record store, the buzzer and the indicator light: their bodies, results and errors, and
// records kept in the emulated reader's files.
#include <gtest/gtest.h>

#include "sdk/mx/device/NVMXSignals.h"
#include "sdk/mx/device/NVMXStore.h"
#include "sdk/mx/device/SignalCommands.h"
#include "sdk/mx/device/StoreCommands.h"
#include "sim/readers/mx/MxRecordStore.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"

using namespace mx;
using namespace mx::test;

namespace {

struct StoreRig : DeviceRig {
    StoreRig() : DeviceRig(RigTime::followed) {
        records = sim::MxRecordStore::install(reader);
        store = module<NVMXStore>(kModuleStore);
        EXPECT_TRUE(store);
    }
    std::shared_ptr<sim::MxRecordStore> records;
    std::shared_ptr<NVMXStore> store;
};

std::shared_ptr<NVCmdAddStoreRecordResponse> statAnswer(std::uint8_t stat) {
    auto answer = std::make_shared<NVCmdAddStoreRecordResponse>();
    answer->stat = stat;
    return answer;
}

}  // namespace

TEST(StoreCommands, Bodies) {
    EXPECT_EQ(body(NVCmdInitStore("LOG", 64, 0, 8, 8, 8)), hexBytes("00 03 4C 4F 47 00 40 00 00 00 08 00 08 00 08"));
    EXPECT_EQ(body(NVCmdGetStoreRecord("LOG", 2, "", "")), hexBytes("00 03 4C 4F 47 00 00 00 02 00 00 00 00"));
    EXPECT_EQ(body(NVCmdGetStoreRecordNum("LOG")), hexBytes("00 03 4C 4F 47"));
    EXPECT_EQ(body(NVCmdAddStoreRecord("LOG", hexBytes("01 02"))), hexBytes("00 03 4C 4F 47 00 02 01 02"));
    EXPECT_EQ(body(NVCmdAddStoreRecord("LOG", Bytes(12, 0x41))),
              hexBytes("00 03 4C 4F 47 00 12 41 41 41 41 41 41 41 41 41 41 41 41"));
    EXPECT_EQ(body(NVCmdUpdateStoreRecord("LOG", 0, "A", "", hexBytes("01"))),
              hexBytes("00 03 4C 4F 47 00 00 00 00 00 01 41 00 00 00 01 01"));
    // A name of 13 to 24 bytes fits every record command but the creation, which refuses it
    // rather than sending an empty name.
    const std::string longName = "RECORDS-2026-12";
    EXPECT_EQ(body(NVCmdGetStoreRecordNum(longName)).size(), 2 + longName.size());
    EXPECT_NE(packError(NVCmdInitStore(longName, 64, 0, 8, 8, 8)).find("recordName"), std::string::npos);
    EXPECT_NE(packError(NVCmdAddStoreRecord("LOG", Bytes(1025, 0))).find("recordContent"), std::string::npos);
}

TEST(StoreModule, ResultsAndErrors) {
    auto executor = std::make_shared<RecordingExecutor>();
    auto device = std::make_shared<NVAbstractDevice>(executor);
    NVMXStore store(device);

    struct Case {
        std::uint8_t stat;
        int code;  // 0: no error
    } cases[] = {{0, 0}, {1, -8000}, {2, -7999}, {9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stat));
        executor->answerWith(statAnswer(c.stat));
        ErrorPtr error;
        EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", "x", &error), c.stat);
        EXPECT_EQ(executor->calls().back().timeout, 10);
        if (c.code == 0) {
            EXPECT_FALSE(error);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), "NVMXStore");
            EXPECT_EQ(error->code(), c.code);
        }
        executor->answerWith(statAnswer(c.stat));
        EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", "x", nullptr), c.stat);  // no slot: the same result
    }
    // An answer of another class counts as failed.
    executor->answerWith(std::make_shared<NVCmdGetStoreRecordResponse>());
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", "x", nullptr), -1);

    // A slot that still holds an earlier call's error: what the reader stored, counted or read
    // is reported as it is (a retry of a record reported failed would store it twice).
    ErrorPtr stale = makeError("earlier", -1);
    executor->answerWith(statAnswer(0));
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", "x", &stale), 0);
    executor->answerWith(std::make_shared<NVCmdUpdateStoreRecordResponse>());
    EXPECT_EQ(store.updateStoreRecordWithRecordName("LOG", 1, "", "", "x", &stale), 0);
    auto count = std::make_shared<NVCmdGetStoreRecordNumResponse>();
    count->recordNum = 3;
    executor->answerWith(count);
    EXPECT_EQ(store.getStoreRecordNumWithRecordName("LOG", &stale), 3);
    auto record = std::make_shared<NVCmdGetStoreRecordResponse>();
    record->recordContent = Bytes{'o', 'k'};
    executor->answerWith(record);
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 1, "", "", &stale), "ok");
    EXPECT_EQ(stale->domain(), "earlier");  // left as it was: nothing failed

    // A dead device: -1 and none, the slot left empty.
    device->destroy();
    ErrorPtr error;
    EXPECT_EQ(store.updateStoreRecordWithRecordName("LOG", 1, "", "", "x", &error), -1);
    EXPECT_EQ(store.getStoreRecordNumWithRecordName("LOG", &error), -1);
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 1, "", "", &error), std::nullopt);
    EXPECT_FALSE(error);
}

TEST(StoreEndToEnd, RecordsInTheReader) {
    StoreRig rig;
    auto& store = *rig.store;
    ErrorPtr error;
    store.initStoreWithRecordName("LOG", 64, 0, 8, 8, 8, &error);
    ASSERT_FALSE(error);
    EXPECT_EQ(requestBodies(*rig.reader, "C101").at(0), hexBytes("00 03 4C 4F 47 00 40 00 00 00 08 00 08 00 08"));
    EXPECT_EQ(store.getStoreRecordNumWithRecordName("LOG", &error), 0);

    // Records of an order number (field 1) and a date (field 2).
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", "00000001202612110001 消费 12.34", &error), 0);
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", "00000002202612120002 退货 1.00", &error), 0);
    EXPECT_EQ(store.getStoreRecordNumWithRecordName("LOG", &error), 2);
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 2, "", "", &error), "00000002202612120002 退货 1.00");
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 0, "00000001", "", &error), "00000001202612110001 消费 12.34");
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 0, "", "20261212", &error), "00000002202612120002 退货 1.00");
    ASSERT_FALSE(error);

    EXPECT_EQ(store.updateStoreRecordWithRecordName("LOG", 0, "00000002", "", "00000002202612120002 已撤销", &error),
              0);
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 2, "", "", &error), "00000002202612120002 已撤销");
    EXPECT_EQ(store.getStoreRecordDataWithRecordName("LOG", 1, "", "", &error)->size(), 31u);

    // The reader's refusals: content longer than a record, a file that does not exist.
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", Bytes(65, 0x41), &error), 2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -7999);
    error.reset();
    EXPECT_EQ(store.updateStoreRecordWithRecordName("NONE", 1, "", "", "x", &error), 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -8000);
    error.reset();
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 9, "", "", &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1);  // the reader's answer code

    // A count that times out: -1 with the time-out error.
    error.reset();
    rig.reader->on("C102").once().code("07");
    EXPECT_EQ(store.getStoreRecordNumWithRecordName("LOG", &error), -1);
    ASSERT_TRUE(error);
    EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(error));
    EXPECT_EQ(rig.records->file("LOG")->records.size(), 2u);

    // A text that is not UTF-8 is refused before anything is sent; a record that is no GB18030
    // text reads as none, with the error in the slot.
    error.reset();
    const auto adds = requestBodies(*rig.reader, "C103").size();
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", std::string("\xFF\xFE"), &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NVMXStore");
    EXPECT_EQ(requestBodies(*rig.reader, "C103").size(), adds);
    error.reset();
    EXPECT_EQ(store.updateStoreRecordWithRecordName("LOG", 1, "", "", std::string("\xC3"), &error), -1);
    ASSERT_TRUE(error);
    error.reset();
    EXPECT_EQ(store.addStoreRecordWithRecordName("LOG", hexBytes("FF FF"), &error), 0);
    EXPECT_EQ(store.getStoreRecordWithRecordName("LOG", 3, "", "", &error), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NVMXStore");
}

TEST(Signals, BuzzerAndLight) {
    EXPECT_EQ(body(NVCmdBuzzer(3, 2000, 1, 2)), hexBytes("00 03 07 D0 00 01 00 02"));
    EXPECT_EQ(NVMXBuzzer::waitSeconds(3, 1, 2), 12);
    EXPECT_EQ(NVMXBuzzer::waitSeconds(0, 100, 100), 3);
    const NVColor oneByte = NVColor::initWithData(hexBytes("02")).value();
    const NVColor twoBytes = NVColor::initWithValue(2).value();
    EXPECT_EQ(body(NVCmdoperateLight(3, oneByte, 5)), hexBytes("03 02 05"));
    // A two-byte colour does not fit the light's one-byte field: the command is refused.
    EXPECT_NE(packError(NVCmdoperateLight(3, twoBytes, 5)).find("color"), std::string::npos);

    StoreRig rig;
    NVMXBuzzer buzzer(rig.device);
    NVMXLight light(rig.device);
    EXPECT_EQ(buzzer.description(), "通用蜂鸣器");
    EXPECT_EQ(light.description(), "");
    EXPECT_TRUE(light.supportedLight().empty());
    buzzer.callWithTimes(3, 2000, 1, 2);
    light.operateLight("green", 2, oneByte, 1);
    light.operateLight("green", 2, twoBytes, 1);  // not sent
    ASSERT_EQ(rig.records->beeps().size(), 1u);
    EXPECT_EQ(rig.records->beeps()[0].frequence, 2000);
    ASSERT_EQ(rig.records->flashes().size(), 1u);
    EXPECT_EQ(rig.records->flashes()[0].color, 0x02);
    EXPECT_EQ(rig.reader->requestCount("1D02"), 1u);
}
