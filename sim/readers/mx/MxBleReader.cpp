/*
 * Bridges radio traffic to the link-level reader. Each write to the write characteristic is
 * recorded and passed straight to the reader's receive(). The reader's answers, pushed into
 * fromReader_, are pulled and sent back as notifications on the notify characteristic. chunks_ and
 * notified_, under mutex_, record both directions for tests.
 */
#include "sim/readers/mx/MxBleReader.h"

namespace sim {

namespace ble = platform::ble;

std::shared_ptr<MxBleReader> MxBleReader::create(std::shared_ptr<MxReaderEmulator> reader, ble::Uuid identifier,
                                                 std::optional<std::string> name,
                                                 std::optional<std::vector<ble::ServiceSpec>> services) {
    // Only a missing list gets the default service; a list the caller gives, even an empty one, is
    // kept as is.
    if (!services) {
        services = std::vector<ble::ServiceSpec>{
            {ble::Uuid::UUIDWithString(kServiceUUID),
             {{ble::Uuid::UUIDWithString(kNotifyUUID), ble::kPropertyNotify, {}},
              {ble::Uuid::UUIDWithString(kWriteUUID), ble::kPropertyWriteWithoutResponse, {}}}}};
    }
    auto self = std::make_shared<MxBleReader>(std::move(reader), identifier, std::move(name), std::move(*services));
    std::weak_ptr<MxBleReader> weak = self;
    // No queue here: the handler notifies on whichever thread pushed, through a weak pointer so
    // the pipe does not keep this object alive.
    self->fromReader_->setPushHandler([weak] {
        if (auto s = weak.lock()) s->answerBytesArrived();
    });
    self->reader_->plug(self->fromReader_);
    return self;
}

MxBleReader::MxBleReader(std::shared_ptr<MxReaderEmulator> reader, ble::Uuid identifier,
                         std::optional<std::string> name, std::vector<ble::ServiceSpec> services)
    : PeripheralServer(identifier, std::move(name), std::move(services)), reader_(std::move(reader)) {}

std::vector<MxBleReader::Chunk> MxBleReader::chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
}

std::vector<Bytes> MxBleReader::notified() const {
    std::lock_guard lock(mutex_);
    return notified_;
}

void MxBleReader::clearRecords() {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    notified_.clear();
}

ble::WriteReply MxBleReader::onWrite(const ble::Uuid& characteristic, ByteView data, ble::WriteType type) {
    // Writes to any other characteristic are refused with write-not-permitted and are neither
    // recorded nor passed on.
    if (characteristic != ble::Uuid::UUIDWithString(kWriteUUID))
        return ble::WriteReply::failed(ble::attributeError(ble::kAttributeWriteNotPermitted));
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back({Bytes(data.begin(), data.end()), type, platform::now()});
    }
    // Each chunk is passed on as it arrives; joining chunks into frames is left to the reader's
    // parser.
    reader_->receive(data);
    return ble::WriteReply::ok();
}

// The link-level reader's queue pushed an answer: out as notifications of at most 20 bytes.
void MxBleReader::answerBytesArrived() {
    const Bytes bytes = fromReader_->pull(fromReader_->size());
    // 45 bytes go out as 20, 20 and 5; an empty pull sends nothing.
    for (std::size_t at = 0; at < bytes.size(); at += kNotifyBytes) {
        Bytes piece(bytes.begin() + static_cast<long>(at),
                    bytes.begin() + static_cast<long>(std::min(bytes.size(), at + kNotifyBytes)));
        {
            std::lock_guard lock(mutex_);
            notified_.push_back(piece);
        }
        // Recorded under the lock but notified outside it.
        notify(ble::Uuid::UUIDWithString(kNotifyUUID), std::move(piece));
    }
}

}  // namespace sim
