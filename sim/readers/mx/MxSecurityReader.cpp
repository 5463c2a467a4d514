#include "sim/readers/mx/MxSecurityReader.h"

#include <openssl/crypto.h>

#include "sdk/mx/device/CryptoCommands.h"
#include "sdk/mx/device/KeyLoadingCommands.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}
void wipe(Bytes& b) {
    if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
}

Bytes padded(ByteView data) {
    Bytes out(data.begin(), data.end());
    out.resize((out.size() + 7) / 8 * 8, 0x00);
    return out;
}

// The account digits of a PIN entry: the account itself for input type 0 (its "F" padding
// dropped); type 1 carries only a hash and type 2 nothing, so the block is formed without one.
std::string accountDigits(std::int32_t acctInputType, ByteView symbol) {
    if (acctInputType != 0) return {};
    std::string digits;
    for (std::uint8_t b : symbol) {
        if (b >= '0' && b <= '9') digits.push_back(static_cast<char>(b));
    }
    return digits;
}

}  // namespace

std::shared_ptr<MxSecurityReader> MxSecurityReader::install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                            std::shared_ptr<MxKeyStore> store,
                                                            std::shared_ptr<MxTagStore> tags) {
    if (!tags) tags = std::make_shared<MxTagStore>();
    std::shared_ptr<MxSecurityReader> security(new MxSecurityReader(std::move(store), std::move(tags)));
    security->installRoutes(reader);
    return security;
}

void MxSecurityReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxSecurityReader> weak = shared_from_this();
    reader_ = reader;
    reader->onReset([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->waiting_.reset();  // the entry ends without an answer
        }
    });
    auto route = [&](const char* code, std::function<MxReply(MxSecurityReader&, const MxRequest&)> handler) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            return self ? handler(*self, request) : MxReply::withCode("01");
        });
    };
    route("1A01", [](MxSecurityReader& s, const MxRequest& r) { return s.pinEntry(r); });
    route("1A02", [](MxSecurityReader& s, const MxRequest& r) { return s.loadMainOrMaster(r); });
    route("1A03", [](MxSecurityReader& s, const MxRequest& r) { return s.cipher(r); });
    route("1A04", [](MxSecurityReader& s, const MxRequest& r) { return s.mac(r, false); });
    route("1A05", [](MxSecurityReader& s, const MxRequest& r) { return s.loadWorking(r); });
    route("1A08", [](MxSecurityReader& s, const MxRequest& r) { return s.mac(r, true); });
    route("1A16", [](MxSecurityReader& s, const MxRequest& r) { return s.pinWithoutKeypad(r); });
}

void MxSecurityReader::keys(std::string digits, MxKeyEnd end) {
    std::optional<Waiting> waiting;
    Typed typed{std::move(digits), end};
    {
        std::lock_guard lock(mutex_);
        if (!waiting_) {
            typed_.push_back(std::move(typed));
            return;
        }
        waiting.swap(waiting_);
    }
    MxReply reply = entryAnswer(*waiting->command, typed);
    if (auto reader = reader_.lock()) reader->respond(waiting->request, std::move(reply));
}

bool MxSecurityReader::isWaitingForKeys() const {
    std::lock_guard lock(mutex_);
    return waiting_.has_value();
}

std::size_t MxSecurityReader::queuedEntries() const {
    std::lock_guard lock(mutex_);
    return typed_.size();
}

std::size_t MxSecurityReader::pinEntries() const {
    std::lock_guard lock(mutex_);
    return pinEntries_;
}

std::optional<Bytes> MxSecurityReader::pinBlock(std::int32_t keyIndex, ByteView outsideKey, std::int32_t acctInputType,
                                                ByteView acctSymbol, const std::string& pin) {
    auto key = store_->commandKey(keyIndex, outsideKey);
    if (!key) return std::nullopt;
    auto clear = mxcrypto::pinBlockFormat0(pin, accountDigits(acctInputType, acctSymbol));
    if (!clear) return std::nullopt;
    auto block = mxcrypto::ecb(*key, *clear, true);
    wipe(*clear);
    wipe(*key);
    return block;
}

