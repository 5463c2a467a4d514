/*
 * Serves the EMV commands of the emulated reader through routes that install registers, each of
 * which locks mutex_ and works on the shared state: the card, the scripted results and the
 * per-transaction tag map data_. openTransaction fills data_ from a context and the wall clock,
 * generateArqc and buildDataBlock add the cryptogram and DF78 to it, and value() answers a tag
 * from data_ first, then from card and terminal facts gated by the stop reached. answerTlv and
 * emvAnswer turn those values into the reply payload. The routes hold only a weak pointer, so once
 * the kernel is gone they answer "01".
 */
#include "sim/readers/mx/MxEmvReader.h"

#include <openssl/rand.h>

#include <ctime>

#include "platform/core/Clock.h"
#include "sim/readers/mx/MxCrypto.h"

namespace sim {

namespace {

// The 21 tags of field 55, in the order the data block carries them.
constexpr std::uint32_t kField55Tags[] = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95,   0x9A,
                                          0x9C,   0x9F02, 0x5F2A, 0x82,   0x9F1A, 0x9F03, 0x9F33,
                                          0x9F34, 0x9F35, 0x9F1E, 0x84,   0x9F09, 0x9F41, 0x9F63};

// Digits packed two to a byte, padded with F to `bytes` (or, with `bytes` 0, to whole bytes).
Bytes packDigits(const std::string& digits, std::size_t bytes = 0) {
    // Example: "12345" with bytes 0 becomes "12345F", giving 12 34 5F. A 19-digit PAN with bytes
    // 10 gains one F and gives 10 bytes. Longer input is not cut.
    std::string text = digits;
    if (text.size() % 2 != 0) text.push_back('F');
    if (bytes != 0 && text.size() < bytes * 2) text.append(bytes * 2 - text.size(), 'F');
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // Letters from 'A' map to 10 and up, so the separator 'D' of tag 57 and the padding 'F'
        // become nibbles D and F.
        auto nibble = [](char c) { return static_cast<std::uint8_t>(c >= 'A' ? c - 'A' + 10 : c - '0'); };
        out.push_back(static_cast<std::uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1])));
    }
    return out;
}

// A number as `bytes` bytes of packed decimal digits (format n), zeros on the left.
Bytes numeric(std::uint64_t value, std::size_t bytes) {
    Bytes out(bytes, 0);
    // Fills from the last byte, two digits a byte. numeric(156, 2) gives 01 56. Digits beyond 2 ×
    // bytes are dropped.
    for (std::size_t i = bytes; i-- > 0;) {
        const auto low = static_cast<std::uint8_t>(value % 10);
        value /= 10;
        const auto high = static_cast<std::uint8_t>(value % 10);
        value /= 10;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return out;
}

// The raw characters with no terminator, e.g. "00" becomes 30 30.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(std::initializer_list<ByteView> parts) {
    Bytes out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

MxReply emvAnswer(const Bytes& tlv) {
    // The reply payload is the length from mxBcdLength followed by the TLV, so an empty TLV still
    // carries its length.
    Bytes payload = mxBcdLength(tlv.size());
    payload.insert(payload.end(), tlv.begin(), tlv.end());
    return MxReply::answer(std::move(payload));
}

std::tm localNow() {
    // Wall time from platform::wallNow, broken into local calendar fields by the POSIX
    // localtime_r.
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::wallNow());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

MxEmvKeys MxEmvKeys::generated() {
    MxEmvKeys keys{Bytes(16), Bytes(16), Bytes(16)};
    for (Bytes* key : {&keys.arqcKey, &keys.dataKey, &keys.macKey}) {
        // A key whose RAND_bytes call fails is filled with sixteen 0x5A bytes.
        if (RAND_bytes(key->data(), static_cast<int>(key->size())) != 1) key->assign(16, 0x5A);
    }
    return keys;
}

std::shared_ptr<MxEmvReader> MxEmvReader::install(const std::shared_ptr<MxReaderEmulator>& reader, MxEmvKeys keys,
                                                  MxEmvCard card) {
    // The constructor is private and installRoutes calls shared_from_this, so the kernel must be
    // owned by a shared_ptr before its routes are installed.
    std::shared_ptr<MxEmvReader> kernel(new MxEmvReader(std::move(keys), std::move(card)));
    kernel->installRoutes(reader);
    return kernel;
}

void MxEmvReader::installRoutes(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::weak_ptr<MxEmvReader> weak = shared_from_this();
    // `reader` is captured by reference only for the calls below. Each installed handler keeps
    // just `weak` and the member pointer.
    auto route = [&](const char* code, MxReply (MxEmvReader::*handler)(const MxRequest&)) {
        reader->route(code, [weak, handler](const MxRequest& request) {
            auto self = weak.lock();
            return self ? ((*self).*handler)(request) : MxReply::withCode("01");
        });
    };
    route("1C04", &MxEmvReader::transData);
    route("1C05", &MxEmvReader::executeStep);
    route("1C06", &MxEmvReader::secondIssuance);
    route("1C07", &MxEmvReader::processEnd);
    route("1C08", &MxEmvReader::qpboc);
    // A cancel and reset ends the transaction under way, as an end command would (without one).
    reader->onReset([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            // Only open_ is cleared here. data_ and stop_ stay until the next openTransaction, so
            // 1C04 can still read the ended run's values.
            self->open_ = false;
        }
    });
}

