// The emulated reader's cryptography, all through OpenSSL's triple DES: a single-DES key K runs as
// K|K|K and a double-length key K1|K2 as K1|K2|K1. Check values, ECB and CBC in both directions,
// the MAC algorithms the reader offers (also fed in pieces, as a chain of MAC commands arrives),
// and the ISO 9564 format-0 PIN block.
#pragma once

#include <optional>
#include <string>

#include "sim/readers/mx/MxFrame.h"

namespace sim::mxcrypto {

// A key of 8, 16 or 24 bytes; anything else is not a key.
bool isKey(ByteView key);

// ECB and CBC over whole 8-byte blocks; none for a bad key, a bad initial value or data that is
// not a whole number of blocks.
std::optional<Bytes> ecb(ByteView key, ByteView data, bool encrypt);
std::optional<Bytes> cbc(ByteView key, ByteView iv, ByteView data, bool encrypt);

// The key's check value: the encryption of eight zero bytes (callers keep 6 or 8 of them).
Bytes checkValue(ByteView key);

// MAC algorithms by the reader's code (the MAC commands' algorithm byte):
//   00  ANSI X9.9: single-DES CBC-MAC under the key's first 8 bytes
//   01  ANSI X9.19 (ISO 9797-1 algorithm 3): the same chain, its last block under the whole key
//   02  the XOR of all blocks, encrypted under the whole key
//   other codes: triple-DES CBC-MAC under the whole key
// Data is padded with zero bytes to whole blocks; empty data is one block of zeros.
class MacChain {
  public:
    MacChain(Bytes key, std::uint8_t algorithm);
    // More data; every piece but the last must be a whole number of blocks (false otherwise).
    bool update(ByteView data);
    // The 8-byte MAC over everything fed; none for a bad key or a piece out of step.
    std::optional<Bytes> finish();

  private:
    void block(const std::uint8_t* in);

    Bytes key_;
    std::uint8_t algorithm_;
    Bytes state_ = Bytes(8, 0);
    Bytes tail_;
    bool fed_ = false;
    bool broken_ = false;
};

std::optional<Bytes> mac(ByteView key, std::uint8_t algorithm, ByteView data);

// The clear ISO 9564-1 format-0 block of a PIN (4 to 12 digits) and an account number (the
// twelve digits before its check digit); none for a PIN that is not digits or of another length.
// With no account digits the account half is zeros.
std::optional<Bytes> pinBlockFormat0(const std::string& pin, const std::string& account);
// The PIN a clear format-0 block holds for the account; none when the block does not decode.
std::optional<std::string> pinFromBlockFormat0(ByteView block, const std::string& account);

// Lower-case-free hexadecimal text of bytes ("0A1B").
std::string hex(ByteView bytes);

}  // namespace sim::mxcrypto