MxReply MxSecurityReader::pinEntry(const MxRequest& request) {
    auto command = MxReaderEmulator::decode<mx::NVCmdStartStandardPinInput>(request);
    Typed typed;
    {
        std::lock_guard lock(mutex_);
        ++pinEntries_;
        if (typed_.empty()) {
            // Waits for keys, at most the entry's key time-out; then the reader's own "07".
            const std::uint64_t token = ++nextToken_;
            waiting_ = Waiting{request, command, token};
            if (auto reader = reader_.lock(); reader && command->timeout > 0) {
                std::weak_ptr<MxSecurityReader> weak = weak_from_this();
                reader->after(std::chrono::seconds(command->timeout), [weak, token] {
                    if (auto self = weak.lock()) self->timeOut(token);
                });
            }
            return MxReply{.silent = true};
        }
        typed = std::move(typed_.front());
        typed_.pop_front();
    }
    return entryAnswer(*command, typed);
}

MxReply MxSecurityReader::entryAnswer(const mx::NVCmdStartStandardPinInput& command, Typed& typed) {
    if (typed.end == MxKeyEnd::cancel) {
        wipe(typed.digits);
        return MxReply::answer(Bytes{kMxKeyCancel, 0x00});
    }
    std::string pin = typed.digits.substr(0, static_cast<std::size_t>(std::max(0, command.inputMaxLen)));
    wipe(typed.digits);
    auto block = pinBlock(command.keyIndex, command.wkBody.value_or(Bytes{}), command.acctInputType,
                          command.acctSymbol.value_or(Bytes{}), pin);
    const auto length = static_cast<std::uint8_t>(pin.size());
    wipe(pin);
    if (!block) return MxReply::withCode(kMxKeyNoKey);
    Bytes payload{kMxKeyEnter, length};
    payload.insert(payload.end(), block->begin(), block->end());
    const Bytes ksn = store_->nextKsn();
    payload.insert(payload.end(), ksn.begin(), ksn.end());
    return MxReply::answer(std::move(payload));
}

void MxSecurityReader::timeOut(std::uint64_t token) {
    std::optional<Waiting> waiting;
    {
        std::lock_guard lock(mutex_);
        if (!waiting_ || waiting_->token != token) return;
        waiting.swap(waiting_);
    }
    if (auto reader = reader_.lock()) reader->respond(waiting->request, MxReply::withCode("07"));
}

MxReply MxSecurityReader::pinWithoutKeypad(const MxRequest& request) {
    auto command = MxReaderEmulator::decode<mx::NVCmdPinInputWithoutKeyboard>(request);
    Bytes plain = command->plainPin.value_or(Bytes{});
    std::string pin(plain.begin(), plain.end());
    wipe(plain);
    auto block = pinBlock(command->keyIndex, command->wkBody.value_or(Bytes{}), command->acctInputType,
                          command->acctSymbol.value_or(Bytes{}), pin);
    wipe(pin);
    if (!block) return MxReply::answer(Bytes{0x01});  // status 1: no block
    Bytes payload{0x00};
    payload.insert(payload.end(), block->begin(), block->end());
    const Bytes ksn = store_->nextKsn();
    payload.insert(payload.end(), ksn.begin(), ksn.end());
    return MxReply::answer(std::move(payload));
}

MxReply MxSecurityReader::loadMainOrMaster(const MxRequest& request) {
    // KEK type, index, the key as a variable field; a main key adds the transport index and may
    // add a check value (variable).
    const ByteView body = request.body;
    if (body.size() < 2) return MxReply::withCode("01");
    auto cipher = mxVariableField(body.subspan(2));
    if (!cipher) return MxReply::withCode("01");
    const std::size_t rest = 4 + cipher->size();
    MxKeyStore::Load load;
    if (body.size() == rest) {
        load = store_->loadMaster(body[1], *cipher);
    } else {
        std::optional<Bytes> check;
        if (body.size() > rest + 1) {
            check = mxVariableField(body.subspan(rest + 1));
            if (!check) return MxReply::withCode("01");
        }
        load = store_->loadMain(body[1], *cipher, body[rest], check);
    }
    Bytes payload = text(load.code);
    payload.insert(payload.end(), load.checkValue.begin(), load.checkValue.end());
    return MxReply::answer(std::move(payload));
}

MxReply MxSecurityReader::loadWorking(const MxRequest& request) {
    auto command = MxReaderEmulator::decode<mx::NVCmdLoadWorkingKeyAndVerify>(request);
    if (!command->data) return MxReply::withCode("01");
    auto load = store_->loadWorking(command->type, command->mainKeyIndex, command->workingKeyIndex, *command->data,
                                    command->checkValue);
    Bytes payload = text(load.code);
    payload.insert(payload.end(), load.checkValue.begin(), load.checkValue.end());
    return MxReply::answer(std::move(payload));
}

