// Shared pieces of the driver's tests: hex literals, the reader's GATT on a fake peripheral,
// answer frames, and a fixture with the main thread, a virtual clock and a fresh radio.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ble/SimulatedRadio.h"
#include "platform/ble/testing/FakePeripheral.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/text/Bytes.h"
#include "platform/text/Hex.h"

namespace dacoria::test {

using platform::Bytes;

// Bytes of hexadecimal text with optional spaces ("4C 4B 00 04").
inline Bytes hex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    auto bytes = platform::text::fromHex(digits);
    if (!bytes) throw std::invalid_argument("bad hex literal");
    return *bytes;
}

inline std::string spaced(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += platform::text::toHex(platform::ByteView(&b, 1));
    }
    return out;
}

inline const platform::ble::Uuid kService = platform::ble::Uuid::UUIDWithString("49535343-FE7D-4AE5-8FA9-9FAFD205E455");
inline const platform::ble::Uuid kWrite = platform::ble::Uuid::UUIDWithString("49535343-8841-43F4-A8D4-ECBE34729BB3");
inline const platform::ble::Uuid kNotify = platform::ble::Uuid::UUIDWithString("49535343-1E4D-4BD9-BA61-23C647249616");

// A peripheral with the reader's transparent serial service.
inline std::shared_ptr<platform::ble::FakePeripheral> fakeReader(const char* name = "RW00001234") {
    std::optional<std::string> advertised;
    if (name) advertised = name;
    using namespace platform::ble;
    return std::make_shared<FakePeripheral>(
        Uuid::UUIDWithString("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), advertised,
        std::vector<ServiceSpec>{{kService, {{kWrite, kPropertyWrite, {}}, {kNotify, kPropertyNotify, {}}}}});
}

// One TLV element of an answer (one-byte tag, short length).
inline Bytes tlv(std::uint8_t tag, const Bytes& value) {
    Bytes out{tag, static_cast<std::uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

inline Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes concat(const Bytes& a, const Bytes& b) { return concat({a, b}); }

// An answer frame: 4C 4B, L (binary), 4F, code, 00 00, the status character, the TLV data,
// 03 and the check byte.
inline Bytes answerFrame(std::uint16_t code, char status, const Bytes& data = {}) {
    Bytes payload{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF), 0x00, 0x00,
                  static_cast<std::uint8_t>(status)};
    payload.insert(payload.end(), data.begin(), data.end());
    std::size_t l = payload.size() + 1;
    Bytes frame{0x4C, 0x4B, static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(l & 0xFF), 0x4F};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(0x03);
    std::uint8_t check = 0;
    for (std::size_t i = 2; i + 1 < frame.size(); ++i) check ^= frame[i];
    frame.push_back(check);
    return frame;
}

class DacoriaTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::RunLoop::bindMainThread(); }
    void TearDown() override { platform::RunLoop::main().clear(); }

    std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
    platform::ScopedClock scopedClock_{clock_};
    platform::ble::ScopedRadio radio_;
};

}  // namespace dacoria::test
