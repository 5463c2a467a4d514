#include "sdk/mx/link/NVMutableDataQueue.h"

namespace mx {

NVMutableDataQueue& NVMutableDataQueue::sharedQueue() {
    static NVMutableDataQueue* queue = new NVMutableDataQueue();  // used by link threads until the end
    return *queue;
}

}  // namespace mx
