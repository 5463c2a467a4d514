/*
 * Builds audio-jack connections. createWithParams rejects any connection type other than 0, and
 * createV100WithParams builds and opens a V100 connection over the port given at construction, or
 * over the process-wide link when none was given.
 */
#include "sdk/mx/link/NVAudioPortConnector.h"

#include <string>

#include "sdk/mx/link/NVAudioPort.h"
#include "sdk/mx/link/NVAudioPortV100Connection.h"

namespace mx {

NVAudioPortConnector::NVAudioPortConnector(std::shared_ptr<const NVCommandSerializer> serializer,
                                           std::shared_ptr<NVAudioPort> port)
    : commandSerializer_(std::move(serializer)), port_(std::move(port)) {}

ConnectionPtr NVAudioPortConnector::createWithParams(const NVDeviceConnParams& params, long connectId,
                                                     ErrorPtr* error) {
    // A type of 2, for example, ends here with the message "...not support:2".
    if (params.connectType() != 0) {
        if (error)
            *error = makeError("NotSupportedConnTypeException not support:" + std::to_string(params.connectType()), -1);
        return nullptr;
    }
    return createV100WithParams(params, connectId, error);
}

ConnectionPtr NVAudioPortConnector::createV100WithParams(const NVDeviceConnParams&, long connectId, ErrorPtr* error) {
    // initWithCommandSerializer answers null when the open fails, so null here means the reader
    // never sent its launch frame. The parameters themselves are not read.
    auto connection = NVAudioPortV100Connection::initWithCommandSerializer(
        commandSerializer_, connectId, port_ ? port_ : NVAudioPort::sharedInstance());
    if (!connection && error) *error = makeError("Connect to audio device failed", -1);
    return connection;
}

}  // namespace mx
