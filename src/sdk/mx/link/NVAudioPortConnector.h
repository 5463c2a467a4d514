// Connection type 0, the audio jack: its parameters and the connector the device driver asks
// for a connection.
#pragma once

#include <memory>

#include "sdk/mx/link/NVDeviceConnector.h"
#include "sdk/mx/model/NVCommandSerializer.h"

namespace mx {

class NVAudioPort;

// No keys and no values.
class NVAudioPortV100ConnParams : public NVDeviceConnParams {
  public:
    int connectType() const override { return 0; }
};

class NVAudioPortConnector : public NVDeviceConnector {
  public:
    // initWithCommandSerializer:. `port`: the link to open over (the process-wide one when none).
    explicit NVAudioPortConnector(std::shared_ptr<const NVCommandSerializer> serializer,
                                  std::shared_ptr<NVAudioPort> port = nullptr);

    std::vector<int> supportConnType() const override { return {0}; }
    // Another type: "NotSupportedConnTypeException not support:<type>" (-1), without touching
    // the link. A failed open: "Connect to audio device failed" (-1).
    ConnectionPtr createWithParams(const NVDeviceConnParams& params, long connectId, ErrorPtr* error) override;
    ConnectionPtr createV100WithParams(const NVDeviceConnParams& params, long connectId, ErrorPtr* error);

    const std::shared_ptr<const NVCommandSerializer>& commandSerializer() const { return commandSerializer_; }

  private:
    std::shared_ptr<const NVCommandSerializer> commandSerializer_;
    std::shared_ptr<NVAudioPort> port_;
};

}  // namespace mx
