/*
 * Fills the encrypt, decrypt and MAC commands from a working key. Each takes the key's index and
 * stores its payload in its own field, so the key object need not outlive the command.
 */
#include "sdk/mx/device/CryptoCommands.h"

#include "sdk/mx/device/NVWorkingKey.h"

namespace mx {

NVCmdEncrypt::NVCmdEncrypt(const NVWorkingKey& key, std::int32_t encryptType, std::optional<Bytes> input,
                           std::optional<Bytes> cbcInit)
    : encryptType(encryptType) {
    keyIndex = key.index;
    wk = key.keyPayload();
    // Moved in, so the buffer the command wipes on destruction is this one and not a further copy.
    this->input = std::move(input);
    this->cbcInit = std::move(cbcInit);
}

NVCmdDecrypt::NVCmdDecrypt(const NVWorkingKey& key, std::int32_t decryptType, std::optional<Bytes> input,
                           std::optional<Bytes> cbcInit)
    : decryptType(decryptType) {
    keyIndex = key.index;
    wk = key.keyPayload();
    this->input = std::move(input);
    this->cbcInit = std::move(cbcInit);
}

NVCmdCalcMac::NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input)
    : keyIndex(wk.index), macData(input), key(wk.keyPayload()) {}

// Each longer constructor delegates to the next shorter one and overrides one more default: (wk,
// data, 5) keeps key type 0 and block flag 03, and sends algorithm 5, encoded as 11.
NVCmdCalcMac::NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t algorithm)
    : NVCmdCalcMac(wk, input) {
    macModule = algorithm;
}

NVCmdCalcMac::NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t algorithm,
                           std::int32_t pinManageType)
    : NVCmdCalcMac(wk, input, algorithm) {
    this->pinManageType = pinManageType;
}

NVCmdCalcMac::NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t algorithm,
                           std::int32_t pinManageType, std::uint8_t blockFlag)
    : NVCmdCalcMac(wk, input, algorithm, pinManageType) {
    this->blockFlag = blockFlag;
}

// Key type and block flag keep their defaults, 0 and 03 (the only block), because no constructor
// here sets them.
NVCmdCalMacDataFromPos::NVCmdCalMacDataFromPos(const NVWorkingKey& wk, std::int32_t macAlgorithm,
                                               std::optional<Bytes> input, std::optional<Bytes> indicativeContent)
    : keyIndex(wk.index),
      macAlgorithm(macAlgorithm),
      macData(std::move(input)),
      key(wk.keyPayload()),
      indicativeContent(std::move(indicativeContent)) {}

}  // namespace mx
