// The root connection class: connection id, touch controller and the hooks into the payload
// codec. Its send and close do nothing; the link engine (NVAbstractDuplexDeviceConnection)
// replaces them.
#pragma once

#include <memory>
#include <string>

#include "sdk/mx/link/NVDeviceConnection.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "sdk/mx/model/NVDeviceTouchController.h"

namespace mx {

class NVAbstractDeviceConnection : public NVDeviceConnection {
  public:
    // initWithTouchController:serializer:connectId:
    NVAbstractDeviceConnection(std::shared_ptr<const NVDeviceTouchController> touchController,
                               std::shared_ptr<const NVCommandSerializer> cmdSerializer, long connectId);

    std::string connectionId() const override { return connectionId_; }
    const std::shared_ptr<const NVDeviceTouchController>& touchController() const { return touchController_; }
    const std::shared_ptr<const NVCommandSerializer>& cmdSerializer() const { return cmdSerializer_; }

    // No when closed or without a touch controller; otherwise the controller's answer.
    bool isTouch() const override;

    // The payload codec's answers for this connection's commands (none without a codec).
    Result<Bytes> requestToPayload(const NVDeviceCommand& cmd) const;
    ResponsePtr loadDeviceResponseWithCmd(const NVDeviceCommand& cmd, ByteView payload) const;
    ResponsePtr loadNotifiedDeviceResponseWithCmd(const NVDeviceCommand& cmd, ByteView payload) const;
    const NVCommandDescription* descriptionForDeviceCmd(const NVDeviceCommand& cmd) const;

    ResponsePtr send(const CommandPtr&, double, const std::shared_ptr<NVInvokeStateNotifyListener>&,
                     ErrorPtr*) override {
        return nullptr;
    }
    using NVDeviceConnection::send;
    bool isClosed() const override { return true; }
    void close(ErrorPtr*) override {}
    void cancelAllRequest() override {}
    void registerDirectMessageListener(const DirectMessageListenerPtr&) override {}
    void removeDirectMessageListener(const DirectMessageListenerPtr&) override {}
    void removeAllListeners() override {}

  private:
    std::string connectionId_;
    std::shared_ptr<const NVDeviceTouchController> touchController_;
    std::shared_ptr<const NVCommandSerializer> cmdSerializer_;
};

}  // namespace mx
