// The contact IC-card and contactless modules: their command bodies, slot states, APDUs with the
// emulated reader's virtual cards, and an M1 card authenticated, read, written, incremented and
// decremented.
#include <gtest/gtest.h>

#include "sdk/mx/device/NVMXICCard.h"
#include "sdk/mx/device/NVMXQPCard.h"
#include "sim/readers/mx/MxContactlessReader.h"
#include "sim/readers/mx/MxIcSlotReader.h"
#include "tests/sdk/mx/Bounded.h"
#include "tests/sdk/mx/HexBytes.h"
#include "tests/sdk/mx/PayloadHelpers.h"
#include "tests/sdk/mx/device/DeviceFixtures.h"
#include "tests/sdk/mx/device/DrivenWaits.h"

using namespace mx;
using namespace mx::test;

namespace {

const Bytes kSelectDebit = hexBytes("00 A4 04 00 08 A0 00 00 03 33 01 01 01");

struct SlotsRig : DeviceRig {
    SlotsRig() : DeviceRig(RigTime::followed) {
        slots = sim::MxIcSlotReader::install(reader);
        field = sim::MxContactlessReader::install(reader);
        // The device registers neither module: they are made over it.
        icCard = std::make_shared<NVMXICCard>(device);
        qpCard = std::make_shared<NVMXQPCard>(device);
    }
    std::shared_ptr<sim::MxIcSlotReader> slots;
    std::shared_ptr<sim::MxContactlessReader> field;
    std::shared_ptr<NVMXICCard> icCard;
    std::shared_ptr<NVMXQPCard> qpCard;
};

}  // namespace

TEST(ICCardCommands, BodiesAndSlotStates) {
    EXPECT_EQ(body(NVCmdICCardEnable(1, 0)), hexBytes("01 00"));
    EXPECT_EQ(body(NVCmdICCardDisable(1, 0)), body(NVCmdICCardEnable(1, 0)));
    EXPECT_EQ(body(NVCmdSetICCardType(2, 3)), hexBytes("02 08"));
    EXPECT_EQ(body(NVCmdICCardCall(0, 0, hexBytes("00 A4 04 00"))), hexBytes("00 00 00 04 00 A4 04 00"));
    EXPECT_EQ(body(NVCmdICCardEnable(5, 6)), hexBytes("05 0B"));
    // Slots and card types outside their tables, and an APDU over 1,024 bytes, are not sent.
    EXPECT_NE(packError(NVCmdICCardEnable(6, 0)).find("slot"), std::string::npos);
    EXPECT_NE(packError(NVCmdSetICCardType(0, 7)).find("iccardType"), std::string::npos);
    EXPECT_NE(packError(NVCmdICCardCall(0, 0, Bytes(1025, 0))).find("req"), std::string::npos);

    auto states = answer<NVCmdICCardTestResponse>(NVCmdICCardTest(), hexBytes("01 00 02 00 00 00 05 01"));
    ASSERT_TRUE(states);
    const std::map<std::uint32_t, std::uint32_t> expected{{0, 1}, {1, 0}, {2, 2},          {3, 0},
                                                          {4, 0}, {5, 0}, {4294967295u, 1}};
    EXPECT_EQ(states->iccardState(), expected);

    // The APDU's wait: the time-out cut to whole seconds, plus 3.
    auto executor = std::make_shared<RecordingExecutor>();
    NVMXICCard module(std::make_shared<NVAbstractDevice>(executor));
    EXPECT_EQ(module.callWithSlot(0, 0, hexBytes("00 A4 04 00"), 10.9), std::nullopt);
    EXPECT_EQ(executor->calls().back().timeout, 13);
    module.setICCardType(3, 2);
    auto setType = std::dynamic_pointer_cast<NVCmdSetICCardType>(executor->calls().back().command);
    ASSERT_TRUE(setType);
    EXPECT_EQ(setType->slot, 2);  // the type comes first among the arguments, the slot on the wire
    EXPECT_EQ(setType->iccardType, 3);
}

