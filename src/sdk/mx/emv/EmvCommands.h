// The EMV command family (class byte 1C): parameter download (CA keys, applications, terminal
// parameters), transaction data, running the reader's kernel to a step, second issuance, the
// end of the EMV process and a contactless QPBOC run. EMV data travels as the packager's TLV
// bytes in one variable field of at most 1,024 bytes; a command whose data is longer does not
// pack (it is never sent with an emptied field). The builders that pack a package fail with the
// packager's error; each builds its command from a fresh package, so nothing of one command
// leaks into the next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sdk/mx/emv/EmvParameterPackages.h"
#include "sdk/mx/emv/EmvTransactionPackages.h"
#include "sdk/mx/emv/NVEmvCardInfo.h"
#include "sdk/mx/emv/NVEmvTransInfo.h"
#include "sdk/mx/emv/QpbocPackages.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/Result.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// Operation codes of the parameter downloads (1C01, 1C02).
inline constexpr std::int32_t kEmvParamsClear = 1;
inline constexpr std::int32_t kEmvParamsAdd = 2;
inline constexpr std::int32_t kEmvParamsDelete = 3;

// The largest TLV payload a 1C command carries.
inline constexpr std::int32_t kEmvPayloadMax = 1024;

class NVCmdCAPublicKeySettingResponse : public NVAbstractSuccessResponse {};
class NVCmdAIDSettingResponse : public NVAbstractSuccessResponse {};
class NVCmdTerminalConfigSettingResponse : public NVAbstractSuccessResponse {};
class NVCmdSetTerminalParamsResponse : public NVAbstractSuccessResponse {};
class NVCmdProcessEndResponse : public NVAbstractSuccessResponse {};

// The execute result (DF75) of the reader's TLV data: none when there is no data, when it does not
// parse to its end, or when it holds no DF75 of exactly one byte. A transaction goes on only on
// a result the reader actually gave.
std::optional<std::int32_t> executeResultOf(const std::optional<Bytes>& data);

// An answer whose one field is the reader's TLV data.
template <class SelfT>
class EmvDataAnswer : public Answer<SelfT> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(transData, NVByteArrSerializer, "交易相关数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> transData;

  protected:
    using Self = EmvDataAnswer;
};

class NVCmdGetTransDataResponse : public EmvDataAnswer<NVCmdGetTransDataResponse> {
  public:
    NVEmvTransInfo transInfo() const;
    NVEmvCardInfo cardInfo() const;
};

class NVCmdSecondaryAuthorizationResponse : public EmvDataAnswer<NVCmdSecondaryAuthorizationResponse> {
  public:
    NVEmvTransInfo secondIssuanceRslt() const;
    std::optional<std::int32_t> executeResult() const { return executeResultOf(transData); }
    // `content`, filled from the answer (it keeps its values for tags the answer lacks).
    NVEmvTransInfo& secondIssuanceRsltWithContent(NVEmvTransInfo& content) const;
};

class NVCmdQPBOCProcessResponse : public EmvDataAnswer<NVCmdQPBOCProcessResponse> {
  public:
    NVEmvTransInfo transInfo() const;
    std::optional<std::int32_t> executeResult() const { return executeResultOf(transData); }
};

class NVCmdExecuteStandardProcessResponse : public Answer<NVCmdExecuteStandardProcessResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(params, NVByteArrSerializer, "交易相关数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> params;

    NVEmvTransInfo transInfo() const;
    NVEmvTransInfo& transInfoWithContent(NVEmvTransInfo& content) const;
    std::optional<std::int32_t> executeResult() const { return executeResultOf(params); }
};

// 1C01: clear, add or delete CA public keys.
class NVCmdCAPublicKeySetting : public Command<NVCmdCAPublicKeySetting> {
  public:
    static constexpr CommandCode kCode{"1C01"};
    using Response = NVCmdCAPublicKeySettingResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(operateCode, NVIntegerSerializer, "操作码", 0, fixLen(1)),
                          MX_FIELD(pkPayload, NVByteArrSerializer, "参数", 1, maxLen(kEmvPayloadMax)));
    }
    std::int32_t operateCode = 0;
    std::optional<Bytes> pkPayload;

    NVCmdCAPublicKeySetting() = default;
    NVCmdCAPublicKeySetting(std::int32_t operateCode, std::optional<Bytes> pkPayload)
        : operateCode(operateCode), pkPayload(std::move(pkPayload)) {}

    // Clear the keys of a RID: a key package holding only that RID (its numbers as 0).
    static Result<std::shared_ptr<NVCmdCAPublicKeySetting>> removeAllCmd(const Bytes& rid);
    // Add `key` under `rid` (the key's rid is set first).
    static Result<std::shared_ptr<NVCmdCAPublicKeySetting>> addAPublicKeyCmd(const Bytes& rid, NVCAPublicKey& key);
    // Add an already packed key.
    static std::shared_ptr<NVCmdCAPublicKeySetting> addAPublicKeyCmdData(Bytes packed);
    // Delete the key of `rid` with `index`.
    static Result<std::shared_ptr<NVCmdCAPublicKeySetting>> delAPublicKeyCmd(const Bytes& rid, std::int32_t index);
};

