/*
 * Packs tags for the parameter read and parses its answer as a TLV list.
 */
#include "sdk/mx/device/DeviceControlCommands.h"

namespace mx {

NVSimpleTLVPackage NVCmdGetDeviceParamsResponse::paramsPackage() const {
    NVSimpleTLVPackage package;
    if (paramsContent) (void)package.unpackWithBuff(*paramsContent);  // reported on the error stack
    return package;
}

NVCmdGetDeviceParams::NVCmdGetDeviceParams(const std::vector<std::int32_t>& tags) {
    Bytes out;
    for (std::int32_t tag : tags) {
        // Bits above the low 24 are dropped, and an empty list still gives a present, empty body.
        const auto v = static_cast<std::uint32_t>(tag);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    params = std::move(out);
}

}  // namespace mx
