// The link frame every exchange with the reader uses, in both directions:
//
//   STX | LEN (2, BCD of n + 4) | CMD (2) | marker | SERIAL | BODY (n) | ETX | LRC
//
// The marker is "/" for requests and answers and "?" for the reader's unsolicited notices. An
// answer carries its request's serial plus one, and its body starts with a two-digit ASCII
// answer code (00 success, 07 reader-side time-out, 08 still processing, anything else a
// failure). LRC is the XOR of every byte from LEN through ETX.
#pragma once

#include <cstdint>
#include <optional>

#include "sdk/mx/model/Bytes.h"

namespace mx {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t SIGNED_SYMBOL = 0x2F;         // "/": requests and answers
inline constexpr std::uint8_t NOTICE_SIGNED_SYMBOL = 0x3F;  // "?": notices from the reader

// Field widths in bytes.
inline constexpr int LEN_STX = 1;
inline constexpr int LEN_LENGTH = 2;
inline constexpr int LEN_CMD = 2;
inline constexpr int LEN_SIGNED_SYMBOL = 1;
inline constexpr int LEN_SERIAL = 1;
inline constexpr int LEN_RESPCODE = 2;
inline constexpr int LEN_ETX = 1;
inline constexpr int LEN_LRC = 1;

// Bounds of a received frame's LEN: a body of the answer code alone (6) up to 1532 bytes (1536).
inline constexpr int MIN_RESP_LENGTH = 6;
inline constexpr int MAX_RESP_LENTH = 1536;
// The longest life of a pending request, in seconds from its last sign of life.
inline constexpr int MAX_SEND_WAITING = 120;

// The answer codes the link tells apart.
inline constexpr int kAnswerSuccess = 0;
inline constexpr int kAnswerReaderTimeout = 7;
inline constexpr int kAnswerProcessing = 8;

// The frame bytes LEN..ETX for a serial, a code and a body: LEN written as the four decimal
// digits of body + 4 in BCD, the first two code bytes, "/", the serial's first byte, the body
// and ETX. Nothing when the serial or the code is empty or the body is longer than 9995 bytes
// (LEN has four digits).
std::optional<Bytes> makeupLinkPayload(ByteView serial, ByteView cmdcode, ByteView body);
// The XOR of every byte.
std::uint8_t linkLRC(ByteView bytes);

}  // namespace mx
