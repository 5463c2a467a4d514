/*
 * Emulates a BLE reader peripheral. Writes to the transparent-write characteristic are buffered
 * and cut into checked 'M' frames by collect, which records each command and passes it, after
 * releasing the lock, to handle. handle picks the statuses, any scripted data and any faults under
 * the mutex, then sendLater cuts each answer frame into notification-sized parts and posts them on
 * the serial queue after a delay. Writes to the air-patch characteristic go to vendor, which reads
 * or writes the module-memory and E2PROM maps and notifies an event. The mutex guards the scripted
 * maps, the logs and the counters, and the accessors return copies taken under it.
 */
#include "sim/readers/itavo_ble/ItavoBleReader.h"

#include <algorithm>

#include "platform/core/Queue.h"
#include "platform/log/Log.h"

namespace sim::itavo {

using platform::ByteView;
using platform::ble::CharacteristicSpec;
using platform::ble::ReadReply;
using platform::ble::ServiceSpec;
using platform::ble::Uuid;
using platform::ble::WriteReply;

const Uuid ItavoBleGatt::kService = Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
const Uuid ItavoBleGatt::kTransparentWrite = Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
const Uuid ItavoBleGatt::kTransparentNotify = Uuid::UUIDWithString("49535343-1E4D-4BD9-BA61-23C647249616");
const Uuid ItavoBleGatt::kConnectionParameter = Uuid::UUIDWithString("49535343-6DAA-4D02-ABF6-19569ACA69FE");
const Uuid ItavoBleGatt::kAirPatch = Uuid::UUIDWithString("49535343-ACA3-481C-91EC-D85E28A60318");
const Uuid ItavoBleGatt::kDeviceInformation = Uuid::UUIDWithString("180A");

namespace {

const Uuid kManufacturerName = Uuid::UUIDWithString("2A29");
const Uuid kModelNumber = Uuid::UUIDWithString("2A24");
const Uuid kSerialNumber = Uuid::UUIDWithString("2A25");
const Uuid kHardwareRevision = Uuid::UUIDWithString("2A27");
const Uuid kFirmwareRevision = Uuid::UUIDWithString("2A26");
const Uuid kSoftwareRevision = Uuid::UUIDWithString("2A28");
const Uuid kSystemId = Uuid::UUIDWithString("2A23");
const Uuid kCertificationData = Uuid::UUIDWithString("2A2A");

// The byte that starts each phone frame; collect discards every byte that comes before it.
constexpr std::uint8_t kHostStart = 'M';
// Each address holds the module word big-endian across itself and the next address, so memoryWord
// returns the same 16-bit value at either one.
constexpr std::uint16_t kModuleWordAddresses[] = {0xD97E, 0x4833};

// XOR of every byte, and 0 for an empty view; collect compares the XOR of 'M', the two length
// bytes and the payload against the frame's last byte.
std::uint8_t xorOf(ByteView bytes) {
    std::uint8_t x = 0;
    for (auto b : bytes) x ^= b;
    return x;
}

// Two services: the transparent UART with four characteristics and Device Information with eight
// read-only ones. Only the write characteristic's properties come from the caller.
std::vector<ServiceSpec> gattTable(std::uint8_t writeProperties) {
    using namespace platform::ble;
    return {
        {ItavoBleGatt::kService,
         {CharacteristicSpec{ItavoBleGatt::kTransparentWrite, writeProperties, {}},
          CharacteristicSpec{ItavoBleGatt::kTransparentNotify, kPropertyNotify, {}},
          CharacteristicSpec{
              ItavoBleGatt::kConnectionParameter, static_cast<std::uint8_t>(kPropertyRead | kPropertyWrite), {}},
          CharacteristicSpec{
              ItavoBleGatt::kAirPatch, static_cast<std::uint8_t>(kPropertyWrite | kPropertyNotify), {}}}},
        {ItavoBleGatt::kDeviceInformation,
         {CharacteristicSpec{kManufacturerName, kPropertyRead, {}}, CharacteristicSpec{kModelNumber, kPropertyRead, {}},
          CharacteristicSpec{kSerialNumber, kPropertyRead, {}},
          CharacteristicSpec{kHardwareRevision, kPropertyRead, {}},
          CharacteristicSpec{kFirmwareRevision, kPropertyRead, {}},
          CharacteristicSpec{kSoftwareRevision, kPropertyRead, {}}, CharacteristicSpec{kSystemId, kPropertyRead, {}},
          CharacteristicSpec{kCertificationData, kPropertyRead, {}}}},
    };
}

// The string's characters as bytes, with no terminator.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// The constructor is private so every reader is owned by a shared_ptr; sendLater and self call
// shared_from_this, which needs that ownership.
std::shared_ptr<ItavoBleReader> ItavoBleReader::create(Options options) {
    return std::shared_ptr<ItavoBleReader>(new ItavoBleReader(std::move(options)));
}

ItavoBleReader::ItavoBleReader(Options options)
    : PeripheralServer(options.identifier, options.name, gattTable(options.writeProperties)),
      options_(std::move(options)),
      queue_(std::make_unique<platform::SerialQueue>("itavo-ble-reader")) {
    // High byte at the address, low byte at the next one. For example, 0x0017 puts 0x00 at D97E
    // and 0x17 at D97F, and setModuleWord writes the same layout.
    for (std::uint16_t at : kModuleWordAddresses) {
        memory_[at] = static_cast<std::uint8_t>(options_.moduleWord >> 8);
        memory_[static_cast<std::uint16_t>(at + 1)] = static_cast<std::uint8_t>(options_.moduleWord & 0xFF);
    }
    // Settled parameters: 30 to 50 ms, no latency, 4 s supervision time-out.
    connectionParameters_ = {0x00, 0x18, 0x00, 0x28, 0x00, 0x00, 0x00, 0x90, 0x01};
}

ItavoBleReader::~ItavoBleReader() = default;

std::shared_ptr<ItavoBleReader> ItavoBleReader::self() {
    return std::static_pointer_cast<ItavoBleReader>(shared_from_this());
}

void ItavoBleReader::insertCard(const ScriptedCard& card) {
    std::lock_guard lock(mutex_);
    card_ = card;
}

// The entry stays after use, so every later command with this code gets these statuses, whereas
// answerData_ is consumed once.
void ItavoBleReader::setStatuses(std::uint16_t code, std::vector<std::uint8_t> statuses) {
    std::lock_guard lock(mutex_);
    statuses_[code] = std::move(statuses);
}

// handle erases this entry on the next command with the code, so it replaces exactly one answer.
void ItavoBleReader::setAnswerData(std::uint16_t code, Bytes data) {
    std::lock_guard lock(mutex_);
    answerData_[code] = std::move(data);
}

void ItavoBleReader::setFaults(const BleReaderFaults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void ItavoBleReader::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.reset();
}

// Restarts the rotation, so the next answer's first notification uses the first size.
void ItavoBleReader::setFragments(std::vector<std::size_t> sizes) {
    std::lock_guard lock(mutex_);
    options_.fragments = std::move(sizes);
    nextFragment_ = 0;
}

void ItavoBleReader::setModuleWord(std::uint16_t word) {
    std::lock_guard lock(mutex_);
    for (std::uint16_t at : kModuleWordAddresses) {
        memory_[at] = static_cast<std::uint8_t>(word >> 8);
        memory_[static_cast<std::uint16_t>(at + 1)] = static_cast<std::uint8_t>(word & 0xFF);
    }
}

void ItavoBleReader::setRevisions(std::string hardware, std::string firmware) {
    std::lock_guard lock(mutex_);
    options_.hardwareRevision = std::move(hardware);
    options_.firmwareRevision = std::move(firmware);
}

std::vector<HostCommand> ItavoBleReader::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int ItavoBleReader::refusedFrames() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::vector<Bytes> ItavoBleReader::pieces() const {
    std::lock_guard lock(mutex_);
    return pieces_;
}

std::vector<Bytes> ItavoBleReader::vendorWrites() const {
    std::lock_guard lock(mutex_);
    return vendorWrites_;
}

std::vector<Bytes> ItavoBleReader::notifications() const {
    std::lock_guard lock(mutex_);
    return notifications_;
}

std::vector<std::string> ItavoBleReader::printed() const {
    std::lock_guard lock(mutex_);
    return printed_;
}

// Big-endian; an address never written reads as 0, and address + 1 wraps to 0 past 0xFFFF.
std::uint16_t ItavoBleReader::memoryWord(std::uint16_t address) const {
    std::lock_guard lock(mutex_);
    auto byte = [&](std::uint16_t at) {
        auto it = memory_.find(at);
        return it == memory_.end() ? 0 : it->second;
    };
    return static_cast<std::uint16_t>(byte(address) << 8 | byte(static_cast<std::uint16_t>(address + 1)));
}

int ItavoBleReader::caKeyPages() const {
    std::lock_guard lock(mutex_);
    return caKeyPages_;
}

// --- The link (radio thread)

void ItavoBleReader::setRefusesLinks(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesLinks_ = refuses;
}

int ItavoBleReader::linkRequests() const {
    std::lock_guard lock(mutex_);
    return linkRequests_;
}

void ItavoBleReader::setLinkRequestObserver(std::function<void(int)> observer) {
    std::lock_guard lock(mutex_);
    linkRequestObserver_ = std::move(observer);
}

// The count and the decision are taken under the lock, and the observer runs after it is released,
// so the observer may call linkRequests or other accessors without deadlocking on the
// non-recursive mutex.
bool ItavoBleReader::onConnect() {
    std::function<void(int)> observer;
    int asked;
    bool accepts;
    {
        std::lock_guard lock(mutex_);
        asked = ++linkRequests_;
        accepts = !refusesLinks_;
        observer = linkRequestObserver_;
    }
    if (observer) observer(asked);
    return accepts;
}

// Drops any half-received frame, so the next link starts parsing from an empty buffer.
void ItavoBleReader::onDisconnect() {
    std::lock_guard lock(mutex_);
    incoming_.clear();
}

// The serial number is the advertised name, or empty when there is none; characteristics not
// listed here fall through to the base class.
ReadReply ItavoBleReader::onRead(const Uuid& c) {
    std::lock_guard lock(mutex_);
    if (c == kHardwareRevision) return {text(options_.hardwareRevision), std::nullopt};
    if (c == kFirmwareRevision) return {text(options_.firmwareRevision), std::nullopt};
    if (c == kManufacturerName) return {text("Itavo"), std::nullopt};
    if (c == kModelNumber) return {text("KT-BLE"), std::nullopt};
    if (c == kSerialNumber) return {text(options_.name.value_or("")), std::nullopt};
    if (c == kSoftwareRevision) return {text("1.0"), std::nullopt};
    if (c == kSystemId) return {Bytes{0x4B, 0x54, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, std::nullopt};
    if (c == kCertificationData) return {Bytes{0xFE, 0x00}, std::nullopt};
    if (c == ItavoBleGatt::kConnectionParameter) return {connectionParameters_, std::nullopt};
    return PeripheralServer::onRead(c);
}

// Every write is answered ok, including connection-parameter writes shorter than 9 bytes, which
// change nothing.
WriteReply ItavoBleReader::onWrite(const Uuid& c, ByteView data, platform::ble::WriteType) {
    if (c == ItavoBleGatt::kTransparentWrite) {
        collect(data);
    } else if (c == ItavoBleGatt::kAirPatch) {
        vendor(data);
    } else if (c == ItavoBleGatt::kConnectionParameter && data.size() >= 9) {
        // The module applies what the phone asks for and reports it settled.
        std::lock_guard lock(mutex_);
        connectionParameters_.assign(data.begin(), data.begin() + 9);
        // Byte 0 is set to 0x00, the value the constructor stores there, whatever the phone wrote.
        connectionParameters_[0] = 0x00;
    }
    return WriteReply::ok();
}

// Frames are taken from the bytes as they arrive, whatever the pieces: 'M', the length, the
// payload and the XOR byte. Bytes before an 'M' are skipped.
void ItavoBleReader::collect(ByteView piece) {
    // Commands are gathered here and handled after the lock is released, because handle locks
    // mutex_ itself.
    std::vector<HostCommand> ready;
    {
        std::lock_guard lock(mutex_);
        pieces_.emplace_back(piece.begin(), piece.end());
        incoming_.insert(incoming_.end(), piece.begin(), piece.end());
        while (true) {
            // With no 'M' left, start is end and the whole buffer is cleared.
            auto start = std::find(incoming_.begin(), incoming_.end(), kHostStart);
            incoming_.erase(incoming_.begin(), start);
            // An 'M' and its two length bytes are needed before the length can be read.
            if (incoming_.size() < 3) break;
            // Big-endian payload length. For example, 00 08 gives n = 8 and a 12-byte frame: 'M',
            // two length bytes, eight payload bytes and the check byte.
            const std::size_t n = static_cast<std::size_t>(incoming_[1]) << 8 | incoming_[2];
            if (incoming_.size() < n + 4) break;
            const ByteView frame(incoming_.data(), n + 4);
            const ByteView payload = frame.subspan(3, n);
            const bool checked = xorOf(frame.first(n + 3)) == frame[n + 3];
            // The payload's own length field must say what follows it.
            const bool whole = n >= 6 && (static_cast<std::size_t>(payload[4]) << 8 | payload[5]) == n - 6;
            if (checked && whole) {
                // Bytes 1 to 3 of the payload fill the class, sub and timeout fields. The full
                // payload is kept, and data starts at byte 6.
                HostCommand command;
                command.cls = payload[1];
                command.sub = payload[2];
                command.timeout = payload[3];
                command.payload.assign(payload.begin(), payload.end());
                command.data.assign(payload.begin() + 6, payload.end());
                commands_.push_back(command);
                ready.push_back(std::move(command));
            } else {
                ++refused_;
            }
            // Accepted and refused frames are both removed by their declared length, so parsing
            // resumes right after the check byte.
            incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<long>(n + 4));
        }
    }
    for (const auto& command : ready) handle(command);
}

void ItavoBleReader::handle(const HostCommand& command) {
    std::vector<std::uint8_t> statuses;
    std::optional<BleReaderFaults> faults;
    ScriptedCard card;
    AnswerContext context;
    std::optional<Bytes> scriptedData;
    {
        std::lock_guard lock(mutex_);
        // The scripted data is moved out and erased, so it serves one answer only.
        if (auto data = answerData_.find(command.code()); data != answerData_.end()) {
            scriptedData = std::move(data->second);
            answerData_.erase(data);
        }
        auto scripted = statuses_.find(command.code());
        statuses = scripted != statuses_.end() ? scripted->second : defaultStatuses(command.code());
        // The faults are copied, so this command's answers keep them even if setFaults or
        // clearFaults runs before the delayed sends.
        if (faults_ && (faults_->onlyFor < 0 || faults_->onlyFor == command.code())) faults = faults_;
        if (command.code() == 0x0922) ++caKeyPages_;
        if (command.code() == 0x0B01) {
            auto lines = printedLines(command);
            printed_.insert(printed_.end(), lines.begin(), lines.end());
        }
        card = card_;
        context.caKeyPages = caKeyPages_;
    }
    context.ksnWithSerial = options_.ksnWithSerial;
    context.emvLayout = options_.emvLayout;
    platform::log::info("reader") << "BLE command " << platform::log::hex(Bytes{command.cls, command.sub});
    // A disconnect fault wins over silent, over the delay and over every status.
    if (faults && faults->disconnect) {
        disconnect(*faults->disconnect);
        return;
    }
    if (faults && faults->silent) return;
    // The first answer goes out after answerDelay plus any fault delay, and each later status
    // follows cardDelay after the one before. With the defaults and statuses {80, 00}, they go at
    // 40 ms and 640 ms.
    platform::Duration at = options_.answerDelay + (faults ? faults->delay : platform::Duration{});
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const bool last = i + 1 == statuses.size();
        Bytes data;
        // Only a final status of 00 carries data, and scripted data replaces what the answer
        // builders would make.
        if (last && statuses[i] == 0x00)
            data = scriptedData ? *scriptedData : answerData(command, card, options_.identity, context);
        sendLater(answerFrame(command.cls, command.sub, statuses[i], data), at, faults);
        at += options_.cardDelay;
    }
}

void ItavoBleReader::sendLater(Bytes frame, platform::Duration delay, const std::optional<BleReaderFaults>& faults) {
    // XOR with 0x5A changes the last byte, the check byte, before the frame is cut, so the spoiled
    // byte lands in the last part.
    if (faults && faults->badCheck) frame.back() ^= 0x5A;
    std::vector<Bytes> parts;
    {
        std::lock_guard lock(mutex_);
        for (std::size_t at = 0; at < frame.size();) {
            // nextFragment_ persists across frames, so sizes rotate through answers. With sizes
            // {5, 20}, a 30-byte frame becomes 5, 20 and 5, and the next frame starts with 20.
            const std::size_t size = options_.fragments.empty()
                                         ? frame.size()
                                         : options_.fragments[nextFragment_++ % options_.fragments.size()];
            // A size of 0 counts as 1 so the loop always advances, and the last part is trimmed to
            // the bytes that remain.
            const std::size_t n = std::min(std::max<std::size_t>(size, 1), frame.size() - at);
            parts.emplace_back(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + n));
            at += n;
        }
    }
    // The extra bytes and the noise byte are added after cutting, so only the last and first parts
    // grow.
    if (faults && faults->extraBytes > 0) parts.back().insert(parts.back().end(), faults->extraBytes, 0x00);
    if (faults && faults->noiseFirst) parts.front().insert(parts.front().begin(), 0x31);
    // The task holds only a weak pointer, so a pending send does not keep the reader alive, and
    // nothing is sent once it is gone. Each part is logged under the lock and notified outside it.
    queue_->asyncAfter(delay, [weak = std::weak_ptr<PeripheralServer>(shared_from_this()), parts] {
        auto self = std::static_pointer_cast<ItavoBleReader>(weak.lock());
        if (!self) return;
        for (const auto& part : parts) {
            {
                std::lock_guard lock(self->mutex_);
                self->notifications_.push_back(part);
            }
            self->notify(ItavoBleGatt::kTransparentNotify, part);
        }
    });
}

