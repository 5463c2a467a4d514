#include "sdk/mx/link/NVDataQueue.h"

namespace mx {

NVDataQueue& NVDataQueue::sharedQueue() {
    static NVDataQueue* queue = new NVDataQueue();  // lives for the process
    return *queue;
}

void NVDataQueue::push(ByteView bytes) {
    std::lock_guard lock(lock_);
    queueDatas_.insert(queueDatas_.end(), bytes.begin(), bytes.end());
}

Bytes NVDataQueue::pull(std::uint32_t count) {
    std::lock_guard lock(lock_);
    if (count >= queueDatas_.size()) {
        Bytes all;
        all.swap(queueDatas_);
        return all;
    }
    Bytes front(queueDatas_.begin(), queueDatas_.begin() + count);
    queueDatas_.erase(queueDatas_.begin(), queueDatas_.begin() + count);
    return front;
}

Bytes NVDataQueue::pull() { return pull(size()); }

void NVDataQueue::clear() {
    std::lock_guard lock(lock_);
    queueDatas_.clear();
}

std::uint32_t NVDataQueue::size() const {
    std::lock_guard lock(lock_);
    return static_cast<std::uint32_t>(queueDatas_.size());
}

}  // namespace mx
