/*
 * Wraps one reader peripheral: it packs and parses the 9-byte connection-parameter value, sends
 * transparent data either with response or through the reliable-burst flow control, and runs
 * connection-parameter updates as a write followed by delayed re-reads. Each read-back is judged
 * against a step counter and a backup record. It also drives the vendor command channel on the
 * air-patch characteristic, where a rename is a chain: vendor-mode enable, then an E2PROM write,
 * then a memory write. Each next step waits in queuedTask_ until updateAirPatchEvent sees the
 * matching success event and calls checkQueuedTask. Every piece of state shared between these
 * steps sits under mutex_.
 */
#include "sdk/itavo/ItavoMyPeripheral.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/log/Log.h"
#include "platform/text/Encoding.h"

namespace itavo {

using platform::ble::WriteType;

namespace {

constexpr std::size_t kAirPatchEventBytes = 20;  // an event is examined up to this many bytes
// Targets of the two rename frames: the 16 name bytes go first to this E2PROM address, then to the
// memory address below.
constexpr std::uint16_t kE2promNameAddress = 0x000B;
constexpr std::uint16_t kMemoryNameAddress = 0x4E0B;

// Little-endian, low byte first: 0x1234 goes out as 34 12.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Reads the little-endian pair at `at` and `at + 1`; the caller must make sure both indexes are in
// range.
std::uint16_t get16(ByteView in, std::size_t at) { return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8); }

// Null when no delegate was set or it has already been destroyed; callers test before calling.
std::shared_ptr<MyPeripheralDelegate> lockDelegate(const Locked<std::weak_ptr<MyPeripheralDelegate>>& slot) {
    return slot.get().lock();
}

ItavoISError makeError(std::string domain, int code, std::string description) {
    return ItavoISError{std::move(domain), code, std::move(description)};
}

}  // namespace

// 1 + 4 × 2 = 9 bytes in the order status, min, max, latency, time-out, matching the offsets
// fromBytes reads.
Bytes ConnectionParameterFormat::toBytes() const {
    Bytes out{status};
    put16(out, minInterval);
    put16(out, maxInterval);
    put16(out, latency);
    put16(out, connectionTimeout);
    return out;
}

std::optional<ConnectionParameterFormat> ConnectionParameterFormat::fromBytes(ByteView value) {
    // Bytes beyond the ninth are ignored.
    if (value.size() < 9) return std::nullopt;
    ConnectionParameterFormat r;
    r.status = value[0];
    r.minInterval = get16(value, 1);
    r.maxInterval = get16(value, 3);
    r.latency = get16(value, 5);
    r.connectionTimeout = get16(value, 7);
    return r;
}

ItavoMyPeripheral::ItavoMyPeripheral(std::shared_ptr<platform::ble::Peripheral> p, std::string name)
    : peripheral(std::move(p)), advName(std::move(name)) {}

void ItavoMyPeripheral::read(const CharacteristicPtr& characteristic) {
    auto p = peripheral.get();
    if (p && characteristic) p->readValueForCharacteristic(characteristic);
}

// --- Transparent UART

int ItavoMyPeripheral::sendTransparentData(ByteView data, int type) {
    auto characteristic = transparentDataWriteChar.get();
    if (!canSendData.get() || !characteristic) return 0;
    const std::uint8_t properties = characteristic->properties();
    // Falls back to the write kind the characteristic offers. Type 1 without
    // write-without-response becomes 0; type 0 without plain write becomes 1. A characteristic
    // offering neither ends on 1, the burst path.
    if (type == 1 && !(properties & platform::ble::kPropertyWriteWithoutResponse)) type = 0;
    if (type == 0 && !(properties & platform::ble::kPropertyWrite)) type = 1;
    if (type == 1) {
        // Bursts go through the flow control, which sends on its own schedule.
        transmit_.reliableBurstTransmit(data, characteristic);
    } else if (auto p = peripheral.get()) {
        // Copies the view into owned bytes before handing them to the link.
        p->writeValue(Bytes(data.begin(), data.end()), characteristic, WriteType::withResponse);
    }
    return type;
}

