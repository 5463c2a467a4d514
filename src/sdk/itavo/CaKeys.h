// The two CA public keys (registered application provider A000000333, indexes 03 and 02)
// that `publickeyRepair` loads into a reader, one 09 22 page each. A page is the hex text
//   31 | 9F06 05 RID | 9F22 01 index | DF05 04 expiry | DF06 01 01 | DF07 01 01 |
//   DF02 81 len modulus | DF04 01 exponent | DF03 14 check value
// with the check value SHA-1(RID | index | modulus | exponent), as EMV defines it.
//
// The keys are a setting: they start as generated test keys (valid in form, never a
// scheme's key, so a reader loaded with them authenticates no real card) until the SDK's user
// installs its own with `setCaPublicKeys`; the application's start-up installs "caKeys" of
// mpos.json (section "itavo"), or the test keys when the setting is absent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sdk/itavo/Bytes.h"

namespace itavo {

struct CaPublicKey {
    std::uint8_t index = 0;
    std::string expiry;  // yyyyMMdd
    Bytes modulus;
    std::uint8_t exponent = 3;
};

// The page text of one key.
std::string caKeyPage(const CaPublicKey& key);

// Page 0 and page 1 as they are sent now.
std::array<std::string, 2> caKeyPages();
void setCaPublicKeys(const CaPublicKey& page0, const CaPublicKey& page1);
// The generated test keys: index 03 (176-byte modulus, expiry 20241231) and index 02
// (144 bytes, 20211231).
std::array<CaPublicKey, 2> testCaPublicKeys();

}  // namespace itavo
