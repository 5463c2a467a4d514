// The MAC every Bell-202 command carries: the payload is padded with zeros to whole 8-byte
// blocks, the blocks are XORed together and the result is encrypted once with single DES
// (ECB) under the 8-byte key `f2f_mackey8`; the MAC is the first 4 bytes. (An
// XOR-then-encrypt MAC, not a CBC-MAC.) DES is OpenSSL's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace itavo {

// Largest input of `js_calmac` (its work area).
inline constexpr std::size_t kMacWorkArea = 2000;

using DesKey = std::array<std::uint8_t, 8>;

// The MAC key. A setting: the application's start-up installs "f2f_mackey8" of mpos.json
// (section "itavo"), or the test value below when the setting is absent; no reader in the
// field uses that value. The reader emulator takes the same setting.
DesKey f2f_mackey8();
void setF2fMacKey(const DesKey& key);
// The test value the key starts with.
DesKey defaultF2fMacKey();

// Encrypts ceil(length / 8) 8-byte blocks of `block` in place with single DES-ECB under
// `key`; `block` must hold that many whole blocks.
void jm_des(unsigned char* block, const unsigned char* key, int length);

// Writes the 4-byte MAC of `length` bytes of `data` to `out`. Returns false and writes
// zeros when `length` is negative or exceeds the 2,000-byte work area.
bool js_calmac(const unsigned char* data, int length, unsigned char* out, const unsigned char* key);

}  // namespace itavo
