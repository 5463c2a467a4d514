// Answer payloads from the reader into answer objects. The first input byte picks the command
// class (every class of the command set, then the test classes that hold a field of every codec
// kind; FF the menu answer, FE a display image), the rest is the payload after the answer code.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/mx/device/CommandRegistry.h"
#include "sdk/mx/device/MenuCommands.h"
#include "sdk/mx/device/NVBitmapSerializer.h"
#include "sdk/mx/model/NVCommandSerializer.h"
#include "tests/sdk/mx/model/TestCommands.h"

namespace {

using Factory = mx::CommandPtr (*)();

const std::vector<Factory>& commands() {
    static const std::vector<Factory> list = [] {
        std::vector<Factory> out;
        out.push_back([]() -> mx::CommandPtr { return std::make_shared<mx::test::ExampleCommand>(); });
        out.push_back([]() -> mx::CommandPtr { return std::make_shared<mx::test::AllKindsCommand>(); });
        for (const auto& c : mx::commandClasses()) out.push_back(c.make);
        return out;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const mx::NVMXPayloadSerializer codec;
    static const auto menu = mx::detail::describeResponse<mx::NVCmdShowMenuResponse>();
    const auto& list = commands();
    mx::ByteView payload(data + 1, size - 1);
    if (data[0] == 0xFF) {
        (void)codec.loadDeviceResponseWithRespDesc(menu, payload);
        return 0;
    }
    if (data[0] == 0xFE) {  // display images
        (void)mx::NVBitmapSerializer::instance().unpack(payload, 0, payload.size());
        return 0;
    }
    auto command = list[data[0] % list.size()]();
    auto response = codec.loadDeviceResponse(*command, payload);
    auto notice = codec.loadNotifiedDeviceResponse(*command, payload);
    if (response && !response->isSuccess()) __builtin_trap();
    if (!notice) __builtin_trap();
    return 0;
}
