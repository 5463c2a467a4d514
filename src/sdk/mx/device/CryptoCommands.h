// Encryption, decryption and MAC under a working key the reader holds (or one sent with the
// command): 1A03 in its two directions, 1A04 (a MAC, also as a chain of blocks) and 1A08 (a MAC
// over data the reader completes from what the indication content names). The key travels as
// its index and, for an outside key, its ciphertext.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

class NVWorkingKey;

// Encryption modes of 1A03 (values 0 to 3). The decryption codes are disjoint from these, so the
// one code byte tells the reader the direction.
class NVEncryptTypeSerializer : public NVEnumSerializer<NVEncryptTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "01"}, {1, "02"}, {2, "11"}, {3, "12"}};
};

// Decryption modes of 1A03 (values 0 to 3).
class NVDecryptTypeSerializer : public NVEnumSerializer<NVDecryptTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "03"}, {1, "04"}, {2, "13"}, {3, "14"}};
};

// MAC algorithms of 1A04 and 1A08 (values 0 to 8).
class NVMacAlgorithmSerializer : public NVEnumSerializer<NVMacAlgorithmSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "00"}, {1, "01"}, {2, "02"}, {3, "03"}, {4, "10"},
                                           {5, "11"}, {6, "12"}, {7, "13"}, {8, "14"}};
};

// Block flags of a MAC command: 01 more blocks follow (first and middle blocks alike), 02 the
// last block of a chain, 03 the only block.
inline constexpr std::uint8_t CALCMAC_FIRSTBLOCK = 0x01;
inline constexpr std::uint8_t CALCMAC_NEXTBLOCK = 0x01;
inline constexpr std::uint8_t CALCMAC_LASTBLOCK = 0x02;
inline constexpr std::uint8_t CALCMAC_ONVYBLOCK = 0x03;

// The answer code of both 1A03 answers is read as one big-endian number (30 30 reads 12336).
class NVCmdEncryptResponse : public Answer<NVCmdEncryptResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "主密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(answerCode, NVInteger2Serializer, "应答码", 1, fixLen(2)),
                          MX_FIELD(encryptedPassword, NVByteArrSerializer, "加密后的密码", 2, maxLen(1024)));
    }
    std::int32_t keyIndex = 0;
    std::int32_t answerCode = 0;
    std::optional<Bytes> encryptedPassword;
};

// The decrypted data is in clear: wiped when the answer goes.
class NVCmdDecryptResponse : public Answer<NVCmdDecryptResponse> {
  public:
    ~NVCmdDecryptResponse() override {
        if (decryptedPassword) wipeBytes(*decryptedPassword);
    }
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "主密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(answerCode, NVInteger2Serializer, "应答码", 1, fixLen(2)),
                          MX_FIELD(decryptedPassword, NVByteArrSerializer, "解密后的密码", 2, maxLen(1024)));
    }
    std::int32_t keyIndex = 0;
    std::int32_t answerCode = 0;
    std::optional<Bytes> decryptedPassword;
};

// The answer of both MAC commands. An answer that ends early leaves the later fields empty.
class NVCmdCalcMacResponse : public Answer<NVCmdCalcMacResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(answerCode, NVStringSerializer, "应答码", 1, fixLen(2)),
                          MX_FIELD(mac, NVByteArrSerializer, "MAC", 2, fixLen(8)),
                          MX_FIELD(ksn, NVByteArrSerializer, "KSN", 3, fixLen(10)));
    }
    std::int32_t keyIndex = 0;
    std::optional<std::string> answerCode;
    std::optional<Bytes> mac;
    std::optional<Bytes> ksn;

    // The reader did what was asked (answer code "00"); a refusal carries no MAC worth reading.
    bool accepted() const { return answerCode == "00"; }
};

// The answer of a MAC command when the reader accepted the command, else none.
inline std::shared_ptr<NVCmdCalcMacResponse> acceptedMacAnswer(const ResponsePtr& response) {
    auto answer = std::dynamic_pointer_cast<NVCmdCalcMacResponse>(response);
    return answer && answer->accepted() ? answer : nullptr;
}

// The CBC initial value is exactly 8 bytes; a command without one, or with one of another
// length, does not pack (it is never sent with the field left out). The input (data to encrypt,
// or a password to verify) is wiped when the command goes.
template <class SelfT, class ResponseT>
class CipherCommand : public Command<SelfT> {
  public:
    static constexpr CommandCode kCode{"1A03"};
    using Response = ResponseT;

    ~CipherCommand() override {
        if (input) wipeBytes(*input);
    }

    std::int32_t keyIndex = 0;
    std::optional<Bytes> input;
    std::optional<Bytes> wk;  // the outside key's ciphertext, or empty
    std::optional<Bytes> cbcInit;
};

// 1A03, encrypting: `encryptType` is an NVEncryptTypeSerializer value.
class NVCmdEncrypt : public CipherCommand<NVCmdEncrypt, NVCmdEncryptResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(encryptType, NVEncryptTypeSerializer, "加密模式", 1, fixLen(1)),
                          MX_FIELD(input, NVByteArrSerializer, "待加密/验密数据", 2, maxLen(1024)),
                          MX_FIELD(wk, NVByteArrSerializer, "(加密密钥)密文", 3, maxLen(24)),
                          MX_FIELD(cbcInit, NVByteArrSerializer, "CBC的初始值", 4, fixLen(8)));
    }
    std::int32_t encryptType = 0;

    // The data to encrypt is in clear.
    bool carriesSecret() const override { return true; }
    NVCmdEncrypt() = default;
    // initWithWorkingKey:encryptType:input:cbcInit:
    NVCmdEncrypt(const NVWorkingKey& key, std::int32_t encryptType, std::optional<Bytes> input,
                 std::optional<Bytes> cbcInit);

  protected:
    using Self = NVCmdEncrypt;
};

