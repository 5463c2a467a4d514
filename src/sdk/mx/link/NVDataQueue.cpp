/*
 * A byte queue guarded by a recursive mutex, with the wiping helpers doing every append, front
 * removal and clear.
 */
#include "sdk/mx/link/NVDataQueue.h"

#include "sdk/mx/model/Wipe.h"

namespace mx {

NVDataQueue& NVDataQueue::sharedQueue() {
    // Allocated and never deleted, so the queue stays usable while other statics are destroyed.
    static NVDataQueue* queue = new NVDataQueue();  // lives for the process
    return *queue;
}

void NVDataQueue::push(ByteView bytes) {
    std::lock_guard lock(lock_);
    appendWiping(queueDatas_, bytes);
}

Bytes NVDataQueue::pull(std::uint32_t count) {
    std::lock_guard lock(lock_);
    return takeFrontWiping(queueDatas_, count);
}

Bytes NVDataQueue::pull() { return pull(size()); }

void NVDataQueue::clear() {
    std::lock_guard lock(lock_);
    clearWiping(queueDatas_);
}

std::uint32_t NVDataQueue::size() const {
    std::lock_guard lock(lock_);
    return static_cast<std::uint32_t>(queueDatas_.size());
}

}  // namespace mx
