/*
 * Gives the emulated reader its security commands: PIN entry with and without the keypad, key
 * loading, encryption and decryption, and MACs. Each is a route that reaches this object through a
 * weak pointer. Keys come from MxKeyStore::commandKey, and handlers wipe keys, PINs and clear
 * blocks after use. A keypad entry with no keys queued sends no answer at first. It then ends
 * through keys(), through the time-out in timeOut(), or silently through a reset. The waiting
 * entry, the queue of typed keys, the entry count and any running MAC chain are shared under
 * mutex_.
 */
#include "sim/readers/mx/MxSecurityReader.h"

#include <openssl/crypto.h>

#include "sim/readers/mx/MxBody.h"
#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// OPENSSL_cleanse overwrites the memory in a way the compiler may not drop as a dead store.
void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}
void wipe(Bytes& b) {
    if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
}

// Zero-pads to a multiple of eight bytes for the block cipher: 13 bytes become 16, while 8 and 0
// stay as they are.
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
    // Only digit bytes are kept, so any other byte left in the symbol is skipped.
    for (std::uint8_t b : symbol) {
        if (b >= '0' && b <= '9') digits.push_back(static_cast<char>(b));
    }
    return digits;
}

}  // namespace

std::shared_ptr<MxSecurityReader> MxSecurityReader::install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                            std::shared_ptr<MxKeyStore> store,
                                                            std::shared_ptr<MxTagStore> tags) {
    // A missing tag store becomes an empty one; the key store gets no such default.
    if (!tags) tags = std::make_shared<MxTagStore>();
    std::shared_ptr<MxSecurityReader> security(new MxSecurityReader(std::move(store), std::move(tags)));
    security->installRoutes(reader);
    return security;
}

void MxSecurityReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxSecurityReader> weak = shared_from_this();
    reader_ = reader;
    // This runs before 1D08's route. It drops the waiting entry without an answer, so later keys
    // go to the queue and the entry's pending time-out no longer finds its token.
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

// Keys typed with no entry waiting are queued, oldest first, for the next 1A01. Otherwise the
// waiting entry is taken out under the lock, so keys and a time-out cannot both answer it. The
// answer is then built and sent with the lock released.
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
    MxReply reply = entryAnswer(waiting->command, typed);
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

// Absent fields read as zero or empty, and the request is refused only when atEnd fails. The
// management type, padding input, enter-key flag and display text are read but not kept.
std::optional<MxSecurityReader::PinRequest> MxSecurityReader::readPinRequest(ByteView body, bool withKeypad) {
    // Key index, management type, account input type, the account (20 bytes, "F" filled), the
    // outside key (variable), the longest PIN, the padding input (10 bytes); then, for an entry
    // on the keypad, the enter-key flag, the key time-out and the text to show (variable), or,
    // without the keypad, the PIN itself (variable).
    MxBody in(body);
    PinRequest request;
    request.keyIndex = in.byte().value_or(0);
    (void)in.byte();
    request.acctInputType = in.byte().value_or(0);
    request.acctSymbol = in.fixedTrimmed(20, 'F').value_or(Bytes{});
    request.wkBody = in.variable().value_or(Bytes{});
    request.inputMaxLen = in.byte().value_or(0);
    (void)in.fixed(10);
    if (withKeypad) {
        (void)in.byte();
        request.timeout = in.byte().value_or(0);
        (void)in.variable();
    } else {
        request.plainPin = in.variable().value_or(Bytes{});
    }
    if (!in.atEnd()) return std::nullopt;
    return request;
}

// Counts parsed 1A01 requests, whether answered from the queue or left waiting; 1A16 requests are
// not counted.
std::size_t MxSecurityReader::pinEntries() const {
    std::lock_guard lock(mutex_);
    return pinEntries_;
}

