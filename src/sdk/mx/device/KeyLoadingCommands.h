// Loading keys into the reader's key store: a master key under a key-encryption key (1A02), a
// main key under a key-encryption key or a transport key (1A02 with the transport index), and a
// working key under a main key (1A05); the main- and working-key loads can carry a check value
// for the reader to verify. Keys travel only as the ciphertext the caller supplies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Working-key types of 1A05 (values 0 to 3).
class NVWorkingKeyTypeSerializer : public NVEnumSerializer<NVWorkingKeyTypeSerializer> {
  public:
    static constexpr EnumEntry kTable[] = {{0, "01"}, {1, "02"}, {2, "03"}, {3, "04"}};
};

// The answer code that accepts a load.
inline constexpr const char* NVAnswerCodeOk = "00";

// The reader's check value: 6 bytes for master and main keys, 8 for working keys. An answer that
// ends after its code leaves it empty.
template <class SelfT, int CheckValueLength>
class KeyLoadAnswer : public Answer<SelfT> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(answerCode, NVStringSerializer, "应答码", 0, fixLen(2)),
                          MX_FIELD(checkvalue, NVByteArrSerializer, "CheckValue", 1, fixLen(CheckValueLength)));
    }
    std::optional<std::string> answerCode;
    std::optional<Bytes> checkvalue;

  protected:
    using Self = KeyLoadAnswer;
};

class NVCmdLoadMasterKeyResponse : public KeyLoadAnswer<NVCmdLoadMasterKeyResponse, 6> {};
class NVCmdLoadMainKeyResponse : public KeyLoadAnswer<NVCmdLoadMainKeyResponse, 6> {};
class NVCmdLoadWorkingKeyResponse : public KeyLoadAnswer<NVCmdLoadWorkingKeyResponse, 8> {};

// 1A02, a master key: the body ends after the key. The KEK field carries a main-key type code
// (0 to 3 as 01 to 04), not a raw index.
class NVCmdLoadMasterKey : public Command<NVCmdLoadMasterKey> {
  public:
    static constexpr CommandCode kCode{"1A02"};
    using Response = NVCmdLoadMasterKeyResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(kekKeyIndex, NVMainKeyTypeSerializer, "KEK密钥索引", 0, fixLen(1)),
                          MX_FIELD(masterKeyIndex, NVIntegerSerializer, "装载的主密钥索引", 1, fixLen(1).inRange()),
                          MX_FIELD(data, NVByteArrSerializer, "密钥", 2, maxLen(1024)));
    }
    std::int32_t kekKeyIndex = 0;
    std::int32_t masterKeyIndex = 0;
    std::optional<Bytes> data;

    NVCmdLoadMasterKey() = default;
    // initWithKEKKeyIndex:masterKeyIndex:data:
    NVCmdLoadMasterKey(std::int32_t kekKeyIndex, std::int32_t masterKeyIndex, Bytes data)
        : kekKeyIndex(kekKeyIndex), masterKeyIndex(masterKeyIndex), data(std::move(data)) {}
};

// 1A02, a main key: always carries the transport-key index byte after the key (00 for none).
class NVCmdLoadMainKey : public Command<NVCmdLoadMainKey> {
  public:
    static constexpr CommandCode kCode{"1A02"};
    using Response = NVCmdLoadMainKeyResponse;
    static constexpr auto instructionFields() {
        return fieldTable(
            MX_FIELD(kekKeyIndex, NVMainKeyTypeSerializer, "KEK密钥索引", 0, fixLen(1)),
            MX_FIELD(masterKeyIndex, NVIntegerSerializer, "装载的主密钥索引", 1, fixLen(1).inRange()),
            MX_FIELD(data, NVByteArrSerializer, "密钥", 2, maxLen(1024)),
            MX_FIELD(transportKeyIndex, NVIntegerSerializer, "主密钥索引[作为传输密钥]", 3, fixLen(1).inRange()));
    }
    std::int32_t kekKeyIndex = 0;
    std::int32_t masterKeyIndex = 0;
    std::int32_t transportKeyIndex = 0;
    std::optional<Bytes> data;