TEST(ICCardEndToEnd, ApdusWithTheVirtualCard) {
    SlotsRig rig;
    auto& ic = *rig.icCard;
    EXPECT_EQ(ic.powerOnWithSlot(0, 0), std::nullopt);  // an empty slot
    rig.slots->insert(0, sim::MxApduCard());
    EXPECT_EQ(ic.checkSlotState()->at(0), 1u);
    auto atr = ic.powerOnWithSlot(0, 0);
    ASSERT_TRUE(atr);
    EXPECT_EQ(atr->front(), 0x3B);
    EXPECT_EQ(ic.checkSlotState()->at(0), 2u);
    ic.setICCardType(1, 0);
    EXPECT_EQ(rig.slots->cardType(0), 0x06);

    auto fci = ic.callWithSlot(0, 0, kSelectDebit, 5);
    ASSERT_TRUE(fci);
    EXPECT_EQ(Bytes(fci->end() - 2, fci->end()), hexBytes("90 00"));
    EXPECT_EQ(fci->at(0), 0x6F);
    auto record = ic.callWithSlot(0, 0, hexBytes("00 B2 01 0C 00"), 5);
    ASSERT_TRUE(record);
    EXPECT_EQ(Bytes(record->begin(), record->begin() + 4), hexBytes("70 12 5A 0A"));
    // Status words come back as the card gave them.
    EXPECT_EQ(ic.callWithSlot(0, 0, hexBytes("00 A4 04 00 02 A0 09"), 5), hexBytes("6A 82"));
    EXPECT_EQ(ic.callWithSlot(0, 0, hexBytes("00 CA 9F 36 00"), 5), hexBytes("6D 00"));
    EXPECT_EQ(requestBodies(*rig.reader, "E105").at(0), hexBytes("00 00 00 13 00 A4 04 00 08 A0 00 00 03 33 01 01 01"));

    // Power off sends the power-on request again (the reader's command set has no other).
    ic.powerOffWithSlot(0, 0);
    auto power = requestBodies(*rig.reader, "E104");
    ASSERT_EQ(power.size(), 3u);
    EXPECT_EQ(power[2], power[1]);
    EXPECT_EQ(ic.callWithSlot(1, 0, kSelectDebit, 5), std::nullopt);  // no card in slot 1
    EXPECT_EQ(ic.callWithSlot(0, 0, Bytes(1025, 0), 5), std::nullopt);
    EXPECT_EQ(requestBodies(*rig.reader, "E105").size(), 5u);  // the long APDU never went
}

TEST(QPCardCommands, Bodies) {
    EXPECT_EQ(body(NVCmdQPCardEnable(2, 30)), hexBytes("0C 00 1E"));
    EXPECT_EQ(body(NVCmdQPCardStoreKey(2, 1, hexBytes("A0 A1 A2 A3 A4 A5"))), hexBytes("61 01 A0 A1 A2 A3 A4 A5"));
    const Bytes key = hexBytes("FF FF FF FF FF FF");
    EXPECT_EQ(body(NVCmdQPAuthByExtendKey(0, 4, hexBytes("01 02 03 04"), key)),
              hexBytes("60 01 02 03 04 04 FF FF FF FF FF FF"));
    EXPECT_EQ(body(NVCmdQPAuthByLoadKey(3, 4, hexBytes("01 02 03 04"))), hexBytes("01 01 02 03 04 04"));
    EXPECT_EQ(body(NVCmdQPCardWriteData(5, Bytes(16, 0xAB))).size(), 17u);
    EXPECT_EQ(body(NVCmdQPCardIncrement(5, hexBytes("01 00 00 00"))), hexBytes("05 01 00 00 00"));

    // Block data of another length, a key of another length and values outside the tables are
    // not sent.
    struct Refused {
        const char* name;
        std::shared_ptr<NVDeviceCommand> command;
        const char* field;
    } refused[] = {
        {"15-byte block", std::make_shared<NVCmdQPCardWriteData>(5, Bytes(15, 0)), "data"},
        {"17-byte block", std::make_shared<NVCmdQPCardWriteData>(5, Bytes(17, 0)), "data"},
        {"3-byte value", std::make_shared<NVCmdQPCardIncrement>(5, Bytes(3, 0)), "data"},
        {"5-byte value", std::make_shared<NVCmdQPCardDecrement>(5, Bytes(5, 0)), "data"},
        {"5-byte key", std::make_shared<NVCmdQPAuthByExtendKey>(0, 4, hexBytes("01 02 03 04"), Bytes(5, 0)), "key"},
        {"card class 3", std::make_shared<NVCmdQPCardEnable>(3, 30), "qpCardType"},
        {"key mode 4", std::make_shared<NVCmdQPCardLoadKey>(4, 1), "keyMode"},
    };
    for (const auto& r : refused) EXPECT_NE(packError(*r.command).find(r.field), std::string::npos) << r.name;

    EXPECT_EQ(NVQPResult(0x0C, std::nullopt, std::nullopt).qpCardName(), "M1卡");
    EXPECT_EQ(NVQPResult(0x0A, std::nullopt, std::nullopt).qpCardName(), "A卡");
    EXPECT_EQ(NVQPResult(0x0D, std::nullopt, std::nullopt).qpCardName(), std::nullopt);

    // An exchange with time-out 0 sets no wait of its own.
    auto executor = std::make_shared<RecordingExecutor>();
    NVMXQPCard module(std::make_shared<NVAbstractDevice>(executor));
    EXPECT_EQ(module.callWithReq(hexBytes("00 84 00 00 08"), 0), std::nullopt);
    EXPECT_EQ(executor->calls().back().timeout, -1);
    EXPECT_EQ(module.callWithReq(hexBytes("00 84 00 00 08"), 2.5), std::nullopt);
    EXPECT_EQ(executor->calls().back().timeout, 2);
}

