// A command layer linked to a fake reader over the simulated radio: the test sees every
// chunk the reader receives and plays the reader's answers itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ApduRecorder.h"
#include "DacoriaTestSupport.h"
#include "sdk/dacoria/DCAPDU.h"

namespace dacoria::test {

class LinkedApduTest : public DacoriaTest {
  protected:
    void SetUp() override {
        DacoriaTest::SetUp();
        radio_->add(reader_);
        apdu_->setDelegate(recorder_);
        ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("found RW00001234") > 0; }))
            << "central state " << static_cast<int>(apdu_->bluetooth().centralManager()->state()) << " scanning "
            << apdu_->bluetooth().centralManager()->isScanning() << " events " << recorder_->events.size() << " dic "
            << apdu_->bluetooth().PeripheralDic().size();
        apdu_->ConnectBluetoothDevice(apdu_->bluetooth().PeripheralDic().begin()->second);
        ASSERT_TRUE(platform::runMainUntil([&] { return recorder_->count("connected") > 0; }));
        recorder_->events.clear();
    }

    // Lets the radio and the main loop run until nothing is left to do now.
    void settle() { platform::runMainFor(platform::Duration::zero()); }

    void answer(const Bytes& frame) {
        reader_->notify(kNotify, frame);
        settle();
    }

    // The chunks the reader received, as spaced hex.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : reader_->writes()) out.push_back(spaced(w.data));
        return out;
    }

    std::shared_ptr<platform::ble::FakePeripheral> reader_ = fakeReader();
    std::shared_ptr<DCAPDU> apdu_ = DCAPDU::create();
    std::shared_ptr<ApduRecorder> recorder_ = std::make_shared<ApduRecorder>();
};

// Frames of the command set.
inline const char* const kF101 = "4C 4B 00 04 2F F1 01 06 03 DD";
inline const char* const k1D10 = "4C 4B 00 04 2F 1D 10 06 03 20";
inline const char* const k1D12 = "4C 4B 00 04 2F 1D 12 00 03 24";
inline const char* const k1D08 = "4C 4B 00 04 2F 1D 08 00 03 3E";

}  // namespace dacoria::test