void ItavoMyPeripheral::setTransDataNotification(bool enabled) {
    auto characteristic = transparentDataReadChar.get();
    auto p = peripheral.get();
    if (p && characteristic) p->setNotifyValue(enabled, characteristic);
}

// --- Connection parameters

void ItavoMyPeripheral::checkIsAllowUpdateConnectionParameter() {
    {
        std::lock_guard lock(mutex_);
        // Step 0 makes the next report answer only "is an update allowed". It is reset under the
        // lock before the read, so the report cannot see a stale step.
        updateConnectionParameterStep_ = 0;
    }
    readConnectionParameters();
}

std::optional<ItavoISError> ItavoMyPeripheral::setMaxConnectionInterval(std::uint16_t interval, std::uint16_t timeout,
                                                                        std::uint16_t latency) {
    auto characteristic = connectionParameterChar.get();
    ConnectionParameterFormat value;
    {
        std::lock_guard lock(mutex_);
        auto fail = [](const char* text, int code) { return makeError(text, code, text); };
        // Backup status 1 means an earlier update is still unconfirmed. It is set below and
        // cleared to 0 by compareBackupConnectionParameter once a read-back is applied.
        if (backupConnectionParameter_.status == 1) return fail("Last operation does not complete yet!", -1);
        if (!characteristic) return fail("Can't get the characteristic!", -1);
        if (interval < 20) return fail("Max Connection Interval must not be less than 20 ms!", -1);
        if (interval > 2000) return fail("Max Connection Interval must be less than 2000 ms!", -2);
        if (timeout < 500) return fail("Connection Timeout must not be less than 500 ms!", -3);
        if (timeout > 6000) return fail("Connection Timeout must be less than 6000 ms!", -4);
        if (timeout < 3 * interval)
            return fail("Connection Timeout must greater than three times Max Connection Interval!", -4);

        // A backup whose status is FF is left alone, so connectionParameterReport stores the next
        // read-back as the backup instead of judging it.
        if (backupConnectionParameter_.status != 0xFF) backupConnectionParameter_.status = 1;
        value.status = 0xFF;
        // ms to 1.25 ms units, rounded. 100 ms gives max 80 and min floor(80 / 1.25) = 64. At 20
        // ms the max is 16 and the min is raised to the floor of 8. interval is at least 20 here,
        // so interval - 20 cannot go negative.
        value.maxInterval = static_cast<std::uint16_t>(std::floor(interval / 1.25 + 0.5));
        value.minInterval = static_cast<std::uint16_t>(std::max(std::floor((interval - 20) / 1.25), 8.0));
        // Truncates to 10 ms units: 505 ms gives 50.
        value.connectionTimeout = static_cast<std::uint16_t>(timeout / 10);
        // The largest latency (up to 4) whose effective interval stays within 2 s and leaves
        // three intervals inside the supervision time-out.
        int n = 4;
        while (n > 0 && !(interval * (n + 1) <= 2000 && timeout >= 3 * interval * (n + 1))) --n;
        // The caller's latency can only lower the bound. Interval 500 and time-out 6000 fail n = 4
        // (2500 > 2000) and pass n = 3, so a request of 4 becomes 3.
        value.latency = static_cast<std::uint16_t>(std::min<int>(n, latency));
        connectionParameter_ = value;
        // Step 1 makes the following reports count as confirmations of this write.
        updateConnectionParameterStep_ = 1;
    }
    // The write runs outside the lock. The 500 ms re-read then starts the confirmation cycle.
    if (auto p = peripheral.get()) p->writeValue(value.toBytes(), characteristic, WriteType::withResponse);
    checkConnectionParameterStatus();
    return std::nullopt;
}

void ItavoMyPeripheral::checkConnectionParameterStatus() {
    // The weak pointer keeps a pending timer from holding the wrapper alive. For a wrapper not
    // owned by a shared_ptr, weak_from_this is empty and the re-read never runs.
    platform::RunLoop::current().after(std::chrono::milliseconds(500), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->readConnectionParameters();
    });
}

ConnectionParameterFormat ItavoMyPeripheral::retrieveBackupConnectionParameter() const {
    std::lock_guard lock(mutex_);
    return backupConnectionParameter_;
}

