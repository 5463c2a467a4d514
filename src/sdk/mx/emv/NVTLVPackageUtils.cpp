/*
 * Helpers for the SDK's integer form of BER-TLV tags: transferBERTLVTag brings a tag into the
 * normalised form every entry stores, and tagBytes writes a stored tag back as its big-endian
 * bytes.
 */
#include "sdk/mx/emv/NVTLVPackageUtils.h"

#include <string>

#include "sdk/mx/emv/NVSimpleTLVMsg.h"
#include "sdk/mx/emv/NVSimpleTLVPackage.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

NVSimpleTLVMsg NVTLVPackageUtils::tlvMsg() { return NVSimpleTLVMsg(); }

NVSimpleTLVPackage NVTLVPackageUtils::tlvPackage() { return NVSimpleTLVPackage(); }

std::int32_t NVTLVPackageUtils::transferBERTLVTag(std::int32_t tag) {
    if (tag < 0) {
        NVExceptionErrorStack::sharedInstance().pushReason("illegal input:" + std::to_string(tag));
        return -1;
    }
    std::uint32_t out = 0;
    int kept = 0;
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t b = (static_cast<std::uint32_t>(tag) >> (8 * i)) & 0xFF;
        // Filler inside the tag is dropped too: 0x9F0002 keeps 02 and 9F and gives 0x9F02. An
        // input of 0 gives 0.
        if (b == 0x00 || b == 0xFF) continue;
        out |= b << (8 * kept++);
    }
    return static_cast<std::int32_t>(out);
}

Bytes NVTLVPackageUtils::tagBytes(std::int32_t tag) {
    if (tag < 0) return {};
    Bytes out;
    auto v = static_cast<std::uint32_t>(tag);
    do {
        out.insert(out.begin(), static_cast<std::uint8_t>(v & 0xFF));
        v >>= 8;
    } while (v != 0);
    return out;
}

}  // namespace mx
