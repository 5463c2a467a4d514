// Answer payloads from the reader into answer objects. The first input byte picks the command
// class, the rest is the payload after the answer code. Every class with an answer table is in
// the list, so every value and enum codec reads outside bytes here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sdk/mx/model/NVCommandSerializer.h"
#include "tests/sdk/mx/model/TestCommands.h"

namespace {

using Factory = std::function<std::unique_ptr<mx::NVDeviceCommand>()>;

template <class C>
Factory make() {
    return [] { return std::make_unique<C>(); };
}

const std::vector<Factory>& commands() {
    static const std::vector<Factory> list = {
        make<mx::test::ExampleCommand>(),
        make<mx::test::AllKindsCommand>(),
    };
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const mx::NVMXPayloadSerializer codec;
    const auto& list = commands();
    auto command = list[data[0] % list.size()]();
    mx::ByteView payload(data + 1, size - 1);
    auto response = codec.loadDeviceResponse(*command, payload);
    auto notice = codec.loadNotifiedDeviceResponse(*command, payload);
    if (response && !response->isSuccess()) __builtin_trap();
    (void)notice;
    return 0;
}