bool ItavoMyPeripheral::compareBackupConnectionParameter(const ConnectionParameterFormat& record) {
    std::lock_guard lock(mutex_);
    // Sets the backup's status to 0, which releases setMaxConnectionInterval's "not complete"
    // check. Records only reach this call with status 0, so equality then turns on the four
    // parameter values.
    backupConnectionParameter_.status = 0;
    return backupConnectionParameter_ == record;
}

void ItavoMyPeripheral::updateBackupConnectionParameter(const ConnectionParameterFormat& record) {
    std::lock_guard lock(mutex_);
    backupConnectionParameter_ = record;
}

ConnectionParameterFormat ItavoMyPeripheral::connectionParameter() const {
    std::lock_guard lock(mutex_);
    return connectionParameter_;
}

std::uint8_t ItavoMyPeripheral::updateConnectionParameterStep() const {
    std::lock_guard lock(mutex_);
    return updateConnectionParameterStep_;
}

void ItavoMyPeripheral::connectionParameterReport(ByteView value) {
    auto r = ConnectionParameterFormat::fromBytes(value);
    if (!r) return;
    std::uint8_t step;
    {
        std::lock_guard lock(mutex_);
        // The first report after the backup was marked FF just becomes the backup.
        if (backupConnectionParameter_.status == 0xFF) {
            backupConnectionParameter_ = *r;
            return;
        }
        step = updateConnectionParameterStep_;
    }
    auto delegate = lockDelegate(proprietaryDelegate);
    if (step == 0) {
        // In step 0, a status of 0 means updates are allowed.
        if (delegate) delegate->MyPeripheralDidUpdateConnectionParameterAllowStatus(*this, r->status == 0);
        return;
    }
    if (step != 1) return;
    // A value outside what the link allows (intervals of 6 to 3,200 units of 1.25 ms, a
    // supervision time-out of 10 to 3,200 units of 10 ms) is not a parameter set the module
    // applied: refused, and read again like one not applied yet.
    const bool inRange = r->minInterval >= 6 && r->minInterval <= 3200 && r->maxInterval >= 6 &&
                         r->maxInterval <= 3200 && r->connectionTimeout >= 10 && r->connectionTimeout <= 3200;
    if (r->status == 0 && !inRange)
        platform::log::warning("itavo.ble") << "connection parameters out of range; read again";
    // A refused or not-yet-applied value schedules another read 500 ms later, so step 1 keeps
    // polling until the module reports an in-range status 0.
    if (r->status != 0 || !inRange) {
        checkConnectionParameterStatus();
        return;
    }
    if (!delegate) return;  // the update stays marked as in progress
    // Converted back to ms for the delegate: 80 units × 5 / 4 = 100 ms, and 200 units × 10 = 2000
    // ms.
    const auto interval = static_cast<std::uint16_t>(r->maxInterval * 5u / 4u);
    const auto timeout = static_cast<std::uint16_t>(r->connectionTimeout * 10u);
    // "changed" is false when the read-back equals the previous backup. Otherwise the new record,
    // with status 0, becomes the backup.
    if (compareBackupConnectionParameter(*r)) {
        delegate->MyPeripheralDidUpdateConnectionParameterStatus(*this, false, interval, timeout, r->latency);
    } else {
        delegate->MyPeripheralDidUpdateConnectionParameterStatus(*this, true, interval, timeout, r->latency);
        updateBackupConnectionParameter(*r);
    }
}

// --- Vendor command channel

void ItavoMyPeripheral::writeAirPatch(Bytes frame) {
    auto characteristic = airPatchChar.get();
    auto p = peripheral.get();
    if (p && characteristic) p->writeValue(std::move(frame), characteristic, WriteType::withResponse);
}

void ItavoMyPeripheral::sendVendorMPEnable() {
    auto characteristic = airPatchChar.get();
    if (!characteristic) return;
    if (auto p = peripheral.get()) p->setNotifyValue(true, characteristic);
    // The frame is the single command byte. The flag is set as soon as the frame is sent, without
    // waiting for its event, so later frames do not resend it.
    writeAirPatch(Bytes{kVendorModeEnable});
    std::lock_guard lock(mutex_);
    vendorMPEnable_ = true;
}

