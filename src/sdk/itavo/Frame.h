// Byte layouts between host and reader: the command payload, the host frame that carries
// it to a modem or the BLE link, and the reader's answer frame.
//
//   payload  00 | class | sub | time-out (s) | length (2, big-endian) | data
//   host     'M' | n (2) | payload (n) | XOR of all preceding bytes
//   Bell-202 'M' | n + 4 (2) | payload (n) | MAC (4) | XOR of all preceding bytes
//   answer   'm' | L (2) | 00 | class | sub | status | data length (2) | data | XOR
//
// The F2F and Bell-202 frames pad a payload of 248 to 251 bytes with four zero bytes
// (the reader firmware cannot take those lengths); the 4 kbaud and BLE frames never pad.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/CommandMac.h"

namespace itavo {

inline constexpr std::uint8_t kHostFrameStart = 0x4D;    // 'M'
inline constexpr std::uint8_t kAnswerFrameStart = 0x6D;  // 'm'

// Offsets of the answer frame ('m' at 0).
inline constexpr std::size_t kAnswerClass = 4;
inline constexpr std::size_t kAnswerSub = 5;
inline constexpr std::size_t kAnswerStatus = 6;
inline constexpr std::size_t kAnswerDataLength = 7;
inline constexpr std::size_t kAnswerData = 9;

// Status byte of an answer (frame offset 6).
enum AnswerStatus : std::uint8_t {
    kStatusSuccess = 0x00,
    kStatusReaderTimeout = 0x01,
    kStatusWaitingForCard = 0x80,
    kStatusTrackDecodeFailed = 0x81,  // "磁道数据解析失败，请重新刷卡", code 129
    kStatusEmvWaitsForUser = 0x84,
    kStatusIcOperationFailed = 0x86,  // "ic卡操作失败，请重新插卡", code 134
    kStatusAccepted = 0x87,
    kStatusUnknownSubCommand = 0xF2,  // "不识别的子命令", code 242
    kStatusCommandFailed = 0xFC,      // "命令失败", code 252
};

// XOR of the bytes, starting from 0.
std::uint8_t xorOf(ByteView bytes);

// True for the payload lengths the F2F and Bell-202 frames pad with four zero bytes.
inline bool needsPadding(std::size_t payloadLength) { return payloadLength >= 248 && payloadLength <= 251; }

// 'M' n payload XOR (4 kbaud modem and BLE link). Nothing when n exceeds 65,535.
std::optional<Bytes> buildHostFrame(ByteView payload);
// The same after the 248..251 padding rule (F2F modem).
std::optional<Bytes> buildF2fHostFrame(ByteView payload);
// 'M' n+4 payload MAC XOR after the padding rule (Bell-202 modem); MAC under `macKey`.
std::optional<Bytes> buildBell202HostFrame(ByteView payload, const DesKey& macKey);

// Where a decoder looks for the start byte of a frame.
enum class FrameSearch {
    firstAnywhere,  // the first start byte anywhere in the buffer (F2F, Bell-202)
    atStartOnly,    // the buffer's very first byte (4 kbaud, BLE)
};

// A frame found in a decoded buffer: its offset and length (L + 4).
struct FoundFrame {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Locates and checks a frame whose first byte is `start` and whose bytes 1..2 give L, the
// number of bytes from offset 3 up to the check byte. Only the first start byte is tried;
// a buffer that ends before L + 4 bytes, or a failing XOR, gives nothing.
std::optional<FoundFrame> findFrame(ByteView buffer, std::uint8_t start, FrameSearch search);

}  // namespace itavo
