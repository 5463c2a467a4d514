// The modem frame around a command the audio modem plays: A5 | length (16 bits, big-endian,
// counting the data) | data | CRC-8/MAXIM over everything after the A5 | 5A. Bytes that
// already look framed (more than 5 bytes, starting with A5: every link frame) pass unchanged,
// so the power-on command F2 00 goes out as A5 00 02 F2 00 47 5A.
#pragma once

#include <memory>

#include "sdk/mx/model/Bytes.h"

namespace mx {

class NVCmdFramePacker {
  public:
    virtual ~NVCmdFramePacker() = default;
    virtual Bytes pack(ByteView cmd) const;
};

class NVCmdFramePackerFactory {
  public:
    // Frames with the installed packer (a default one until another is set).
    static Bytes pack(ByteView cmd);
    // Replaces the packer; none puts the default one back.
    static void setCmdFramePacker(std::shared_ptr<const NVCmdFramePacker> packer);
};

}  // namespace mx
