// The emulated reader's key store. Keys arrive encrypted (triple-DES ECB) and are kept in the
// clear inside the reader, as a reader's secure memory keeps them:
//   - master keys (1A02 without a transport index) under the key-encryption key;
//   - main keys (1A02 with one) under the master or main key of the transport index, or under
//     the key-encryption key when that index is 0;
//   - working keys (1A05) under the main key they name.
// Master and main keys share one set of slots. A check value is the encryption of eight zero
// bytes: its first 6 bytes for master and main keys, all 8 for working keys. A supplied check
// value must equal the start of the computed one, else the key is not stored.
//
// A command that carries an outside working key sends it encrypted under the main key of its
// key index. Every PIN block and MAC the reader reports goes with the next key serial number:
// the store's 10-byte KSN, its counter (the low 21 bits) stepped each time.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sim/readers/mx/MxFrame.h"

namespace sim {

// Answer codes of the key commands.
inline constexpr const char* kMxKeyOk = "00";
inline constexpr const char* kMxKeyNoKey = "02";        // the key to decrypt under is missing
inline constexpr const char* kMxKeyBadKey = "03";       // the decrypted key is not a key
inline constexpr const char* kMxKeyCheckFailed = "04";  // the supplied check value differs

class MxKeyStore {
  public:
    struct Load {
        std::string code;  // kMxKeyOk or a refusal
        Bytes checkValue;  // the stored key's check value (6 or 8 bytes); empty on a refusal
    };

    // `kek` encrypts master keys (and main keys sent without a transport index); `ksn` is the
    // initial key serial number (10 bytes).
    MxKeyStore(Bytes kek, Bytes ksn);
    ~MxKeyStore();

    Load loadMaster(std::int32_t index, ByteView cipher);
    Load loadMain(std::int32_t index, ByteView cipher, std::int32_t transportIndex,
                  std::optional<Bytes> expectedCheckValue);
    Load loadWorking(std::int32_t type, std::int32_t mainIndex, std::int32_t workingIndex, ByteView cipher,
                     std::optional<Bytes> expectedCheckValue);

    // The key a command names: the working key of `index`, or, when the command carries an
    // outside key, that key decrypted under the main key of `index`.
    std::optional<Bytes> commandKey(std::int32_t index, ByteView outsideCipher) const;
    std::optional<Bytes> workingKey(std::int32_t index) const;
    std::optional<Bytes> mainKey(std::int32_t index) const;
    // The next key serial number.
    Bytes nextKsn();

  private:
    std::optional<Bytes> decryptKey(const Bytes& under, ByteView cipher) const;

    mutable std::mutex mutex_;
    Bytes kek_;
    Bytes ksn_;
    std::map<std::int32_t, Bytes> mainKeys_;
    std::map<std::int32_t, std::pair<std::int32_t, Bytes>> workingKeys_;  // index → (type, key)
};

}  // namespace sim