void ItavoMyPeripheral::writeVendorFrame(std::uint8_t command, std::int16_t address, std::int16_t length, ByteView data,
                                         bool withData) {
    if (!airPatchChar.get()) return;
    // Frames written while vendor mode was just switched on follow right away; they do not wait
    // for the enable event.
    if (!vendorMPEnable()) sendVendorMPEnable();
    // The address goes out big-endian, unlike put16: 0x4E0B becomes 4E 0B, and -1 becomes FF FF.
    const auto a = static_cast<std::uint16_t>(address);
    Bytes frame{command, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a & 0xFF)};
    if (!withData) {
        // A read frame carries only the low byte of the length: 300 goes out as 0x2C.
        frame.push_back(static_cast<std::uint8_t>(length & 0xFF));
    } else {
        // At most 16 data bytes, and never more than the caller gave.
        const std::size_t n =
            std::min<std::size_t>({static_cast<std::size_t>(std::clamp<int>(length, 0, kMaxWriteData)), data.size()});
        frame.push_back(static_cast<std::uint8_t>(n));
        frame.insert(frame.end(), data.begin(), data.begin() + static_cast<long>(n));
    }
    writeAirPatch(std::move(frame));
}

void ItavoMyPeripheral::readMemoryValue(std::int16_t address, std::int16_t length) {
    writeVendorFrame(kReadMemory, address, length, {}, false);
}

void ItavoMyPeripheral::writeMemoryValue(std::int16_t address, std::int16_t length, ByteView data) {
    writeVendorFrame(kWriteMemory, address, length, data, true);
}

void ItavoMyPeripheral::readE2promValue(std::int16_t address, std::int16_t length) {
    writeVendorFrame(kReadE2prom, address, length, {}, false);
}

void ItavoMyPeripheral::writeE2promValue(std::int16_t address, std::int16_t length, ByteView data) {
    writeVendorFrame(kWriteE2prom, address, length, data, true);
}

std::pair<std::array<std::uint8_t, 16>, std::size_t> ItavoMyPeripheral::nameBytes(const std::string& name) {
    std::array<std::uint8_t, 16> bytes{};
    // The name's length in UTF-16 code units (the length the reader firmware's tools use),
    // counted in bytes of the text as they go out.
    const auto units = platform::text::toUtf16(name);
    // The count is the smallest of the UTF-16 length, 16 and the byte size; the byte size stands
    // in when conversion fails. "Reader-01" gives 9, and a 20-letter ASCII name gives 16.
    const std::size_t n = std::min({units ? units->size() : name.size(), bytes.size(), name.size()});
    std::copy_n(name.begin(), n, bytes.begin());
    return {bytes, n};
}

void ItavoMyPeripheral::changePeripheralName(const std::string& name) {
    if (!airPatchChar.get()) return;
    // Without vendor mode, the whole call is queued. The enable event's success runs
    // checkQueuedTask, which calls this method again, now with the flag set.
    if (!vendorMPEnable()) {
        sendVendorMPEnable();
        std::lock_guard lock(mutex_);
        queuedTask_.push_back([weak = weak_from_this(), name] {
            if (auto self = weak.lock()) self->changePeripheralName(name);
        });
        return;
    }
    auto [bytes, n] = nameBytes(name);
    // Command, big-endian address, length 0x10, then all 16 bytes, the zero fill included.
    Bytes frame{kWriteE2prom, kE2promNameAddress >> 8, kE2promNameAddress & 0xFF, 0x10};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    {
        std::lock_guard lock(mutex_);
        // The stored copy is padded with spaces, while the frame is zero-filled.
        deviceName_.fill(' ');
        std::copy_n(bytes.begin(), n, deviceName_.begin());
    }
    writeAirPatch(std::move(frame));
    std::lock_guard lock(mutex_);
    // Action 1 lets the kWriteE2prom event continue the rename. The queued memory write runs only
    // when that event reports success.
    airPatchAction_ = 1;
    queuedTask_.push_back([weak = weak_from_this(), name] {
        if (auto self = weak.lock()) self->changePeripheralNameMemory(name);
    });
}

