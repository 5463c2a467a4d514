/*
 * Emulates the reader's side of an update transfer on route 1D09. State 1 starts a new image, and
 * states 1 and 2 append chunks and answer each with its SHA-1. States 3 and 4 close the transfer
 * with a code the test sets. Scripted per-chunk faults can refuse a chunk or return a digest that
 * does not match. One mutex guards all recorded state, which the accessors return as copies.
 */
#include "sim/readers/mx/MxUpdateReceiver.h"

#include <openssl/sha.h>

#include "sim/readers/mx/MxTlv.h"

namespace sim {

namespace {

// The answer: state, the two code characters and, for a chunk, the 20-byte digest.
MxReply updateAnswer(std::int32_t state, const std::string& code, const Bytes& digest) {
    // The state is sent as its low byte and the code as its ASCII characters.
    Bytes payload{static_cast<std::uint8_t>(state)};
    payload.insert(payload.end(), code.begin(), code.end());
    payload.insert(payload.end(), digest.begin(), digest.end());
    return MxReply::answer(std::move(payload));
}

}  // namespace

std::shared_ptr<MxUpdateReceiver> MxUpdateReceiver::install(const std::shared_ptr<MxReaderEmulator>& reader) {
    std::shared_ptr<MxUpdateReceiver> receiver(new MxUpdateReceiver());
    std::weak_ptr<MxUpdateReceiver> weak = receiver;
    // The route holds a weak pointer so the reader does not keep the receiver alive; once it is
    // gone requests answer 01.
    reader->route("1D09", [weak](const MxRequest& request) {
        auto self = weak.lock();
        return self ? self->receive(request) : MxReply::withCode("01");
    });
    return receiver;
}

void MxUpdateReceiver::setClosingCode(std::string code) {
    std::lock_guard lock(mutex_);
    closingCode_ = std::move(code);
}

void MxUpdateReceiver::setChunkFault(std::size_t index, std::string code) {
    std::lock_guard lock(mutex_);
    faults_[index] = std::move(code);
}

Bytes MxUpdateReceiver::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

std::vector<std::int32_t> MxUpdateReceiver::requestStates() const {
    std::lock_guard lock(mutex_);
    return states_;
}

std::optional<std::int32_t> MxUpdateReceiver::closingState() const {
    std::lock_guard lock(mutex_);
    return closingState_;
}

bool MxUpdateReceiver::installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

MxReply MxUpdateReceiver::receive(const MxRequest& request) {
    // Body: the request state (1 byte), then the content as a variable field.
    if (request.body.empty()) return MxReply::withCode("01");
    const std::int32_t state = request.body[0];
    // A missing or malformed content field answers 01 and, like an empty body, is not recorded in
    // the states.
    auto content = mxVariableField(ByteView(request.body).subspan(1));
    if (!content) return MxReply::withCode("01");
    std::lock_guard lock(mutex_);
    states_.push_back(state);
    if (state == 3 || state == 4) {
        closingState_ = state;
        // Closing marks the image installed only when the closing code is 00; either closing state
        // answers with no digest.
        installed_ = closingCode_ == "00";
        return updateAnswer(state, closingCode_, {});
    }
    // Any other state is recorded but answered 01 and leaves the image alone.
    if (state != 1 && state != 2) return updateAnswer(state, "01", {});
    if (state == 1) {
        image_.clear();
        chunks_ = 0;
        installed_ = false;
        closingState_.reset();
    }
    // Chunk indexes count from 0 since the last state 1, and a refused chunk still uses up its
    // index.
    const std::size_t index = chunks_++;
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(content->data(), content->size(), digest.data());
    if (auto fault = faults_.find(index); fault != faults_.end()) {
        if (fault->second != "00") return updateAnswer(state, fault->second, {});
        // A fault code of 00 keeps the chunk but flips the digest's first byte, so the host gets a
        // digest that does not match what it sent.
        digest[0] ^= 0xFF;
    }
    image_.insert(image_.end(), content->begin(), content->end());
    return updateAnswer(state, "00", digest);
}

}  // namespace sim