void MxEmvReader::setCard(MxEmvCard card) {
    std::lock_guard lock(mutex_);
    card_ = std::move(card);
}

void MxEmvReader::setStepResult(int indicator, std::optional<std::uint8_t> result) {
    std::lock_guard lock(mutex_);
    if (result) {
        // Erasing the entry makes executeStep fall back to its default (3 at the online request,
        // else 0).
        stepResults_[indicator] = *result;
    } else {
        stepResults_.erase(indicator);
    }
}

void MxEmvReader::setSecondIssuanceResult(std::optional<std::uint8_t> result) {
    std::lock_guard lock(mutex_);
    secondIssuanceResult_ = result;
}

void MxEmvReader::setQpbocResult(std::uint8_t result) {
    std::lock_guard lock(mutex_);
    // qpboc reads 0 as a TC and any other value as an ARQC, and sends the value itself as DF75.
    qpbocResult_ = result;
}

void MxEmvReader::setTerminal(Bytes terminalAndPsam, std::string ifdSerial) {
    std::lock_guard lock(mutex_);
    terminalAndPsam_ = std::move(terminalAndPsam);
    ifdSerial_ = std::move(ifdSerial);
}

std::vector<Bytes> MxEmvReader::contexts() const {
    // The accessors copy under the mutex, so a test thread can read them while routes run.
    std::lock_guard lock(mutex_);
    return contexts_;
}

std::vector<Bytes> MxEmvReader::secondIssuances() const {
    std::lock_guard lock(mutex_);
    return secondIssuances_;
}

std::vector<std::uint8_t> MxEmvReader::endStates() const {
    std::lock_guard lock(mutex_);
    return endStates_;
}

std::optional<Bytes> MxEmvReader::lastDataBlock() const {
    std::lock_guard lock(mutex_);
    return lastDataBlock_;
}

std::optional<Bytes> MxEmvReader::lastField55() const {
    std::lock_guard lock(mutex_);
    return lastField55_;
}

bool MxEmvReader::transactionOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

// --- The transaction

