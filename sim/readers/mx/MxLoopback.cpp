/*
 * Connects the host's link engine to the emulated reader in memory. Frames the host writes go
 * straight to the reader's receive. Reads drain the byte pipe that the reader pushes its answers
 * into. open plugs that pipe into the reader, registers the unplug handler, starts the link
 * service and only then dispatches the launch event, so the reader has somewhere to send answers
 * before the host learns it launched. The connector opens a connection only for type 0 and a
 * non-null reader. Losing the reader closes the connection and raises a close event.
 */
#include "sim/readers/mx/MxLoopback.h"

#include <chrono>
#include <mutex>

#include "sdk/mx/event/DeviceEvents.h"
#include "sdk/mx/event/NVDeviceEventDispatcher.h"
#include "sdk/mx/event/NVEventConst.h"
#include "sdk/mx/link/NVDataFramePackage.h"

namespace sim {

namespace {

// How long a read waits between two looks at the queue when nothing arrives.
constexpr auto kPoll = std::chrono::milliseconds(350);

}  // namespace

MxLoopbackConnection::MxLoopbackConnection(std::shared_ptr<MxReaderEmulator> reader,
                                           std::shared_ptr<const mx::NVCommandSerializer> serializer, long connectId)
    : NVAbstractDuplexDeviceConnection(nullptr, std::move(serializer), connectId), reader_(std::move(reader)) {}

std::shared_ptr<MxLoopbackConnection> MxLoopbackConnection::open(
    std::shared_ptr<MxReaderEmulator> reader, std::shared_ptr<const mx::NVCommandSerializer> serializer,
    long connectId) {
    // The loopback is a transport kind of its own: its serials start at 1 in a fresh process.
    static std::once_flag firstUse;
    // call_once runs the renewal on the first open in the process only; later opens continue the
    // same sequence.
    std::call_once(firstUse, [] { renewIdGenSync(); });

    auto connection = std::make_shared<MxLoopbackConnection>(std::move(reader), std::move(serializer), connectId);
    connection->reader_->plug(connection->toHost_);
    std::weak_ptr<MxLoopbackConnection> weak = connection;
    // The reader stores this handler and the connection holds the reader, so capturing weakly
    // avoids a reference cycle; once the connection is gone, an unplug does nothing here.
    connection->reader_->setUnplugHandler([weak] {
        if (auto self = weak.lock()) self->readerLost();
    });
    connection->startService();
    mx::NVDeviceLaunchEvent::UserInfo info{{mx::kNVDeviceLaunchDataInfo, connection->reader_->launchData()}};
    mx::NVDeviceEventDispatcher::sharedInstance().dispatchEvent(std::make_shared<mx::NVDeviceLaunchEvent>(
        mx::NVEventConst::EVENT_DEVICE_LAUNCH_FINISH_ + connection->connectionId(), std::move(info)));
    return connection;
}

// Example: offset 2, count 4 gives wanted 6; bytes are pulled until six arrive and bytes 2 to 5
// are returned. On a time-out, bytes already pulled are dropped along with the buffer.
std::optional<mx::Bytes> MxLoopbackConnection::read(std::uint32_t count, std::uint32_t offset, mx::ErrorPtr* error) {
    const std::int64_t start = mx::wholeSecondsNow();
    mx::Bytes buffer;
    // Summed in size_t so a large offset plus count cannot wrap a 32-bit value.
    const std::size_t wanted = static_cast<std::size_t>(offset) + count;
    while (buffer.size() < wanted) {
        if (toHost_->size() > 0) {
            // Asks for no more than is still missing, so later bytes stay queued for the next
            // read.
            mx::Bytes more = toHost_->pull(static_cast<std::uint32_t>(wanted - buffer.size()));
            buffer.insert(buffer.end(), more.begin(), more.end());
            continue;
        }
        // Checked only while the queue is empty, so a steady stream of bytes is never cut off; a
        // closed connection ends the wait early with the same error.
        if (mx::wholeSecondsNow() - start > kReadTimeoutSeconds || isClosed()) {
            if (error) *error = mx::makeError("read buffer timeout!", -1);
            return std::nullopt;
        }
        toHost_->waitForBytes(kPoll);
    }
    return mx::Bytes(buffer.begin() + offset, buffer.end());
}

bool MxLoopbackConnection::write(mx::ByteView frame, mx::ErrorPtr*) {
    // The reader copies the frame and handles it on its own queue, so this never fails.
    reader_->receive(frame);
    return true;
}

void MxLoopbackConnection::implClose() {
    stopService();
    // Clearing after the service stops keeps stale answers from reaching a later read.
    toHost_->clear();
}

void MxLoopbackConnection::readerLost() {
    // Runs after the reader has already dropped its pipe, so nothing more can arrive.
    close(nullptr);
    const std::string name = mx::NVEventConst::EVENT_DEVICE_CONN_CLOSE_ + connectionId();
    mx::NVDeviceEventDispatcher::sharedInstance().dispatchEvent(
        std::make_shared<mx::NVConnectionCloseEvent>(name, mx::makeError(name, -1)));
}

MxLoopbackConnector::MxLoopbackConnector(std::shared_ptr<MxReaderEmulator> reader,
                                         std::shared_ptr<const mx::NVCommandSerializer> serializer)
    : reader_(std::move(reader)),
      serializer_(serializer ? std::move(serializer) : std::make_shared<const mx::NVMXPayloadSerializer>()) {}

mx::ConnectionPtr MxLoopbackConnector::createWithParams(const mx::NVDeviceConnParams& params, long connectId,
                                                        mx::ErrorPtr* error) {
    if (params.connectType() != 0) {
        if (error) {
            *error =
                mx::makeError("NotSupportedConnTypeException not support:" + std::to_string(params.connectType()), -1);
        }
        return nullptr;
    }
    // Only a null reader is refused here.
    if (!reader_) {
        if (error) *error = mx::makeError("Connect to audio device failed", -1);
        return nullptr;
    }
    return MxLoopbackConnection::open(reader_, serializer_, connectId);
}

}  // namespace sim
