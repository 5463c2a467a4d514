/*
 * Builds the byte waveforms the audio modem plays by composing smaller builders. Edge and unit
 * builders make single square cycles. NVFSKAudioBitData caches the two bit shapes, and the command
 * builder wraps a packed frame's bits between carrier runs. The send and power-on builders put
 * carrier around a command waveform and pad to whole output buffers. The carrier cycle and the bit
 * shapes are function-local statics, built once on first use. Each builder's destructor runs
 * wipeBytes on the bytes it holds.
 */
#include "sdk/mx/link/NVWaveData.h"

#include <array>

#include "sdk/mx/link/NVCmdFramePacker.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

namespace {

constexpr std::array<std::uint8_t, 2> kRising = {0x00, 0xFF};
constexpr std::array<std::uint8_t, 2> kFalling = {0xFF, 0x00};
constexpr std::uint8_t kSilence = 0x80;
constexpr int kCarrierFrames = 20;  // one 2400 Hz cycle at 48 kHz

// Each frame is two bytes, so `frames` frames append 2 * frames bytes.
void appendFrames(Bytes& out, const std::array<std::uint8_t, 2>& frame, int frames) {
    for (int i = 0; i < frames; ++i) out.insert(out.end(), frame.begin(), frame.end());
}

// One square cycle: half rising-edge frames, half falling-edge frames.
Bytes cycleOf(int frames) {
    // An odd frame count loses one frame: 20 gives 10 + 10 frames (40 bytes), and 15 gives 7 + 7.
    Bytes out;
    appendFrames(out, kRising, frames / 2);
    appendFrames(out, kFalling, frames / 2);
    return out;
}

const Bytes& carrierCycle() {
    static const Bytes cycle = cycleOf(kCarrierFrames);
    return cycle;
}

void appendCarrier(Bytes& out, int cycles) {
    const Bytes& cycle = carrierCycle();
    // For 100 cycles, 4000 bytes are reserved beyond the current size.
    out.reserve(out.size() + cycle.size() * static_cast<std::size_t>(cycles));
    for (int i = 0; i < cycles; ++i) out.insert(out.end(), cycle.begin(), cycle.end());
}

const NVFSKAudioBitData& bitData() {
    // Built once: bit 0 is 40 bytes and bit 1 is 28.
    static const NVFSKAudioBitData bits;
    return bits;
}

}  // namespace

// --- NVAbstractWaveData

NVAbstractWaveData::~NVAbstractWaveData() { wipeBytes(waveData_); }

NVAbstractCmdData::~NVAbstractCmdData() { wipeBytes(cmd_); }

// This class does not derive from NVAbstractCmdData, so it wipes its own cmd_.
NVFSKSendCmdData::~NVFSKSendCmdData() { wipeBytes(cmd_); }

NVAbstractWaveData* NVAbstractWaveData::fill() {
    // With fillSize 0, any non-empty waveform already counts as filled.
    if (hasWaveData_ && !waveData_.empty() && static_cast<int>(waveData_.size()) >= fillSize_) return this;
    return nullptr;
}

bool NVAbstractWaveData::clear() {
    if (!hasWaveData_) return false;
    // The old contents are wiped before the vector is replaced with a fresh, empty one.
    wipeBytes(waveData_);
    waveData_ = Bytes();
    if (fillSize_ > 0) waveData_.reserve(static_cast<std::size_t>(fillSize_));
    return true;
}

void NVAbstractWaveData::append(ByteView bytes) {
    hasWaveData_ = true;
    waveData_.insert(waveData_.end(), bytes.begin(), bytes.end());
}

void NVAbstractWaveData::padToBuffers() {
    hasWaveData_ = true;
    // A 25408-byte send waveform leaves a remainder of 6208, so 3392 silence bytes bring it to
    // 28800, which is 3 buffers.
    const std::size_t rest = waveData_.size() % kNVOutputBufferBytes;
    if (rest != 0) waveData_.insert(waveData_.end(), kNVOutputBufferBytes - rest, kSilence);
    // Setting fillSize to the padded length makes a later base fill() treat this builder as
    // filled.
    fillSize_ = static_cast<int>(waveData_.size());
}

// --- Units

NVWaveUnitData::NVWaveUnitData(int cycle) : cycle_(cycle) { fillSize_ = 2 * cycle; }

