// BER-TLV lists and EMV answers from the reader. The first input byte picks what reads the rest:
// the plain TLV parser, the packager unpacking into each package class, or the answers of the
// EMV commands and of the get-parameters command.
#include <cstddef>
#include <cstdint>

#include "sdk/mx/device/DeviceControlCommands.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/emv/NVSimpleEmvPackager.h"
#include "sdk/mx/emv/NVSimpleTLVPackage.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace {

template <class P>
void unpackAndRepack(mx::ByteView bytes) {
    const auto& packager = mx::NVSimpleEmvPackager::sharedPackager();
    P package = packager.unpack<P>(bytes);
    (void)package.externalToString();
    (void)packager.pack(package);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    mx::ByteView bytes(data + 1, size - 1);
    switch (data[0] % 12) {
        case 0: {
            mx::NVSimpleTLVPackage list;
            (void)list.unpackWithBuff(bytes);
            std::size_t total = 0;
            for (const auto& msg : list.elements()) total += msg.value() ? msg.value()->size() : 0;
            if (total > bytes.size()) __builtin_trap();  // values are parts of the input
            mx::NVSimpleTLVPackage again;
            (void)again.unpackWithBuff(list.pack());
            break;
        }
        case 1:
            unpackAndRepack<mx::NVEmvTransInfo>(bytes);
            break;
        case 2:
            unpackAndRepack<mx::NVEmvCardInfo>(bytes);
            break;
        case 3:
            unpackAndRepack<mx::NVQpbocOutput>(bytes);
            break;
        case 4:
            unpackAndRepack<mx::NVAIDConfig>(bytes);
            break;
        case 5:
            unpackAndRepack<mx::NVTerminalConfig>(bytes);
            break;
        case 6:
            unpackAndRepack<mx::NVCAPublicKey>(bytes);
            break;
        case 7:
            unpackAndRepack<mx::NVEmvTransContext>(bytes);
            break;
        case 8:
            unpackAndRepack<mx::NVSecondIssuanceRequest>(bytes);
            break;
        case 9:
            unpackAndRepack<mx::NVQpbocInputInfo>(bytes);
            break;
        case 10: {
            mx::NVCmdExecuteStandardProcessResponse answer;
            answer.params = mx::Bytes(bytes.begin(), bytes.end());
            mx::NVEmvTransInfo info;
            answer.transInfoWithContent(info);
            mx::NVCmdGetTransDataResponse data;
            data.transData = answer.params;
            (void)data.cardInfo();
            break;
        }
        default: {
            mx::NVCmdGetDeviceParamsResponse answer;
            answer.paramsContent = mx::Bytes(bytes.begin(), bytes.end());
            (void)answer.paramsPackage().pack();
            break;
        }
    }
    // The error stack keeps only its newest entries; clear it so each input starts alike.
    mx::NVExceptionErrorStack::sharedInstance().clearAll();
    return 0;
}
