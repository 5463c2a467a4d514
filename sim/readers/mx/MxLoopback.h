// The host's end of the loopback to the emulated reader: a link-engine connection over two
// in-memory byte queues, the connector that opens it for connection type 0 (in place of the
// audio jack), and the parameters that ask for it.
//
// Opening plugs the reader, starts the link service and raises the launch event
// (EVENT_DEVICE_LAUNCH_FINISH_<id>, the reader's launch data under NVDeviceLaunchDataInfo).
// When the reader is unplugged the connection closes and raises its close event with an error,
// as a transport that loses its reader does.
#pragma once

#include <memory>

#include "sdk/mx/link/NVAbstractDuplexDeviceConnection.h"
#include "sdk/mx/link/NVDeviceConnector.h"
#include "sim/readers/mx/MxBytePipe.h"
#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

class MxLoopbackConnection : public mx::NVAbstractDuplexDeviceConnection {
  public:
    // The read time-out, in whole seconds of the platform clock: a silent read fails after one
    // to a little over two seconds.
    static constexpr int kReadTimeoutSeconds = 1;

    static std::shared_ptr<MxLoopbackConnection> open(std::shared_ptr<MxReaderEmulator> reader,
                                                      std::shared_ptr<const mx::NVCommandSerializer> serializer,
                                                      long connectId);
    const std::shared_ptr<MxReaderEmulator>& reader() const { return reader_; }

    MxLoopbackConnection(std::shared_ptr<MxReaderEmulator> reader,
                         std::shared_ptr<const mx::NVCommandSerializer> serializer, long connectId);

  protected:
    // `count` bytes from `offset` (the bytes before it are taken and dropped); polls the
    // reader's queue, waking as bytes arrive, until the time-out ("read buffer timeout!", -1).
    std::optional<mx::Bytes> read(std::uint32_t count, std::uint32_t offset, mx::ErrorPtr* error) override;
    std::optional<mx::Bytes> read(std::uint32_t count, mx::ErrorPtr* error) override { return read(count, 0, error); }
    bool write(mx::ByteView frame, mx::ErrorPtr* error) override;
    void clearBuffer(std::uint32_t count, mx::ErrorPtr* error) override { toHost_->clear(); }
    void implClose() override;

  private:
    void readerLost();

    std::shared_ptr<MxReaderEmulator> reader_;
    std::shared_ptr<MxBytePipe> toHost_ = std::make_shared<MxBytePipe>();
};

// Connection type 0, no parameters.
class MxLoopbackConnParams : public mx::NVDeviceConnParams {
  public:
    int connectType() const override { return 0; }
};

class MxLoopbackConnector : public mx::NVDeviceConnector {
  public:
    explicit MxLoopbackConnector(std::shared_ptr<MxReaderEmulator> reader,
                                 std::shared_ptr<const mx::NVCommandSerializer> serializer = nullptr);

    std::vector<int> supportConnType() const override { return {0}; }
    // Another type: "NotSupportedConnTypeException not support:<type>" (-1). A reader already
    // unplugged: "Connect to audio device failed" (-1).
    mx::ConnectionPtr createWithParams(const mx::NVDeviceConnParams& params, long connectId,
                                       mx::ErrorPtr* error) override;

  private:
    std::shared_ptr<MxReaderEmulator> reader_;
    std::shared_ptr<const mx::NVCommandSerializer> serializer_;
};

}  // namespace sim