NVAbstractWaveData* NVRisingEdgeData::fill() {
    if (NVAbstractWaveData::fill()) return this;
    hasWaveData_ = true;
    // fillSize / 2 frames of 2 bytes fill fillSize bytes; cycle 10 gives 20 bytes.
    appendFrames(waveData_, kRising, fillSize_ / 2);
    return this;
}

NVAbstractWaveData* NVFaillingEdgeData::fill() {
    if (NVAbstractWaveData::fill()) return this;
    hasWaveData_ = true;
    appendFrames(waveData_, kFalling, fillSize_ / 2);
    return this;
}

NVAbstractWaveData* NVFSKUnitData::fill() {
    if (NVAbstractWaveData::fill()) return this;
    // With cycle 20, each half is 10 frames (20 bytes), 40 bytes in all, which matches fillSize 2
    // * 20. With cycle 14, each half is 7 frames.
    NVRisingEdgeData rising(cycle_ / 2);
    NVFaillingEdgeData falling(cycle_ / 2);
    append(rising.fill()->waveData());
    append(falling.fill()->waveData());
    return this;
}

// The unit's own cycle is 0; each counted cycle is 20 frames, or 40 bytes.
NVFSKPowerSequenceData::NVFSKPowerSequenceData(int count) : NVWaveUnitData(0), count_(count) { fillSize_ = 40 * count; }

NVAbstractWaveData* NVFSKPowerSequenceData::fill() {
    if (NVAbstractWaveData::fill()) return this;
    hasWaveData_ = true;
    const Bytes cycle = cycleOf(sequence_);
    for (int i = 0; i < count_; ++i) waveData_.insert(waveData_.end(), cycle.begin(), cycle.end());
    return this;
}

NVFSKAudioBitData::NVFSKAudioBitData() {
    // 20 frames give 40 bytes for bit 0, and 14 frames give 28 bytes for bit 1.
    NVFSKUnitData zero(20), one(14);
    bit0Value_ = zero.fill()->waveData();
    bit1Value_ = one.fill()->waveData();
}

// --- Commands

NVAbstractWaveData* NVFSKCmdData::fill() {
    if (NVAbstractWaveData::fill()) return this;
    Bytes frame = NVCmdFramePackerFactory::pack(cmd_);
    hasWaveData_ = true;
    // Reserves 40 bytes for each of the 164 carrier cycles and at most 40 bytes per bit (bit 1
    // uses only 28).
    waveData_.reserve(waveData_.size() + (100 + 64) * 40 + frame.size() * 8 * 40);
    appendCarrier(waveData_, 100);
    const auto& bits = bitData();
    // Least significant bit first: the byte 05 plays bits 1, 0, 1, 0, 0, 0, 0, 0.
    for (std::uint8_t byte : frame)
        for (int i = 0; i < 8; ++i) append(bits.fillAudioData((byte >> i) & 1));
    wipeBytes(frame);
    appendCarrier(waveData_, 64);
    return this;
}

NVAbstractWaveData* NVFSKSendCmdData::fill() {
    // A fresh command waveform is built on every call, so every fill() appends a whole send
    // waveform again.
    NVFSKCmdData command(cmd_);
    const Bytes& wave = command.fill()->waveData();
    hasWaveData_ = true;
    // The reserve includes room for up to one buffer of padding.
    waveData_.reserve(waveData_.size() + (300 + 128) * 40 + wave.size() + kNVOutputBufferBytes);
    appendCarrier(waveData_, 300);
    waveData_.insert(waveData_.end(), wave.begin(), wave.end());
    appendCarrier(waveData_, 128);
    padToBuffers();
    return this;
}

NVFSKPowerOnData::NVFSKPowerOnData(int fillSize) {
    fillSize_ = fillSize;
    // The prepared command waveform is built at construction; setPreCmdData can replace it before
    // fill().
    initDefaultPreparedCmd();
}

void NVFSKPowerOnData::initDefaultPreparedCmd() {
    NVFSKCmdData command(Bytes{0x3D, 0x00});
    preCmdData_ = command.fill()->waveData();
}

NVAbstractWaveData* NVFSKPowerOnData::fill() {
    // The filled check uses the constructor's fillSize, and padToBuffers() below replaces it with
    // the padded length.
    if (NVAbstractWaveData::fill()) return this;
    hasWaveData_ = true;
    // 1700 cycles of 40 bytes are 68000 bytes, or 34000 frames.
    appendCarrier(waveData_, 1700);
    waveData_.insert(waveData_.end(), preCmdData_.begin(), preCmdData_.end());
    padToBuffers();
    return this;
}

}  // namespace mx
