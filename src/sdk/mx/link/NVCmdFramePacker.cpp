/*
 * Wraps command bytes in the modem frame, using either a default packer or one the caller
 * installs. The factory holds the installed packer process-wide under a mutex and creates the
 * default lazily, on first use or after a null is installed.
 */
#include "sdk/mx/link/NVCmdFramePacker.h"

#include <mutex>

#include "sdk/mx/link/Crc8.h"

namespace mx {

namespace {

std::mutex gPackerMutex;
std::shared_ptr<const NVCmdFramePacker> gPacker;

}  // namespace

Bytes NVCmdFramePacker::pack(ByteView cmd) const {
    if (cmd.size() > 5 && cmd[0] == 0xA5) return Bytes(cmd.begin(), cmd.end());
    Bytes frame;
    frame.reserve(cmd.size() + 5);
    frame.push_back(0xA5);
    // A 300-byte command gives length bytes 01 2C; sizes past 65535 keep only their low 16 bits.
    frame.push_back(static_cast<std::uint8_t>(cmd.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(cmd.size()));
    frame.insert(frame.end(), cmd.begin(), cmd.end());
    frame.push_back(crc8Maxim(ByteView(frame).subspan(1)));
    frame.push_back(0x5A);
    return frame;
}

Bytes NVCmdFramePackerFactory::pack(ByteView cmd) {
    std::shared_ptr<const NVCmdFramePacker> packer;
    {
        std::lock_guard lock(gPackerMutex);
        if (!gPacker) gPacker = std::make_shared<NVCmdFramePacker>();
        // The pointer is copied under the lock and used outside it, so a packer replaced meanwhile
        // stays alive until this pack ends.
        packer = gPacker;
    }
    return packer->pack(cmd);
}

void NVCmdFramePackerFactory::setCmdFramePacker(std::shared_ptr<const NVCmdFramePacker> packer) {
    std::lock_guard lock(gPackerMutex);
    gPacker = std::move(packer);
}

}  // namespace mx