TEST(QPCardEndToEnd, ProcessorCardInTheField) {
    SlotsRig rig;
    // Nothing in the field yet: the search waits until a card is tapped.
    Bounded<std::shared_ptr<NVQPResult>> search([&] { return rig.qpCard->powerOnWithCardType(0, 30); });
    ASSERT_TRUE(driveUntil([&] { return rig.field->isSearching(); })) << "the reader never searched the field";
    rig.field->tap(sim::MxQpCard{});
    ASSERT_TRUE(hasReturned(search)) << "the search never returned after the tap";
    auto found = search.result();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->qpCardName(), "A卡");
    EXPECT_EQ(found->cardSerialNo, hexBytes("04 A1 B2 C3 D4 E5 80"));
    EXPECT_EQ(found->ATQA, hexBytes("44 00"));

    auto fci = rig.qpCard->callWithReq(kSelectDebit, 5);
    ASSERT_TRUE(fci);
    EXPECT_EQ(Bytes(fci->end() - 2, fci->end()), hexBytes("90 00"));
    EXPECT_EQ(rig.qpCard->callWithReq(hexBytes("00 84 00 00 04"), 5)->size(), 6u);
    // Type B asked for, type A in the field: the reader's own time-out (1 s) ends the search.
    EXPECT_EQ(rig.qpCard->powerOnWithCardType(1, 1), nullptr);
    rig.qpCard->powerOffWithTimeout(5);
    EXPECT_FALSE(rig.field->fieldOn());
    EXPECT_EQ(rig.qpCard->callWithReq(kSelectDebit, 5), std::nullopt);
}

TEST(QPCardEndToEnd, M1Card) {
    SlotsRig rig;
    auto& qp = *rig.qpCard;
    sim::MxM1Card card;
    const Bytes keyA = hexBytes("A0 A1 A2 A3 A4 A5");
    const Bytes keyB = hexBytes("B0 B1 B2 B3 B4 B5");
    card.setKeys(1, keyA, keyB);
    card.blocks[5] = sim::MxM1Card::valueBlock(100, 5);
    rig.field->tap(card);

    auto found = qp.powerOnWithCardType(2, 30);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->qpCardName(), "M1卡");
    const Bytes snr = *found->cardSerialNo;
    ASSERT_EQ(snr.size(), 4u);

    // Before any authentication a read gives nothing.
    EXPECT_EQ(qp.readDataBlock(4), std::nullopt);
    // Key A in the command opens sector 1 (blocks 4 to 7).
    qp.authenticateByExtendKeyWithKeyMode(0, snr, 4, keyA);
    auto block = qp.readDataBlock(4);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 16u);
    const Bytes written = hexBytes("00112233445566778899AABBCCDDEEFF");
    qp.writeDataBlock(4, written);
    EXPECT_EQ(qp.readDataBlock(4), written);
    auto trailer = qp.readDataBlock(7);
    ASSERT_TRUE(trailer);
    EXPECT_EQ(Bytes(trailer->begin(), trailer->begin() + 6), Bytes(6, 0x00));  // key A never reads

    // Value block 5: +25, -40 (4-byte operands, least significant byte first).
    qp.incrementOperationWithBlockNo(5, hexBytes("19 00 00 00"));
    qp.decrementOperationWithBlockNo(5, hexBytes("28 00 00 00"));
    EXPECT_EQ(sim::MxM1Card::valueOf(*qp.readDataBlock(5)), 85);
    // An increment of block 4 (not a value block) is refused and changes nothing.
    qp.incrementOperationWithBlockNo(4, hexBytes("01 00 00 00"));
    EXPECT_EQ(qp.readDataBlock(4), written);

    // Key B through the reader's key store, loaded and used with the SNR; a wrong key fails and
    // leaves the sector closed.
    qp.storeKeyWithKeyMode(2, 3, keyB);
    qp.loadKeyWithKeyMode(2, 3);
    qp.authenticateByLoadedKeyWithKeyMode(2, snr, 6);
    EXPECT_EQ(sim::MxM1Card::valueOf(*qp.readDataBlock(5)), 85);
    qp.authenticateByExtendKeyWithKeyMode(0, snr, 4, hexBytes("FF FF FF FF FF FF"));
    EXPECT_EQ(qp.readDataBlock(4), std::nullopt);
    // Sector 0 keeps its transport keys.
    qp.authenticateByExtendKeyWithKeyMode(0, snr, 1, hexBytes("FF FF FF FF FF FF"));
    auto first = qp.readDataBlock(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(Bytes(first->begin(), first->begin() + 4), snr);
    qp.writeDataBlock(0, written);  // the maker's block does not change
    EXPECT_NE(qp.readDataBlock(0), written);

    qp.powerOffWithTimeout(5);
    auto kept = rig.field->card();
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::get<sim::MxM1Card>(*kept).blocks[4], written);
    EXPECT_EQ(requestBodies(*rig.reader, "E208").at(0), [&] {
        Bytes b{0x60};
        b.insert(b.end(), snr.begin(), snr.end());
        b.push_back(0x04);
        b.insert(b.end(), keyA.begin(), keyA.end());
        return b;
    }());
}