// 1C02: clear, add or delete applications.
class NVCmdAIDSetting : public Command<NVCmdAIDSetting> {
  public:
    static constexpr CommandCode kCode{"1C02"};
    using Response = NVCmdAIDSettingResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(operateCode, NVIntegerSerializer, "操作码", 0, fixLen(1)),
                          MX_FIELD(pkAID, NVByteArrSerializer, "AID数据", 1, maxLen(kEmvPayloadMax)));
    }
    std::int32_t operateCode = 0;
    std::optional<Bytes> pkAID;

    NVCmdAIDSetting() = default;
    NVCmdAIDSetting(std::int32_t operateCode, std::optional<Bytes> pkAID)
        : operateCode(operateCode), pkAID(std::move(pkAID)) {}

    // Clear every application: code 1 and an empty field.
    static std::shared_ptr<NVCmdAIDSetting> removeAllCmd();
    static Result<std::shared_ptr<NVCmdAIDSetting>> addAIDCmd(const NVAIDConfig& config);
    static std::shared_ptr<NVCmdAIDSetting> addAIDCmdData(Bytes packed);
    // Delete one application: a configuration package holding only that AID.
    static Result<std::shared_ptr<NVCmdAIDSetting>> removeAIDCmd(const Bytes& aid);
};

// 1C03 with a packed terminal configuration.
class NVCmdTerminalConfigSetting : public Command<NVCmdTerminalConfigSetting> {
  public:
    static constexpr CommandCode kCode{"1C03"};
    using Response = NVCmdTerminalConfigSettingResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(tagData, NVByteArrSerializer, "标签数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> tagData;

    static Result<std::shared_ptr<NVCmdTerminalConfigSetting>> initWithConfig(const NVTerminalConfig& config);
};

// 1C03 with terminal parameters the caller packed.
class NVCmdSetTerminalParams : public Command<NVCmdSetTerminalParams> {
  public:
    static constexpr CommandCode kCode{"1C03"};
    using Response = NVCmdSetTerminalParamsResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(tagData, NVByteArrSerializer, "标签数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> tagData;

    NVCmdSetTerminalParams() = default;
    explicit NVCmdSetTerminalParams(Bytes tagData) : tagData(std::move(tagData)) {}
};

// 1C04: read the transaction data of the listed tags (their bytes, concatenated).
class NVCmdGetTransData : public Command<NVCmdGetTransData> {
  public:
    static constexpr CommandCode kCode{"1C04"};
    using Response = NVCmdGetTransDataResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(transTags, NVByteArrSerializer, "交易相关标签列表对象", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> transTags;

    NVCmdGetTransData() = default;
    explicit NVCmdGetTransData(Bytes transTags) : transTags(std::move(transTags)) {}
};

// 1C05: run the reader's kernel with a context to the step the context names.
class NVCmdExecuteStandardProcess : public Command<NVCmdExecuteStandardProcess> {
  public:
    static constexpr CommandCode kCode{"1C05"};
    using Response = NVCmdExecuteStandardProcessResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(transData, NVByteArrSerializer, "交易相关数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> transData;
    // When set, the run goes out only while this still answers yes (see stillWanted).
    std::function<bool()> sendWhile;

    bool stillWanted() const override { return !sendWhile || sendWhile(); }
    static Result<std::shared_ptr<NVCmdExecuteStandardProcess>> initWithContext(const NVEmvTransContext& context);
};

// 1C06: the issuer's answer for second issuance.
class NVCmdSecondaryAuthorization : public Command<NVCmdSecondaryAuthorization> {
  public:
    static constexpr CommandCode kCode{"1C06"};
    using Response = NVCmdSecondaryAuthorizationResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(transData, NVByteArrSerializer, "交易相关数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> transData;
    // When set, the issuer's answer goes out only while this still answers yes (see stillWanted).
    std::function<bool()> sendWhile;

    bool stillWanted() const override { return !sendWhile || sendWhile(); }
    static Result<std::shared_ptr<NVCmdSecondaryAuthorization>> initWithRequest(const NVSecondIssuanceRequest& request);
};

// 1C07: end the EMV process; 00 after a success, 01 otherwise.
class NVCmdEmvProcessEnd : public Command<NVCmdEmvProcessEnd> {
  public:
    static constexpr CommandCode kCode{"1C07"};
    using Response = NVCmdProcessEndResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(endState, NVByteSerializer, "结束状态", 0, fixLen(1)));
    }
    std::uint8_t endState = 0;

    NVCmdEmvProcessEnd() = default;
    static NVCmdEmvProcessEnd initWithEndState(std::uint8_t endState);
    static NVCmdEmvProcessEnd initWithState(bool success);
};

// 1C08: a contactless QPBOC run.
class NVCmdQPBOCProcess : public Command<NVCmdQPBOCProcess> {
  public:
    static constexpr CommandCode kCode{"1C08"};
    using Response = NVCmdQPBOCProcessResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(tagData, NVByteArrSerializer, "标签数据", 0, maxLen(kEmvPayloadMax)));
    }
    std::optional<Bytes> tagData;

    static Result<std::shared_ptr<NVCmdQPBOCProcess>> initWithInputInfo(const NVQpbocInputInfo& input);
};

}  // namespace mx
