// The waveforms the audio modem plays: square waves on the 48 kHz stereo unsigned 8-bit
// output, the two channels in opposite phase. A rising-edge frame is left 00, right FF; a
// falling-edge frame left FF, right 00; 80 is silence.
//
//     element           content                                                   frames
//     carrier cycle     10 rising-edge, 10 falling-edge frames (2400 Hz)          20
//     bit 0             one 10 + 10 cycle (2400 Hz)                               20
//     bit 1             one 7 + 7 cycle (48000 / 14 = about 3428.6 Hz)            14
//     command           100 carrier cycles; the modem frame's bits, byte by byte,
//                       least significant bit first, no start, stop or parity
//                       bits; 64 carrier cycles                                   3280 + bits
//     send              300 carrier cycles; the command waveform; 128 carrier
//                       cycles; 80 up to the next multiple of 9600 bytes          multiple of 4800
//     power-on          1700 carrier cycles (0.708 s); the prepared command's
//                       waveform; 80 up to the next multiple of 9600 bytes        multiple of 4800
//
// So the power-on waveform of F2 00 (modem frame A5 00 02 F2 00 47 5A: 18 ones, 38 zeros) is
// 34000 + 3280 + 1012 = 38292 frames, 8 output buffers; an acknowledgement's send waveform
// 12704 frames, 3 buffers; a 256-byte frame of zero bits 52800 frames, exactly 11 buffers.
//
// Builders are made, filled, then read: fill() appends the builder's waveform unless it is
// already filled (waveData at least fillSize bytes long). A builder wipes its frame and its
// waveform when it goes.
#pragma once

#include <cstdint>
#include <memory>

#include "sdk/mx/model/Bytes.h"

namespace mx {

inline constexpr int kNVOutputBufferBytes = 9600;  // 4800 stereo frames: 0.1 s at 48 kHz

class NVAbstractWaveData {
  public:
    // A waveform may carry a secret (a PIN in a frame): it is wiped when it goes.
    virtual ~NVAbstractWaveData();

    const Bytes& waveData() const { return waveData_; }
    int fillSize() const { return fillSize_; }
    // This builder when already filled, none otherwise (subclasses then append and answer
    // themselves).
    virtual NVAbstractWaveData* fill();
    // Empties waveData (reserving fillSize bytes); false when there was none yet.
    bool clear();

  protected:
    Bytes waveData_;
    bool hasWaveData_ = false;
    int fillSize_ = 0;
    void append(ByteView bytes);
    // 80 bytes up to the next multiple of 9600 bytes; fillSize becomes the padded length.
    void padToBuffers();
};

class NVWaveUnitData : public NVAbstractWaveData {
  public:
    // `cycle` frames: fillSize 2 * cycle bytes.
    explicit NVWaveUnitData(int cycle);
    int cycle() const { return cycle_; }

  protected:
    int cycle_;
};

// fillSize bytes of rising-edge frames.
class NVRisingEdgeData : public NVWaveUnitData {
  public:
    using NVWaveUnitData::NVWaveUnitData;
    NVAbstractWaveData* fill() override;
};

class NVFaillingEdgeData : public NVWaveUnitData {
  public:
    using NVWaveUnitData::NVWaveUnitData;
    NVAbstractWaveData* fill() override;
};

// One square cycle of `cycle` frames: cycle / 2 rising-edge, then cycle / 2 falling-edge.
class NVFSKUnitData : public NVWaveUnitData {
  public:
    using NVWaveUnitData::NVWaveUnitData;
    NVAbstractWaveData* fill() override;
};

// `count` carrier cycles of `sequence` (20) frames; fillSize 40 * count bytes.
class NVFSKPowerSequenceData : public NVWaveUnitData {
  public:
    explicit NVFSKPowerSequenceData(int count);
    int sequence() const { return sequence_; }
    NVAbstractWaveData* fill() override;

  private:
    int count_;
    int sequence_ = 20;
};

class NVAbstractBitData {
  public:
    virtual ~NVAbstractBitData() = default;
    const Bytes& fillAudioData(int bit) const { return bit ? bit1Value_ : bit0Value_; }

  protected:
    Bytes bit0Value_;
    Bytes bit1Value_;
};

// Bit 0: a cycle of 20 frames; bit 1: a cycle of 14.
class NVFSKAudioBitData : public NVAbstractBitData {
  public:
    NVFSKAudioBitData();
};

class NVAbstractCmdData : public NVAbstractWaveData {
  public:
    explicit NVAbstractCmdData(Bytes cmd) : cmd_(std::move(cmd)) {}
    ~NVAbstractCmdData() override;
    const Bytes& cmd() const { return cmd_; }

  protected:
    Bytes cmd_;
};

// The command waveform of `cmd`, framed first through NVCmdFramePackerFactory.
class NVFSKCmdData : public NVAbstractCmdData {
  public:
    using NVAbstractCmdData::NVAbstractCmdData;
    NVAbstractWaveData* fill() override;
};

// The send waveform of a link frame. It appends on every fill and ends by setting fillSize to
// the padded length.
class NVFSKSendCmdData : public NVAbstractWaveData {
  public:
    explicit NVFSKSendCmdData(Bytes cmd) : cmd_(std::move(cmd)) {}
    ~NVFSKSendCmdData() override;
    NVAbstractWaveData* fill() override;

  private:
    Bytes cmd_;
};

// The power-on waveform around a prepared command waveform (by default the one of 3D 00).
class NVFSKPowerOnData : public NVAbstractWaveData {
  public:
    explicit NVFSKPowerOnData(int fillSize);
    // The command waveform of 3D 00 as the prepared command.
    void initDefaultPreparedCmd();
    const Bytes& preCmdData() const { return preCmdData_; }
    void setPreCmdData(Bytes commandWaveform) { preCmdData_ = std::move(commandWaveform); }
    NVAbstractWaveData* fill() override;

  private:
    Bytes preCmdData_;
};

}  // namespace mx