void MxEmvReader::openTransaction(const MxTlvList& context) {
    // Called with mutex_ held, from executeStep and qpboc. It resets stop_ and data_ and advances
    // both the card's ATC and the 9F41 counter.
    open_ = true;
    stop_ = -1;
    data_.clear();
    ++card_.atc;
    ++transactionCounter_;
    auto fromContext = [&](std::uint32_t tag, Bytes fallback) {
        const Bytes* v = mxTlvFind(context, tag);
        data_[tag] = v != nullptr ? *v : std::move(fallback);
    };
    // Absent amounts default to six zero bytes, and absent 9C and DF7C to one zero byte.
    fromContext(0x9F02, Bytes(6, 0));
    fromContext(0x9F03, Bytes(6, 0));
    fromContext(0x9C, Bytes{0x00});
    fromContext(0xDF7C, Bytes{0x00});
    const std::tm tm = localNow();
    // tm_year counts from 1900 and tm_mon from 0. So 31 December 2029 becomes 29 12 31, one packed
    // byte each.
    data_[0x9A] =
        concat({numeric(static_cast<unsigned>(tm.tm_year % 100), 1), numeric(static_cast<unsigned>(tm.tm_mon + 1), 1),
                numeric(static_cast<unsigned>(tm.tm_mday), 1)});
    data_[0x9F21] = concat({numeric(static_cast<unsigned>(tm.tm_hour), 1), numeric(static_cast<unsigned>(tm.tm_min), 1),
                            numeric(static_cast<unsigned>(tm.tm_sec), 1)});
    // Big-endian: an ATC of 0x0011 gives 00 11.
    data_[0x9F36] = Bytes{static_cast<std::uint8_t>(card_.atc >> 8), static_cast<std::uint8_t>(card_.atc)};
    // Eight digits in four bytes: counter 1 gives 00 00 00 01.
    data_[0x9F41] = numeric(transactionCounter_, 4);
    // The unpredictable number: the counter under the data key, so runs repeat exactly.
    Bytes seed = concat({data_[0x9F36], data_[0x9F41], Bytes{0x55, 0xAA}});
    // The seed is 2 + 4 + 2 = 8 bytes, one DES block. If encryption fails, the number falls back
    // to zeros. Only the first four bytes are kept.
    Bytes unpredictable = mxcrypto::ecb(keys_.dataKey, seed, true).value_or(Bytes(8, 0));
    unpredictable.resize(4);
    data_[0x9F37] = unpredictable;
    const Bytes* forced = mxTlvFind(context, 0xDF72);
    // Terminal verification results: "merchant forced transaction online" (byte 4, bit 4).
    data_[0x95] = Bytes{0x00, 0x00, 0x00,
                        static_cast<std::uint8_t>(forced && !forced->empty() && (*forced)[0] ? 0x08 : 0x00), 0x00};
    data_[0x9B] = Bytes{0xE8, 0x00};
    data_[0x9F34] = Bytes{0x42, 0x03, 0x00};  // enciphered PIN verified online
}

void MxEmvReader::generateArqc() {
    // The card's risk data in the order of its first GENERATE AC data object list.
    const Bytes cdol = concat({data_[0x9F02], data_[0x9F03], numeric(156, 2), data_[0x95], numeric(156, 2), data_[0x9A],
                               data_[0x9C], data_[0x9F37], card_.aip, data_[0x9F36], card_.iad});
    // An 8-byte MAC, or eight zero bytes if mxcrypto fails. 0x80 marks an ARQC, which executeStep
    // may overwrite.
    data_[0x9F26] = mxcrypto::mac(keys_.arqcKey, 0x03, cdol).value_or(Bytes(8, 0));
    data_[0x9F27] = Bytes{0x80};
}

void MxEmvReader::buildDataBlock() {
    Bytes field55;
    // Only tags value() holds now are written, so field 55 can carry fewer than the 21 tags.
    for (std::uint32_t tag : kField55Tags) {
        if (auto v = value(tag)) mxTlvAppend(field55, tag, *v);
    }
    lastField55_ = field55;
    Bytes padded = field55;
    // Rounded up to whole 8-byte blocks: 75 bytes become 80. An aligned length gets no extra
    // block.
    padded.resize((padded.size() + 7) / 8 * 8, 0x00);
    const Bytes cipher = mxcrypto::ecb(keys_.dataKey, padded, true).value_or(Bytes{});

    const Bytes pan = packDigits(card_.pan, 10);
    // The input is 4 + 2 + 2 = 8 bytes, one block. It is cut to four bytes, as the block's random.
    Bytes random = mxcrypto::ecb(keys_.dataKey, concat({data_[0x9F37], data_[0x9F36], Bytes{0x01, 0x02}}), true)
                       .value_or(Bytes(8, 0));
    random.resize(4);
    const std::string yymm = card_.expiry.substr(0, 4);
    Bytes block = concat({pan, random, text(yymm), terminalAndPsam_, mxBcdLength(cipher.size()), cipher});
    // The random reversed: 11 22 33 44 becomes 44 33 22 11. It is sent after the MAC as well as
    // fed into it.
    const Bytes macRandom = {random[3], random[2], random[1], random[0]};
    Bytes mac = mxcrypto::mac(keys_.macKey, 0x01, concat({block, macRandom})).value_or(Bytes(8, 0));
    mac.resize(4);
    Bytes panBlock = pan;
    // The packed PAN padded with FF to 16 bytes, two DES blocks.
    panBlock.resize(16, 0xFF);
    const Bytes panCipher = mxcrypto::ecb(keys_.dataKey, panBlock, true).value_or(Bytes{});
    block = concat({block, mac, macRandom, panCipher});
    // Stored as DF78 so that 1C04 and the step answers can return the block.
    data_[0xDF78] = block;
    lastDataBlock_ = block;
}