// The vendor channel: each command answers with an event 00 <command> ... on the same
// characteristic.
void ItavoBleReader::vendor(ByteView frame) {
    // An empty write is neither logged nor answered.
    if (frame.empty()) return;
    Bytes event{0x00, frame[0]};
    {
        std::lock_guard lock(mutex_);
        vendorWrites_.emplace_back(frame.begin(), frame.end());
        // The address is big-endian in bytes 1 and 2 and the length is byte 3; shorter frames use
        // 0 for whichever is missing.
        const std::uint16_t address = frame.size() >= 3 ? static_cast<std::uint16_t>(frame[1] << 8 | frame[2]) : 0;
        const std::size_t n = frame.size() >= 4 ? frame[3] : 0;
        switch (frame[0]) {
            case 0x03:  // vendor mode
                break;
            case 0x08:    // read module memory: address, length, data
            case 0x0A: {  // read E2PROM
                auto& store = frame[0] == 0x08 ? memory_ : e2prom_;
                event.insert(event.end(),
                             {frame.size() >= 3 ? frame[1] : std::uint8_t{0},
                              frame.size() >= 3 ? frame[2] : std::uint8_t{0}, static_cast<std::uint8_t>(n)});
                // The event stops at 20 bytes, so after its 5-byte header at most 15 data bytes
                // return whatever n asks for; unset addresses read 0 and addresses wrap in 16
                // bits.
                for (std::size_t i = 0; i < n && event.size() < 20; ++i) {
                    auto it = store.find(static_cast<std::uint16_t>(address + i));
                    event.push_back(it == store.end() ? 0 : it->second);
                }
                break;
            }
            case 0x09:    // write module memory
            case 0x0B: {  // write E2PROM
                auto& store = frame[0] == 0x09 ? memory_ : e2prom_;
                // Only bytes actually present in the frame are written, even if n claims more.
                for (std::size_t i = 0; i < n && 4 + i < frame.size(); ++i)
                    store[static_cast<std::uint16_t>(address + i)] = frame[4 + i];
                break;
            }
            case 0x24:  // flow control: the grant, when the module gives one
                // Without a configured grant no event is sent at all, unlike every other command.
                if (!options_.grant) return;
                event.push_back(static_cast<std::uint8_t>(options_.grant->first >> 8));
                event.push_back(static_cast<std::uint8_t>(options_.grant->first & 0xFF));
                event.push_back(options_.grant->second);
                break;
            default:
                // An unknown command still gets an event, with its first byte set to 01.
                event[0] = 0x01;  // not a command of the module
                break;
        }
    }
    // Sent after the lock is released.
    notify(ItavoBleGatt::kAirPatch, std::move(event));
}

}  // namespace sim::itavo
