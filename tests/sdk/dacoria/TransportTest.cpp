// The BLE transport: answer reassembly, chunked writes and the link's life.
#include <gtest/gtest.h>

#include "LinkedApdu.h"
#include "sdk/dacoria/DCAnswerReassembler.h"

namespace dacoria {
namespace {

using namespace test;

class ReassemblyTest : public ::testing::Test {
  protected:
    void feed(std::initializer_list<Bytes> values) {
        for (const auto& v : values) reassembler_.receive(v);
    }
    std::vector<std::string> payloads_;
    DCAnswerReassembler reassembler_{
        [this](platform::ByteView p) { payloads_.push_back(spaced(Bytes(p.begin(), p.end()))); }};
};

TEST_F(ReassemblyTest, FramesAcrossAndWithinNotifications) {
    const Bytes a = answerFrame(0x1D08, '0');
    const Bytes b = answerFrame(0x1D10, '0', tlv(0x01, {0x03}));
    feed({Bytes(a.begin(), a.begin() + 2), Bytes(a.begin() + 2, a.begin() + 7), Bytes(a.begin() + 7, a.end())});
    EXPECT_EQ(payloads_, std::vector<std::string>{"1D 08 00 00 30"});
    feed({concat(a, b)});
    EXPECT_EQ(payloads_, (std::vector<std::string>{"1D 08 00 00 30", "1D 08 00 00 30", "1D 10 00 00 30 01 01 03"}));
}

TEST_F(ReassemblyTest, TheLengthIsBinary) {
    // 00 10: 16 bytes from the marker through the payload, a frame of 22 bytes, 15 handed up.
    const Bytes frame = answerFrame(0xF101, '0', tlv(0x01, ascii("ABCDEFGH")));
    ASSERT_EQ(frame.size(), 22u);
    ASSERT_EQ(spaced(Bytes(frame.begin() + 2, frame.begin() + 4)), "00 10");
    feed({frame});
    ASSERT_EQ(payloads_.size(), 1u);
    EXPECT_EQ(payloads_[0], "F1 01 00 00 30 01 08 41 42 43 44 45 46 47 48");
}

TEST_F(ReassemblyTest, NoiseAndBrokenFramesAreDroppedSilently) {
    const Bytes good = answerFrame(0x1D08, '0');
    Bytes badCheck = good;
    badCheck.back() ^= 0x01;
    Bytes badEnd = good;
    badEnd[badEnd.size() - 2] = 0x04;
    Bytes badMarker = good;
    badMarker[4] = 0x4B;
    // Bytes between frames that are not a start byte are dropped; a start byte inside a
    // frame is just a byte of it.
    const Bytes withStartInside = answerFrame(0x1D10, '0', tlv(0x01, {0x4C}));
    feed({hex("00 11 03"), badCheck, badEnd, badMarker, good, withStartInside});
    EXPECT_EQ(payloads_, (std::vector<std::string>{"1D 08 00 00 30", "1D 10 00 00 30 01 01 4C"}));
}

TEST_F(ReassemblyTest, AFrameTooLongForTheBufferNeverCompletes) {
    feed({hex("4C 4B FF FF 4F"), Bytes(3000, 0x00), answerFrame(0x1D08, '0')});
    EXPECT_EQ(payloads_, std::vector<std::string>{"1D 08 00 00 30"});
}

using TransportTest = LinkedApduTest;

TEST_F(TransportTest, FramesGoOutInChunksOfFiftyEachAfterTheLastIsConfirmed) {
    reader_->setConfirmWrites(false);
    auto sizes = [&] {
        std::vector<std::size_t> out;
        for (const auto& w : reader_->writes()) out.push_back(w.data.size());
        return out;
    };
    DCBluetooth& transport = apdu_->bluetooth();
    transport.SendData(Bytes(120, 0x11));
    settle();
    EXPECT_EQ(sizes(), std::vector<std::size_t>{50});
    transport.SendData(Bytes(10, 0x22));  // a write is in flight: dropped
    reader_->completeWrite();
    settle();
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{50, 50}));
    reader_->completeWrite();
    settle();
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{50, 50, 20}));
    reader_->completeWrite();
    settle();
    EXPECT_TRUE(transport.isCanSendData());

    reader_->clearRecords();
    reader_->setConfirmWrites(true);
    transport.SendData(Bytes(50, 0x33));
    settle();
    transport.SendData(Bytes(51, 0x44));
    settle();
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{50, 50, 1}));

    // A refused write keeps the writer closed until the command layer opens it again.
    reader_->clearRecords();
    reader_->failNextWrite(platform::ble::attributeError(platform::ble::kAttributeUnlikelyError));
    transport.SendData(Bytes(60, 0x55));
    settle();
    transport.SendData(Bytes(5, 0x66));
    settle();
    EXPECT_EQ(sizes(), std::vector<std::size_t>{50});
    transport.setIsCanSendData(true);
    transport.SendData(Bytes(5, 0x66));
    settle();
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{50, 5}));
}