std::optional<Bytes> MxEmvReader::value(std::uint32_t tag) const {
    // Transaction values in data_ take precedence over the card and terminal facts below.
    if (auto it = data_.find(tag); it != data_.end()) return it->second;
    // Facts of the card and the terminal, held once the application is selected (and, for the
    // card's records, read).
    const bool selected = open_ && stop_ >= kAfterSelection;
    const bool read = open_ && stop_ >= kAfterReadData;
    switch (tag) {
        case 0x4F:
        case 0x84:
            if (selected) return card_.aid;
            break;
        case 0x50:
        case 0x9F12:
            if (selected) return text(card_.label);
            break;
        case 0x82:
            if (selected) return card_.aip;
            break;
        case 0x5A:
            if (read) return packDigits(card_.pan);
            break;
        case 0x5F24:
            if (read) return packDigits(card_.expiry);
            break;
        case 0x5F34:
            if (read) return Bytes{card_.psn};
            break;
        case 0x57:
            // Track-2 style: a 19-digit PAN, D, YYMM, the service code and ten zeros make 37
            // characters, padded with F to 19 bytes.
            if (read) return packDigits(card_.pan + "D" + card_.expiry.substr(0, 4) + card_.serviceCode + "0000000000");
            break;
        case 0x9F09:
            if (read) return Bytes{0x00, 0x30};
            break;
        case 0x9F63:
            if (read) return card_.productInfo;
            break;
        case 0x9F10:
            if (read) return card_.iad;
            break;
        case 0x9F1E:
            // Terminal facts are given whether or not a transaction is open.
            return text(ifdSerial_);
        case 0x9F33:
            return Bytes{0xE0, 0xE1, 0xC8};
        case 0x9F35:
            return Bytes{0x22};
        case 0x9F40:
            return Bytes{0x60, 0x00, 0xF0, 0xA0, 0x01};
        case 0x5F2A:
        case 0x9F1A:
            return numeric(156, 2);
        case 0x9F39:
            return Bytes{0x05};
        default:
            break;
    }
    return std::nullopt;
}

Bytes MxEmvReader::answerTlv(std::uint8_t result, const std::vector<std::uint32_t>& wanted) const {
    Bytes tlv;
    // DF75 always comes first. A wanted DF75 is skipped so it appears once, and wanted tags the
    // kernel lacks are left out without error.
    mxTlvAppend(tlv, 0xDF75, Bytes{result});
    for (std::uint32_t tag : wanted) {
        if (tag == 0xDF75) continue;
        if (auto v = value(tag)) mxTlvAppend(tlv, tag, *v);
    }
    return tlv;
}

// --- Routes

MxReply MxEmvReader::executeStep(const MxRequest& request) {
    auto field = mxVariableField(request.body);
    auto context = field ? mxTlvParse(*field) : std::nullopt;
    if (!context) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    // The raw context is kept even when its indicator is rejected below.
    contexts_.push_back(*field);
    const Bytes* step = mxTlvFind(*context, 0xDF71);
    // DF71 must be exactly one byte. Otherwise -1 fails the check and the request gets "01".
    const int indicator = step && step->size() == 1 ? (*step)[0] : -1;
    if (indicator != kAfterSelection && indicator != kAfterReadData && indicator != kAfterCvm &&
        indicator != kOnlineRequest) {
        return MxReply::withCode("01");
    }
    // A run goes on only to a later stop; a context for the stop it is at or one before starts a
    // new transaction with its own amount, counter and unpredictable number.
    if (!open_ || indicator <= stop_) openTransaction(*context);
    stop_ = indicator;
    std::uint8_t result = indicator == kOnlineRequest ? 3 : 0;
    if (auto it = stepResults_.find(indicator); it != stepResults_.end()) result = it->second;
    // Only results 1 to 3 at the online request produce a cryptogram and DF78.
    if (indicator == kOnlineRequest && result >= 1 && result <= 3) {
        // The first GENERATE AC: the card's answer is the result, a TC for an offline approval,
        // an AAC for a decline, an ARQC for the online request. Any other result at this stop
        // comes before or instead of a cryptogram, so none is given.
        generateArqc();
        if (result == 1) data_[0x9F27] = Bytes{0x40};
        if (result == 2) data_[0x9F27] = Bytes{0x00};
        buildDataBlock();
    }
    std::vector<std::uint32_t> wanted;
    // A missing or unparsable DF35 leaves the list empty, so the answer carries DF75 alone.
    if (const Bytes* tags = mxTlvFind(*context, 0xDF35)) wanted = mxTagList(*tags).value_or(wanted);
    return emvAnswer(answerTlv(result, wanted));
}