MxReply MxSecurityReader::cipher(const MxRequest& request) {
    // Both directions share the layout: key index, mode, data, outside key, initial value.
    auto command = MxReaderEmulator::decode<mx::NVCmdEncrypt>(request);
    if (request.body.size() < 2) return MxReply::withCode("01");
    const std::uint8_t mode = request.body[1];
    const bool encrypt = mode == 0x01 || mode == 0x02 || mode == 0x11 || mode == 0x12;
    const bool decrypt = mode == 0x03 || mode == 0x04 || mode == 0x13 || mode == 0x14;
    auto key = store_->commandKey(command->keyIndex, command->wk.value_or(Bytes{}));
    Bytes result;
    Bytes code{0x00, 0x00};
    if (!key || (!encrypt && !decrypt)) {
        code = {0x00, 0x01};
    } else {
        Bytes k = (mode & 0x10) ? Bytes(key->begin(), key->begin() + 8) : *key;
        const bool chained = mode == 0x02 || mode == 0x04 || mode == 0x12 || mode == 0x14;
        const Bytes data = padded(command->input.value_or(Bytes{}));
        auto out = chained ? mxcrypto::cbc(k, command->cbcInit.value_or(Bytes{}), data, encrypt)
                           : mxcrypto::ecb(k, data, encrypt);
        wipe(k);
        if (out) {
            result = std::move(*out);
        } else {
            code = {0x00, 0x01};
        }
    }
    if (key) wipe(*key);
    Bytes payload{static_cast<std::uint8_t>(command->keyIndex), code[0], code[1]};
    const Bytes length = mxBcdLength(result.size());
    payload.insert(payload.end(), length.begin(), length.end());
    payload.insert(payload.end(), result.begin(), result.end());
    return MxReply::answer(std::move(payload));
}

MxReply MxSecurityReader::mac(const MxRequest& request, bool withIndication) {
    // Key index, key type, algorithm, block flag, data, outside key[, indication].
    std::int32_t keyIndex = 0;
    std::uint8_t algorithm = 0;
    std::uint8_t flag = 0;
    Bytes data;
    Bytes outside;
    if (withIndication) {
        auto command = MxReaderEmulator::decode<mx::NVCmdCalMacDataFromPos>(request);
        keyIndex = command->keyIndex;
        flag = command->blockFlag;
        data = command->macData.value_or(Bytes{});
        auto covered = tags_->indicated(command->indicativeContent.value_or(Bytes{}));
        if (!covered) return MxReply::answer(Bytes{static_cast<std::uint8_t>(keyIndex), '0', '1'});
        data.insert(data.end(), covered->begin(), covered->end());
        outside = command->key.value_or(Bytes{});
    } else {
        auto command = MxReaderEmulator::decode<mx::NVCmdCalcMac>(request);
        keyIndex = command->keyIndex;
        flag = command->blockFlag;
        data = command->macData.value_or(Bytes{});
        outside = command->key.value_or(Bytes{});
    }
    if (request.body.size() < 3) return MxReply::withCode("01");
    algorithm = request.body[2];  // the code byte itself
    auto key = store_->commandKey(keyIndex, outside);
    if (!key) return MxReply::answer(Bytes{static_cast<std::uint8_t>(keyIndex), '0', '2'});

    std::optional<Bytes> mac;
    {
        std::lock_guard lock(mutex_);
        if (flag == 0x01) {  // more blocks follow
            if (!chain_) chain_.emplace(*key, algorithm);
            chain_->update(data);
        } else if (flag == 0x02) {  // the last block of a chain
            if (chain_) {
                chain_->update(data);
                mac = chain_->finish();
            }
            chain_.reset();
        } else {
            chain_.reset();
            mac = mxcrypto::mac(*key, algorithm, data);
        }
    }
    wipe(*key);
    Bytes payload{static_cast<std::uint8_t>(keyIndex), '0', '0'};
    if (flag == 0x01) return MxReply::answer(std::move(payload));  // nothing to report yet
    if (!mac) return MxReply::answer(Bytes{static_cast<std::uint8_t>(keyIndex), '0', '1'});
    payload.insert(payload.end(), mac->begin(), mac->end());
    const Bytes ksn = store_->nextKsn();
    payload.insert(payload.end(), ksn.begin(), ksn.end());
    return MxReply::answer(std::move(payload));
}

}  // namespace sim
