// The audio link's receive path fed with the reader's frames in any order: data frames with any
// flags and sequence bit, acknowledgements right and wrong, launch frames, short and unknown
// frames, mixed with requests of any length and completions of the output. The link runs over
// an engine that plays nothing; one link serves every input.
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/mx/link/Crc8.h"
#include "sdk/mx/link/NVAudioPort.h"
#include "tests/sdk/mx/link/IdleAudioCore.h"

namespace {

struct Listener : mx::NVDeviceCommunicatorListener {
    void onReceivedMessage(const mx::Bytes& message) override { bytes += message.size(); }
    std::size_t bytes = 0;
};

mx::Bytes frame(std::uint8_t flags, std::uint8_t kind, const std::uint8_t* payload, std::size_t n) {
    mx::Bytes f{0xA5, static_cast<std::uint8_t>((flags & 0xF0) | ((n + 1) >> 8)), static_cast<std::uint8_t>(n + 1),
                kind};
    f.insert(f.end(), payload, payload + n);
    f.push_back(mx::crc8Maxim(mx::ByteView(f).subspan(1)));
    f.push_back(0x5A);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto listener = std::make_shared<Listener>();
    static auto port = [] {
        auto p = std::make_shared<mx::NVAudioPort>(std::make_shared<mx::test::IdleAudioCore>());
        p->initialized();
        p->setListener(listener);
        p->start();
        return p;
    }();
    std::size_t i = 0;
    auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const std::uint8_t op = next();
        switch (op % 6) {
            case 0: {  // a link frame with any flags, of up to 63 payload bytes
                const std::uint8_t flags = next();
                const std::size_t n = std::min<std::size_t>(next() & 0x3F, size - std::min(i, size));
                port->onReceivedMessage(frame(flags, 0x11, data + i, n));
                i += n;
                break;
            }
            case 1: {  // bytes as they are (short, unknown kinds, broken lengths)
                const std::size_t n = std::min<std::size_t>(next() & 0x0F, size - std::min(i, size));
                port->onReceivedMessage(mx::Bytes(data + i, data + i + n));
                i += n;
                break;
            }
            case 2:  // an acknowledgement of either bit
                port->onReceivedMessage(frame(next() & 1 ? 0x30 : 0x20, 0x11, nullptr, 0));
                break;
            case 3: {  // a request of up to 765 bytes
                const std::size_t n = static_cast<std::size_t>(next()) * 3;
                port->sendCommand(mx::Bytes(n, op));
                break;
            }
            case 4:
                port->onAudioSendCompleted();
                break;
            default:  // a launch frame
                port->onReceivedMessage(frame(0, next() & 1 ? 0x3A : 0x3B, data, std::min<std::size_t>(size, 20)));
                break;
        }
    }
    port->onAudioSendCompleted();
    return 0;
}
