/*
 * Turns EMV configuration and transaction objects into command payloads through the shared TLV
 * packager, and reads the reader's TLV answers back into objects. Builders that pack return a
 * Result, so a packing error reaches the caller instead of a command. Builders that take
 * already-packed bytes return the command directly. Readers of an answer return an object even
 * with no data, and the WithContent forms fill an object the caller supplies.
 */
#include "sdk/mx/emv/EmvCommands.h"

#include "sdk/mx/emv/NVSimpleEmvPackager.h"
#include "sdk/mx/emv/NVSimpleTLVPackage.h"

namespace mx {

namespace {

// The one packager used for every pack and unpack in this file.
const NVSimpleEmvPackager& packager() { return NVSimpleEmvPackager::sharedPackager(); }

// A missing payload yields a default-constructed P, and the return value of unpack is ignored.
template <class P>
NVEmvTransInfo unpacked(const std::optional<Bytes>& data) {
    P out;
    if (data) packager().unpack(*data, out);
    return out;
}

// A command with one TLV field, made from a package.
template <class C, auto Field>
Result<std::shared_ptr<C>> fromPackage(const NVAbstractEmvPackage& package) {
    // Packs the object, then moves the bytes into the member named by Field. A pack error returns
    // before any command exists.
    auto bytes = packager().pack(package);
    if (!bytes) return bytes.error();
    auto command = std::make_shared<C>();
    (*command).*Field = std::move(bytes).value();
    return command;
}

// The tag of the execute result in the reader's data.
constexpr std::int32_t kExecuteResultTag = 0xDF75;

}  // namespace

// Returns none when there is no data, when the TLV parse returns true, when tag DF75 is absent, or
// when its value is not exactly one byte. Otherwise it returns that byte, 0 to 255, taken from the
// first DF75 entry.
std::optional<std::int32_t> executeResultOf(const std::optional<Bytes>& data) {
    if (!data) return std::nullopt;
    NVSimpleTLVPackage entries;
    if (entries.unpackWithBuff(*data)) return std::nullopt;
    const NVSimpleTLVMsg* result = entries.first(kExecuteResultTag);
    if (!result || !result->value() || result->value()->size() != 1) return std::nullopt;
    return result->value()->front();
}

NVEmvTransInfo NVCmdGetTransDataResponse::transInfo() const { return unpacked<NVEmvTransInfo>(transData); }

// Reads the same transData as transInfo, but into a card-info object.
NVEmvCardInfo NVCmdGetTransDataResponse::cardInfo() const {
    NVEmvCardInfo out;
    if (transData) packager().unpack(*transData, out);
    return out;
}

NVEmvTransInfo NVCmdSecondaryAuthorizationResponse::secondIssuanceRslt() const {
    return unpacked<NVEmvTransInfo>(transData);
}

// Unpacks onto the caller's object and returns it; with no data the object comes back untouched.
NVEmvTransInfo& NVCmdSecondaryAuthorizationResponse::secondIssuanceRsltWithContent(NVEmvTransInfo& content) const {
    if (transData) packager().unpack(*transData, content);
    return content;
}

NVEmvTransInfo NVCmdQPBOCProcessResponse::transInfo() const { return unpacked<NVEmvTransInfo>(transData); }

NVEmvTransInfo NVCmdExecuteStandardProcessResponse::transInfo() const { return unpacked<NVEmvTransInfo>(params); }

NVEmvTransInfo& NVCmdExecuteStandardProcessResponse::transInfoWithContent(NVEmvTransInfo& content) const {
    if (params) packager().unpack(*params, content);
    return content;
}

// Packs a key with only rid set and sends it with the clear flag.
Result<std::shared_ptr<NVCmdCAPublicKeySetting>> NVCmdCAPublicKeySetting::removeAllCmd(const Bytes& rid) {
    NVCAPublicKey key;
    key.rid = rid;
    auto bytes = packager().pack(key);
    if (!bytes) return bytes.error();
    return std::make_shared<NVCmdCAPublicKeySetting>(kEmvParamsClear, std::move(bytes).value());
}

// Writes rid into the caller's key before packing, so the caller's object changes even when
// packing fails.
Result<std::shared_ptr<NVCmdCAPublicKeySetting>> NVCmdCAPublicKeySetting::addAPublicKeyCmd(const Bytes& rid,
                                                                                           NVCAPublicKey& key) {
    key.rid = rid;
    auto bytes = packager().pack(key);
    if (!bytes) return bytes.error();
    return std::make_shared<NVCmdCAPublicKeySetting>(kEmvParamsAdd, std::move(bytes).value());
}

// Takes bytes that are already packed and checks none of them.
std::shared_ptr<NVCmdCAPublicKeySetting> NVCmdCAPublicKeySetting::addAPublicKeyCmdData(Bytes packed) {
    return std::make_shared<NVCmdCAPublicKeySetting>(kEmvParamsAdd, std::move(packed));
}

// Packs only rid and index, sent with the delete flag.
Result<std::shared_ptr<NVCmdCAPublicKeySetting>> NVCmdCAPublicKeySetting::delAPublicKeyCmd(const Bytes& rid,
                                                                                           std::int32_t index) {
    NVCAPublicKey key;
    key.rid = rid;
    key.index = index;
    auto bytes = packager().pack(key);
    if (!bytes) return bytes.error();
    return std::make_shared<NVCmdCAPublicKeySetting>(kEmvParamsDelete, std::move(bytes).value());
}

// Unlike the CA form, clearing sends empty bytes without packing anything, so it returns no
// Result.
std::shared_ptr<NVCmdAIDSetting> NVCmdAIDSetting::removeAllCmd() {
    return std::make_shared<NVCmdAIDSetting>(kEmvParamsClear, Bytes{});
}

Result<std::shared_ptr<NVCmdAIDSetting>> NVCmdAIDSetting::addAIDCmd(const NVAIDConfig& config) {
    auto bytes = packager().pack(config);
    if (!bytes) return bytes.error();
    return std::make_shared<NVCmdAIDSetting>(kEmvParamsAdd, std::move(bytes).value());
}

std::shared_ptr<NVCmdAIDSetting> NVCmdAIDSetting::addAIDCmdData(Bytes packed) {
    return std::make_shared<NVCmdAIDSetting>(kEmvParamsAdd, std::move(packed));
}

// Packs a config holding only aid, sent with the delete flag.
Result<std::shared_ptr<NVCmdAIDSetting>> NVCmdAIDSetting::removeAIDCmd(const Bytes& aid) {
    NVAIDConfig config;
    config.aid = aid;
    auto bytes = packager().pack(config);
    if (!bytes) return bytes.error();
    return std::make_shared<NVCmdAIDSetting>(kEmvParamsDelete, std::move(bytes).value());
}

// The packed config becomes tagData.
Result<std::shared_ptr<NVCmdTerminalConfigSetting>> NVCmdTerminalConfigSetting::initWithConfig(
    const NVTerminalConfig& config) {
    return fromPackage<NVCmdTerminalConfigSetting, &NVCmdTerminalConfigSetting::tagData>(config);
}

// The packed context becomes transData.
Result<std::shared_ptr<NVCmdExecuteStandardProcess>> NVCmdExecuteStandardProcess::initWithContext(
    const NVEmvTransContext& context) {
    return fromPackage<NVCmdExecuteStandardProcess, &NVCmdExecuteStandardProcess::transData>(context);
}

Result<std::shared_ptr<NVCmdSecondaryAuthorization>> NVCmdSecondaryAuthorization::initWithRequest(
    const NVSecondIssuanceRequest& request) {
    return fromPackage<NVCmdSecondaryAuthorization, &NVCmdSecondaryAuthorization::transData>(request);
}

// Returned by value, unlike the shared pointers the other builders return.
NVCmdEmvProcessEnd NVCmdEmvProcessEnd::initWithEndState(std::uint8_t endState) {
    NVCmdEmvProcessEnd command;
    command.endState = endState;
    return command;
}

// true sends 0x00 and false sends 0x01.
NVCmdEmvProcessEnd NVCmdEmvProcessEnd::initWithState(bool success) { return initWithEndState(success ? 0x00 : 0x01); }

// The packed input info becomes tagData; a pack error is returned instead of a command.
Result<std::shared_ptr<NVCmdQPBOCProcess>> NVCmdQPBOCProcess::initWithInputInfo(const NVQpbocInputInfo& input) {
    return fromPackage<NVCmdQPBOCProcess, &NVCmdQPBOCProcess::tagData>(input);
}

}  // namespace mx