// Forms a format 0 block from the PIN and the account digits, then encrypts it in ECB mode with
// the command key. It gives no result when there is no key or the block cannot be formed.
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
    auto command = readPinRequest(request.body, true);
    if (!command) return MxReply::withCode("01");
    Typed typed;
    {
        std::lock_guard lock(mutex_);
        ++pinEntries_;
        // Each waiting entry gets a fresh token. A time-out of 0, or a reader already gone,
        // schedules nothing, so the entry waits for keys or a reset. A new entry replaces one
        // still waiting, and the replaced one never answers.
        if (typed_.empty()) {
            // Waits for keys, at most the entry's key time-out; then the reader's own "07".
            const std::uint64_t token = ++nextToken_;
            waiting_ = Waiting{request, *command, token};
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

// A cancel sends only the cancel key and 0. Otherwise the digits are cut to the longest PIN
// allowed (a negative limit counts as 0): typed 123456 with a limit of 4 encrypts 1234 with length
// byte 4. The answer is the enter key, that length, the block and the store's next KSN. With no
// key, the answer code is kMxKeyNoKey.
MxReply MxSecurityReader::entryAnswer(const PinRequest& command, Typed& typed) {
    if (typed.end == MxKeyEnd::cancel) {
        wipe(typed.digits);
        return MxReply::answer(Bytes{kMxKeyCancel, 0x00});
    }
    std::string pin = typed.digits.substr(0, static_cast<std::size_t>(std::max(0, command.inputMaxLen)));
    wipe(typed.digits);
    auto block = pinBlock(command.keyIndex, command.wkBody, command.acctInputType, command.acctSymbol, pin);
    const auto length = static_cast<std::uint8_t>(pin.size());
    wipe(pin);
    if (!block) return MxReply::withCode(kMxKeyNoKey);
    Bytes payload{kMxKeyEnter, length};
    payload.insert(payload.end(), block->begin(), block->end());
    const Bytes ksn = store_->nextKsn();
    payload.insert(payload.end(), ksn.begin(), ksn.end());
    return MxReply::answer(std::move(payload));
}

// Acts only if the same entry is still waiting. A timer from an entry already answered, reset or
// replaced carries an older token and does nothing.
void MxSecurityReader::timeOut(std::uint64_t token) {
    std::optional<Waiting> waiting;
    {
        std::lock_guard lock(mutex_);
        if (!waiting_ || waiting_->token != token) return;
        waiting.swap(waiting_);
    }
    if (auto reader = reader_.lock()) reader->respond(waiting->request, MxReply::withCode("07"));
}

// The PIN arrives in the body, so this answers at once. It sends status 0 with the block and next
// KSN, or status 1 alone under answer code "00".
MxReply MxSecurityReader::pinWithoutKeypad(const MxRequest& request) {
    auto command = readPinRequest(request.body, false);
    if (!command) return MxReply::withCode("01");
    std::string pin(command->plainPin.begin(), command->plainPin.end());
    wipe(command->plainPin);
    auto block = pinBlock(command->keyIndex, command->wkBody, command->acctInputType, command->acctSymbol, pin);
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
    // The key's variable field starts at offset 2, and rest is where the bytes after it begin;
    // body[0] is never read. With a 16-byte key, rest is 20. A 20-byte body loads a master key, 21
    // bytes a main key without a check value, and a longer body a main key whose check value
    // starts at 21.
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
    // Key type (01 to 04), main key index, working key index, the key (variable), and the check
    // value (variable) when the host asks for the check.
    MxBody body(request.body);
    auto type = body.byte();
    auto mainIndex = body.byte();
    auto workingIndex = body.byte();
    auto data = body.variable();
    std::optional<Bytes> checkValue;
    // A check value is passed only when bytes remain after the key. Key types 1 to 4 become the
    // store's 0 to 3.
    if (!body.atEnd()) checkValue = body.variable();
    if (!body.atEnd() || *type < 0x01 || *type > 0x04) return MxReply::withCode("01");
    auto load = store_->loadWorking(*type - 1, *mainIndex, *workingIndex, *data, checkValue);
    Bytes payload = text(load.code);
    payload.insert(payload.end(), load.checkValue.begin(), load.checkValue.end());
    return MxReply::answer(std::move(payload));
}

MxReply MxSecurityReader::cipher(const MxRequest& request) {
    // Both directions share the layout: key index, mode, data (variable), outside key (variable),
    // initial value (8 bytes).
    MxBody body(request.body);
    auto keyIndex = body.byte();
    auto modeByte = body.byte();
    auto input = body.variable();
    auto outside = body.variable();
    auto cbcInit = body.fixed(8);
    if (!body.atEnd()) return MxReply::withCode("01");
    const std::uint8_t mode = *modeByte;
    // Modes 01 and 02 encrypt and modes 03 and 04 decrypt; the even modes use CBC with the given
    // initial value and the odd modes use ECB. Adding 10 keeps the mode but uses only the key's
    // first 8 bytes, so 12 is CBC encryption with a single-length key. An unknown mode, no key or
    // a failed cipher gives code 00 01 and an empty result.
    const bool encrypt = mode == 0x01 || mode == 0x02 || mode == 0x11 || mode == 0x12;
    const bool decrypt = mode == 0x03 || mode == 0x04 || mode == 0x13 || mode == 0x14;
    auto key = store_->commandKey(*keyIndex, *outside);
    Bytes result;
    Bytes code{0x00, 0x00};
    if (!key || (!encrypt && !decrypt)) {
        code = {0x00, 0x01};
    } else {
        Bytes k = (mode & 0x10) ? Bytes(key->begin(), key->begin() + 8) : *key;
        const bool chained = mode == 0x02 || mode == 0x04 || mode == 0x12 || mode == 0x14;
        const Bytes data = padded(*input);
        auto out = chained ? mxcrypto::cbc(k, *cbcInit, data, encrypt) : mxcrypto::ecb(k, data, encrypt);
        wipe(k);
        if (out) {
            result = std::move(*out);
        } else {
            code = {0x00, 0x01};
        }
    }
    if (key) wipe(*key);
    Bytes payload{*keyIndex, code[0], code[1]};
    const Bytes field = mxVariable(result);
    payload.insert(payload.end(), field.begin(), field.end());
    return MxReply::answer(std::move(payload));
}

// The status follows the key index as ASCII: "00" for success, "01" when no MAC is formed, "02"
// when there is no key. "01" covers an unknown indication and a last block with no chain.
MxReply MxSecurityReader::mac(const MxRequest& request, bool withIndication) {
    // Key index, key type, algorithm, block flag, data, outside key[, indication].
    MxBody body(request.body);
    const std::int32_t keyIndex = body.byte().value_or(0);
    (void)body.byte();                                       // management type
    const std::uint8_t algorithm = body.byte().value_or(0);  // the code byte itself
    const std::uint8_t flag = body.byte().value_or(0);
    Bytes data = body.variable().value_or(Bytes{});
    const Bytes outside = body.variable().value_or(Bytes{});
    const Bytes indication = withIndication ? body.variable().value_or(Bytes{}) : Bytes{};
    if (!body.atEnd()) return MxReply::withCode("01");
    if (withIndication) {
        // For 1A08, the bytes the indicated tags cover are appended to the data before the MAC.
        auto covered = tags_->indicated(indication);
        if (!covered) return MxReply::answer(Bytes{static_cast<std::uint8_t>(keyIndex), '0', '1'});
        data.insert(data.end(), covered->begin(), covered->end());
    }
    auto key = store_->commandKey(keyIndex, outside);
    if (!key) return MxReply::answer(Bytes{static_cast<std::uint8_t>(keyIndex), '0', '2'});

    std::optional<Bytes> mac;
    {
        std::lock_guard lock(mutex_);
        // Flag 01 adds the data to a chain and answers "00" alone; the chain keeps the key and
        // algorithm of its first block. Flag 02 adds the last block and finishes the chain. Any
        // other flag drops the chain and computes the MAC over this data alone.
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
