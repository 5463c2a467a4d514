// The emulated MX-series reader on the simulated radio: a peripheral with the transparent data
// service (1E4D notifies the reader's bytes, 8841 takes the phone's bytes without response) in
// front of the link-level reader (MxReaderEmulator). Written chunks are joined into the byte
// stream the link-level reader parses; its answers go back as notifications of at most 20
// bytes. The identifier, the older UUID text (present or empty) and the name (or none) are the
// test's to choose.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/PeripheralServer.h"
#include "sim/readers/mx/MxBytePipe.h"
#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

class MxBleReader final : public platform::ble::PeripheralServer {
  public:
    static constexpr const char* kServiceUUID = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
    static constexpr const char* kNotifyUUID = "49535343-1E4D-4BD9-BA61-23C647249616";
    static constexpr const char* kWriteUUID = "49535343-8841-43F4-A8D4-ECBE34729BB3";
    static constexpr std::size_t kNotifyBytes = 20;

    // `services` none: the one data service with both characteristics.
    static std::shared_ptr<MxBleReader> create(std::shared_ptr<MxReaderEmulator> reader, platform::ble::Uuid identifier,
                                               std::optional<std::string> name = std::string("MX-EMU"),
                                               std::optional<std::vector<platform::ble::ServiceSpec>> services = {});
    MxBleReader(std::shared_ptr<MxReaderEmulator> reader, platform::ble::Uuid identifier,
                std::optional<std::string> name, std::vector<platform::ble::ServiceSpec> services);

    const std::shared_ptr<MxReaderEmulator>& reader() const { return reader_; }
    // Every write as it reached the reader, with its clock time.
    struct Chunk {
        Bytes data;
        platform::ble::WriteType type;
        platform::Instant at;
    };
    std::vector<Chunk> chunks() const;
    std::vector<Bytes> notified() const;
    void clearRecords();

  protected:
    platform::ble::WriteReply onWrite(const platform::ble::Uuid& characteristic, ByteView data,
                                      platform::ble::WriteType type) override;

  private:
    void answerBytesArrived();

    std::shared_ptr<MxReaderEmulator> reader_;
    std::shared_ptr<MxBytePipe> fromReader_ = std::make_shared<MxBytePipe>();
    mutable std::mutex mutex_;
    std::vector<Chunk> chunks_;
    std::vector<Bytes> notified_;
};

}  // namespace sim