MxReply MxEmvReader::secondIssuance(const MxRequest& request) {
    auto field = mxVariableField(request.body);
    auto issuer = field ? mxTlvParse(*field) : std::nullopt;
    if (!issuer) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    secondIssuances_.push_back(*field);
    // Works on data_ as the last transaction left it, whether that transaction is open or ended.
    const Bytes* arc = mxTlvFind(*issuer, 0x8A);
    // Approval needs 8A to be exactly the two characters "00". A scripted result overrides this.
    const bool approved = arc != nullptr && *arc == text("00");
    const std::uint8_t result = secondIssuanceResult_.value_or(approved ? 1 : 4);
    if (arc) data_[0x8A] = *arc;
    if (const Bytes* auth = mxTlvFind(*issuer, 0x91)) data_[0x91] = *auth;
    // Second GENERATE AC: a TC when approved, an AAC otherwise.
    data_[0x9F27] = Bytes{static_cast<std::uint8_t>(result == 1 ? 0x40 : 0x00)};
    // With no 8A, the MAC covers the ATC and unpredictable number alone.
    data_[0x9F26] = mxcrypto::mac(keys_.arqcKey, 0x03, concat({data_[0x9F36], data_[0x9F37], arc ? *arc : Bytes{}}))
                        .value_or(Bytes(8, 0));
    Bytes scripts;
    // Each script template (71, 72) present adds 20 00 00 00 00 to DF31. Without any, an earlier
    // DF31 of the same transaction stays.
    for (std::uint32_t tag : {0x71u, 0x72u}) {
        if (mxTlvFind(*issuer, tag)) scripts.insert(scripts.end(), {0x20, 0x00, 0x00, 0x00, 0x00});
    }
    if (!scripts.empty()) data_[0xDF31] = scripts;
    return emvAnswer(answerTlv(result, {0x9F26, 0x9F27, 0x8A, 0x95, 0x9B, 0x9F36, 0xDF31}));
}

MxReply MxEmvReader::processEnd(const MxRequest& request) {
    std::lock_guard lock(mutex_);
    // An empty body is recorded as 0xFF. The reply is an empty answer.
    endStates_.push_back(request.body.empty() ? 0xFF : request.body[0]);
    open_ = false;
    return MxReply::answer({});
}

MxReply MxEmvReader::transData(const MxRequest& request) {
    auto field = mxVariableField(request.body);
    auto tags = field ? mxTagList(*field) : std::nullopt;
    if (!tags) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    Bytes tlv;
    // Any held tag may be asked for. No DF75 is added here.
    for (std::uint32_t tag : *tags) {
        if (auto v = value(tag)) mxTlvAppend(tlv, tag, *v);
    }
    return emvAnswer(tlv);
}

MxReply MxEmvReader::qpboc(const MxRequest& request) {
    auto field = mxVariableField(request.body);
    auto input = field ? mxTlvParse(*field) : std::nullopt;
    if (!input) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    // Every QPBOC command opens a new transaction and jumps to the online request, so all card
    // facts become readable. No DF78 is built.
    openTransaction(*input);
    stop_ = kOnlineRequest;
    generateArqc();
    data_[0x9F27] = Bytes{static_cast<std::uint8_t>(qpbocResult_ == 0 ? 0x40 : 0x80)};
    std::vector<std::uint32_t> wanted;
    if (const Bytes* tags = mxTlvFind(*input, 0xDF35)) wanted = mxTagList(*tags).value_or(wanted);
    MxReply reply = emvAnswer(answerTlv(qpbocResult_, wanted));
    // data_ outlives the close, so 1C04 can still read this run's values.
    open_ = false;  // a contactless run ends with its one command
    return reply;
}

}  // namespace sim
