/*
 * Holds the connection id and passes touch queries and payload coding on to the shared touch
 * controller and command serializer, answering with nothing when either is absent.
 */
#include "sdk/mx/link/NVAbstractDeviceConnection.h"

namespace mx {

// The numeric id is kept as its decimal text.
NVAbstractDeviceConnection::NVAbstractDeviceConnection(std::shared_ptr<const NVDeviceTouchController> touchController,
                                                       std::shared_ptr<const NVCommandSerializer> cmdSerializer,
                                                       long connectId)
    : connectionId_(std::to_string(connectId)),
      touchController_(std::move(touchController)),
      cmdSerializer_(std::move(cmdSerializer)) {}

bool NVAbstractDeviceConnection::isTouch() const {
    // isClosed is virtual and this class always reports closed, so this is false unless a subclass
    // overrides isClosed.
    if (isClosed() || !touchController_) return false;
    return touchController_->isTouch(this);
}

Result<Bytes> NVAbstractDeviceConnection::requestToPayload(const NVDeviceCommand& cmd) const {
    // Without a serializer the result is an empty payload, not an error.
    if (!cmdSerializer_) return Bytes{};
    return cmdSerializer_->toRequestPayload(cmd);
}

ResponsePtr NVAbstractDeviceConnection::loadDeviceResponseWithCmd(const NVDeviceCommand& cmd, ByteView payload) const {
    // Both loaders and the description lookup give null without a serializer.
    return cmdSerializer_ ? cmdSerializer_->loadDeviceResponse(cmd, payload) : nullptr;
}

ResponsePtr NVAbstractDeviceConnection::loadNotifiedDeviceResponseWithCmd(const NVDeviceCommand& cmd,
                                                                          ByteView payload) const {
    return cmdSerializer_ ? cmdSerializer_->loadNotifiedDeviceResponse(cmd, payload) : nullptr;
}

const NVCommandDescription* NVAbstractDeviceConnection::descriptionForDeviceCmd(const NVDeviceCommand& cmd) const {
    return cmdSerializer_ ? cmdSerializer_->cmdDescription(cmd) : nullptr;
}

}  // namespace mx