    NVCmdLoadMainKey() = default;
    // initWithKEKKeyIndex:masterKeyIndex:data:
    NVCmdLoadMainKey(std::int32_t kekKeyIndex, std::int32_t masterKeyIndex, Bytes data)
        : NVCmdLoadMainKey(kekKeyIndex, masterKeyIndex, 0, std::move(data)) {}
    // initWithKEKKeyIndex:masterKeyIndex:transportKeyIndex:data:
    NVCmdLoadMainKey(std::int32_t kekKeyIndex, std::int32_t masterKeyIndex, std::int32_t transportKeyIndex, Bytes data)
        : kekKeyIndex(kekKeyIndex),
          masterKeyIndex(masterKeyIndex),
          transportKeyIndex(transportKeyIndex),
          data(std::move(data)) {}
};

// 1A02, a main key with the check value the reader is to verify (up to 8 bytes, after the
// transport-key index).
class NVCmdLoadMainKeyAndVerify : public Command<NVCmdLoadMainKeyAndVerify, NVCmdLoadMainKey> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(NVCmdLoadMainKey::instructionFields(),
                          fieldTable(MX_FIELD(checkValue, NVByteArrSerializer, "检验值", 4, maxLen(8))));
    }
    std::optional<Bytes> checkValue;

    NVCmdLoadMainKeyAndVerify() = default;
    // initWithKEKKeyIndex:masterKeyIndex:transportKeyIndex:data:checkValue:
    NVCmdLoadMainKeyAndVerify(std::int32_t kekKeyIndex, std::int32_t masterKeyIndex, std::int32_t transportKeyIndex,
                              Bytes data, Bytes checkValue)
        : checkValue(std::move(checkValue)) {
        this->kekKeyIndex = kekKeyIndex;
        this->masterKeyIndex = masterKeyIndex;
        this->transportKeyIndex = transportKeyIndex;
        this->data = std::move(data);
    }
};

// 1A05, a working key under the main key `mainKeyIndex`; `type` is an NVWorkingKeyTypeSerializer
// value.
class NVCmdLoadWorkingKey : public Command<NVCmdLoadWorkingKey> {
  public:
    static constexpr CommandCode kCode{"1A05"};
    using Response = NVCmdLoadWorkingKeyResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(type, NVWorkingKeyTypeSerializer, "密钥类型", 0, fixLen(1)),
                          MX_FIELD(mainKeyIndex, NVIntegerSerializer, "主密钥索引", 1, fixLen(1).inRange()),
                          MX_FIELD(workingKeyIndex, NVIntegerSerializer, "工作密钥索引", 2, fixLen(1).inRange()),
                          MX_FIELD(data, NVByteArrSerializer, "密钥", 3, maxLen(24)));
    }
    std::int32_t type = 0;
    std::int32_t mainKeyIndex = 0;
    std::int32_t workingKeyIndex = 0;
    std::optional<Bytes> data;

    NVCmdLoadWorkingKey() = default;
    // initWithWorkingKey:andMainKeyIndex:andWorkingKeyIndex:andData:
    NVCmdLoadWorkingKey(std::int32_t type, std::int32_t mainKeyIndex, std::int32_t workingKeyIndex, Bytes data)
        : type(type), mainKeyIndex(mainKeyIndex), workingKeyIndex(workingKeyIndex), data(std::move(data)) {}
};

// 1A05 with the check value the reader is to verify.
class NVCmdLoadWorkingKeyAndVerify : public Command<NVCmdLoadWorkingKeyAndVerify, NVCmdLoadWorkingKey> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(NVCmdLoadWorkingKey::instructionFields(),
                          fieldTable(MX_FIELD(checkValue, NVByteArrSerializer, "检验值", 4, maxLen(8))));
    }
    std::optional<Bytes> checkValue;

    NVCmdLoadWorkingKeyAndVerify() = default;
    // initWithWorkingKey:andMainKeyIndex:andWorkingKeyIndex:data:checkValue:
    NVCmdLoadWorkingKeyAndVerify(std::int32_t type, std::int32_t mainKeyIndex, std::int32_t workingKeyIndex, Bytes data,
                                 Bytes checkValue)
        : checkValue(std::move(checkValue)) {
        this->type = type;
        this->mainKeyIndex = mainKeyIndex;
        this->workingKeyIndex = workingKeyIndex;
        this->data = std::move(data);
    }
};

}  // namespace mx