void ItavoMyPeripheral::changePeripheralNameMemory(const std::string& name) {
    if (!airPatchChar.get()) return;
    if (!vendorMPEnable()) sendVendorMPEnable();
    auto [bytes, n] = nameBytes(name);
    Bytes frame{kWriteMemory, kMemoryNameAddress >> 8, kMemoryNameAddress & 0xFF, 0x10};
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    writeAirPatch(std::move(frame));
    std::lock_guard lock(mutex_);
    // Action 5 makes the next kWriteMemory event report as the rename's result rather than as a
    // plain memory write.
    airPatchAction_ = 5;
}

// Runs at most one task per call. It runs outside the lock because tasks such as
// changePeripheralName lock mutex_ themselves, and the mutex is not recursive.
void ItavoMyPeripheral::checkQueuedTask() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (queuedTask_.empty()) return;
        task = std::move(queuedTask_.front());
        queuedTask_.pop_front();
    }
    task();
}

void ItavoMyPeripheral::updateAirPatchEvent(ByteView event) {
    // Event layout as read here: status, command, two address bytes, announced length, then data.
    event = event.first(std::min(event.size(), kAirPatchEventBytes));
    if (event.size() < 2) return;
    const int status = event[0];
    auto delegate = lockDelegate(proprietaryDelegate);
    switch (event[1]) {
        case kVendorModeEnable:
            // A successful enable releases the first queued task, for example a rename that waited
            // for vendor mode.
            if (status == 0) checkQueuedTask();
            return;
        case kReadMemory:
        case kReadE2prom: {
            if (status != 0 || event.size() < 5 || !delegate) return;
            // The length the event announces, cut to the data it holds.
            const std::size_t length = std::min<std::size_t>(event[4], event.size() - 5);
            const auto address = event.subspan(2, 2);
            const auto data = event.subspan(5, length);
            if (event[1] == kReadMemory)
                delegate->MyPeripheralDidReceiveMemoryAddress(*this, address, static_cast<std::int16_t>(length), data);
            else
                delegate->MyPeripheralDidReceiveE2promAddress(*this, address, static_cast<std::int16_t>(length), data);
            return;
        }
        case kWriteMemory:
            if (airPatchAction() == 5) {
                if (!delegate) return;
                std::optional<ItavoISError> error;
                if (status != 0)
                    error = makeError("Change peripheral name fail!", -3, "Write device name to Xmemory fail!");
                delegate->MyPeripheralDidChangePeripheralName(*this, error);
            } else if (delegate) {
                std::optional<ItavoISError> error;
                if (status != 0) error = makeError("Write Memory Address fail!", -3, "Write to Xmemory fail!");
                delegate->MyPeripheralDidWriteMemoryAddress(*this, error);
            }
            return;
        case kWriteE2prom:
            // Only a rename's E2PROM write is answered. Success runs the queued memory write;
            // failure reports the rename error with code -2.
            if (airPatchAction() != 1) return;
            if (status == 0) {
                checkQueuedTask();
            } else if (delegate) {
                delegate->MyPeripheralDidChangePeripheralName(
                    *this, makeError("Change peripheral name fail!", -2, "Write device name to EEPROM fail!"));
            }
            return;
        default:
            // Any other command code, flow-control events included, is dropped without a callback.
            return;  // flow-control events included
    }
}

bool ItavoMyPeripheral::vendorMPEnable() const {
    std::lock_guard lock(mutex_);
    return vendorMPEnable_;
}

std::int16_t ItavoMyPeripheral::airPatchAction() const {
    std::lock_guard lock(mutex_);
    return airPatchAction_;
}

std::array<std::uint8_t, 16> ItavoMyPeripheral::deviceName() const {
    std::lock_guard lock(mutex_);
    return deviceName_;
}

std::size_t ItavoMyPeripheral::queuedTasks() const {
    std::lock_guard lock(mutex_);
    return queuedTask_.size();
}

}  // namespace itavo