TEST_F(TransportTest, TheLinkIsReadyOnlyWithNotificationsOn) {
    // Notifications switched off end the link, and the peripheral is forgotten.
    auto peripheral = apdu_->bluetooth().discoveredPeripheral();
    peripheral->setNotifyValue(false, apdu_->bluetooth().characteristicNotify());
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("disconnected") == 1; }));
    EXPECT_TRUE(apdu_->bluetooth().PeripheralDic().empty());
    EXPECT_FALSE(apdu_->bluetooth().discoveredPeripheral());

    // A reader that refuses notifications never becomes ready.
    radio_->refuseNotify(1, platform::ble::attributeError(platform::ble::kAttributeUnlikelyError));
    apdu_->ConnectBluetoothDevice(peripheral);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("disconnected") == 2; }));
    EXPECT_EQ(recorder_->count("connected"), 0);
    apdu_->ConnectBluetoothDevice(peripheral);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("connected") == 1; }));
}

TEST_F(TransportTest, AReconnectedLinkStartsClean) {
    // The link drops in the middle of an answer, with a write in flight.
    reader_->setConfirmWrites(false);
    apdu_->ReadDeviceInfo();
    settle();
    const Bytes answer = answerFrame(0xF101, '0', tlv(0x01, ascii("12345678")));
    reader_->notify(kNotify, Bytes(answer.begin(), answer.begin() + 8));
    settle();
    reader_->disconnect(platform::ble::kDisconnectConnectionTimeout);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("disconnected") == 1; }));

    reader_->setConfirmWrites(true);
    reader_->clearRecords();
    apdu_->ConnectBluetoothDevice(apdu_->bluetooth().currentPeripheral());
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("connected") == 1; }));
    // The first request goes out at once and its answer is understood.
    apdu_->ReadDeviceInfo();
    settle();
    EXPECT_EQ(written(), std::vector<std::string>{kF101});
    this->answer(answer);
    EXPECT_EQ(recorder_->events.back(), "ifread");
}

class TransportPowerTest : public DacoriaTest {};

TEST_F(TransportPowerTest, PowerAndDiscovery) {
    radio_->powerOff();
    radio_->add(fakeReader(nullptr));  // advertises without a name
    radio_->sync();
    auto apdu = DCAPDU::create();
    auto recorder = std::make_shared<ApduRecorder>();
    apdu->setDelegate(recorder);
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder->count("off") == 1; }));
    EXPECT_FALSE(apdu->bluetooth().centralManager()->isScanning());
    radio_->powerOn();  // a scan starts by itself
    ASSERT_TRUE(platform::runMainUntil([&] { return apdu->bluetooth().PeripheralDic().size() == 1; }));
    platform::runMainFor(std::chrono::seconds(5));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"off"});  // stored, not reported
}

}  // namespace
}  // namespace dacoria
