// Test helpers over the payload codec: request bodies, pack errors and typed answers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/mx/model/NVCommandSerializer.h"

namespace mx::test {

inline const NVMXPayloadSerializer& payloadCodec() {
    static const NVMXPayloadSerializer codec;
    return codec;
}

// The request body; a failure to pack fails the test and gives empty bytes.
inline Bytes body(const NVDeviceCommand& command) {
    auto r = payloadCodec().toRequestPayload(command);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error()->domain());
    return r.ok() ? r.value() : Bytes{};
}

// The text of the error that refuses to pack the command (always kPackErrorCode).
inline std::string packError(const NVDeviceCommand& command) {
    auto r = payloadCodec().toRequestPayload(command);
    EXPECT_FALSE(r.ok());
    if (r.ok()) return "";
    EXPECT_EQ(r.error()->code(), kPackErrorCode);
    return r.error()->domain();
}

// The answer object for a payload, as its class R (none when it is not one).
template <class R>
std::shared_ptr<R> answer(const NVDeviceCommand& command, const Bytes& payload) {
    return std::dynamic_pointer_cast<R>(payloadCodec().loadDeviceResponse(command, payload));
}

}  // namespace mx::test
