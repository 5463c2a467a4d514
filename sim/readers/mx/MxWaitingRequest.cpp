/*
 * Holds at most one request behind a mutex and a counter. hold stores a request and bumps the
 * counter, and take ends whatever is held. takeIf ends the held request only while the counter
 * still matches, which is how expireAfter's timer answers "07". Each change notifies changed_ so
 * waitFor can wake.
 */
#include "sim/readers/mx/MxWaitingRequest.h"

namespace sim {

std::uint64_t MxWaitingRequest::hold(const MxRequest& request) {
    std::lock_guard lock(mutex_);
    request_ = request;
    changed_.notify_all();
    // The increment happens under the same lock as the store, so the first hold returns 1 and any
    // earlier token no longer matches.
    return ++token_;
}

std::optional<MxRequest> MxWaitingRequest::take() {
    std::lock_guard lock(mutex_);
    auto request = std::move(request_);
    request_.reset();
    changed_.notify_all();
    return request;
}

std::optional<MxRequest> MxWaitingRequest::takeIf(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    // A newer hold has moved token_ on, so an old timer's token finds a mismatch even while a
    // request waits.
    if (token != token_ || !request_) return std::nullopt;
    auto request = std::move(request_);
    request_.reset();
    changed_.notify_all();
    return request;
}

bool MxWaitingRequest::isWaiting() const {
    std::lock_guard lock(mutex_);
    return request_.has_value();
}

bool MxWaitingRequest::waitFor(bool waiting, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return request_.has_value() == waiting; });
}

void MxWaitingRequest::expireAfter(const std::shared_ptr<MxWaitingRequest>& slot,
                                   const std::shared_ptr<MxReaderEmulator>& reader, std::uint64_t token, int seconds) {
    if (seconds <= 0 || !reader || !slot) return;
    std::weak_ptr<MxReaderEmulator> weakReader = reader;
    std::weak_ptr<MxWaitingRequest> weakSlot = slot;
    // The timer keeps weak pointers only, so it keeps neither the slot nor the reader alive.
    reader->after(std::chrono::seconds(seconds), [weakReader, weakSlot, token] {
        auto self = weakReader.lock();
        auto waiting = weakSlot.lock();
        if (!self || !waiting) return;
        if (auto request = waiting->takeIf(token)) self->respond(*request, MxReply::withCode("07"));
    });
}

}  // namespace sim