// 1A03, decrypting: `decryptType` is an NVDecryptTypeSerializer value.
class NVCmdDecrypt : public CipherCommand<NVCmdDecrypt, NVCmdDecryptResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(decryptType, NVDecryptTypeSerializer, "解密模式", 1, fixLen(1)),
                          MX_FIELD(input, NVByteArrSerializer, "待加密/验密数据", 2, maxLen(1024)),
                          MX_FIELD(wk, NVByteArrSerializer, "(加密密钥)密文", 3, maxLen(24)),
                          MX_FIELD(cbcInit, NVByteArrSerializer, "CBC的初始值", 4, fixLen(8)));
    }
    std::int32_t decryptType = 0;

    // The answer holds the decrypted data in clear.
    bool answerCarriesSecret() const override { return true; }
    NVCmdDecrypt() = default;
    // initWithWorkingKey:encryptType:input:cbcInit:, with a decryption mode.
    NVCmdDecrypt(const NVWorkingKey& key, std::int32_t decryptType, std::optional<Bytes> input,
                 std::optional<Bytes> cbcInit);

  protected:
    using Self = NVCmdDecrypt;
};

// 1A04: a MAC over `macData` (at most 1,024 bytes per command). Defaults: algorithm 1, key type
// 0, the only block.
class NVCmdCalcMac : public Command<NVCmdCalcMac> {
  public:
    static constexpr CommandCode kCode{"1A04"};
    using Response = NVCmdCalcMacResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(pinManageType, NVPinManageTypeSerializer, "密钥类型", 1, fixLen(1)),
                          MX_FIELD(macModule, NVMacAlgorithmSerializer, "MAC模式", 2, fixLen(1)),
                          MX_FIELD(blockFlag, NVByteSerializer, "块标志", 3, fixLen(1)),
                          MX_FIELD(macData, NVByteArrSerializer, "MAC数据", 4, maxLen(1024)),
                          MX_FIELD(key, NVByteArrSerializer, "加密密钥密文", 5, maxLen(24)));
    }
    std::int32_t keyIndex = 0;
    std::int32_t pinManageType = 0;
    std::int32_t macModule = 1;
    std::uint8_t blockFlag = CALCMAC_ONVYBLOCK;
    std::optional<Bytes> macData;
    std::optional<Bytes> key;

    NVCmdCalcMac() = default;
    // initCmdCalcMacWithWk:input:
    NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input);
    // initCmdCalcMacWithWk:input:algorithm:
    NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t algorithm);
    // initCmdCalcMacWithWk:input:algorithm:pinManageType:
    NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t algorithm, std::int32_t pinManageType);
    // initCmdCalcMacWithWk:input:algorithm:pinManageType:blockFlag:
    NVCmdCalcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t algorithm, std::int32_t pinManageType,
                 std::uint8_t blockFlag);
};

// 1A08: a MAC over `macData` and what the reader obtains itself by the indication content.
class NVCmdCalMacDataFromPos : public Command<NVCmdCalMacDataFromPos> {
  public:
    static constexpr CommandCode kCode{"1A08"};
    using Response = NVCmdCalcMacResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(keyIndex, NVIntegerSerializer, "密钥索引", 0, fixLen(1).inRange()),
                          MX_FIELD(pinManageType, NVPinManageTypeSerializer, "密钥类型", 1, fixLen(1)),
                          MX_FIELD(macAlgorithm, NVMacAlgorithmSerializer, "MAC算法", 2, fixLen(1)),
                          MX_FIELD(blockFlag, NVByteSerializer, "块标志", 3, fixLen(1)),
                          MX_FIELD(macData, NVByteArrSerializer, "MAC数据", 4, maxLen(1024)),
                          MX_FIELD(key, NVByteArrSerializer, "加密密钥密文", 5, maxLen(24)),
                          MX_FIELD(indicativeContent, NVByteArrSerializer, "内部指定获取信息指示内容", 6, maxLen(128)));
    }
    std::int32_t keyIndex = 0;
    std::int32_t pinManageType = 0;
    std::int32_t macAlgorithm = 0;
    std::uint8_t blockFlag = CALCMAC_ONVYBLOCK;
    std::optional<Bytes> macData;
    std::optional<Bytes> key;
    std::optional<Bytes> indicativeContent;

    NVCmdCalMacDataFromPos() = default;
    // initCmdCalcMacWithWk:macAlgorithm:input:indicativeContent:
    NVCmdCalMacDataFromPos(const NVWorkingKey& wk, std::int32_t macAlgorithm, std::optional<Bytes> input,
                           std::optional<Bytes> indicativeContent);
};

// A MAC and the key serial number the reader reported with it.
class NVMacResult {
  public:
    NVMacResult() = default;
    NVMacResult(std::optional<Bytes> mac, std::optional<Bytes> ksn) : mac(std::move(mac)), ksn(std::move(ksn)) {}

    std::optional<Bytes> mac;
    std::optional<Bytes> ksn;
};

}  // namespace mx
