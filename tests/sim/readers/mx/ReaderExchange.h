// Test helper: an emulated MX-series reader driven frame by frame, the way the host's link would
// drive it, with requests written as literal bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sim/readers/mx/MxBytePipe.h"
#include "sim/readers/mx/MxReaderEmulator.h"
#include "tests/sdk/mx/HexBytes.h"

namespace mx::test {

struct ReaderExchange {
    ReaderExchange() { reader->plug(pipe); }
    // Sends one request and returns the answer's body (code and payload).
    sim::Bytes exchange(const char* code, const sim::Bytes& body) {
        const auto before = reader->trace().size();
        sim::MxFrame frame{hexBytes(code), sim::kMxRequestMarker, serial++, body};
        reader->receive(sim::buildMxFrame(frame));
        EXPECT_TRUE(reader->waitForTrace([&](const auto& trace) { return trace.size() >= before + 2; }));
        return reader->trace().back().body;
    }

    std::shared_ptr<sim::MxBytePipe> pipe = std::make_shared<sim::MxBytePipe>();
    std::shared_ptr<sim::MxReaderEmulator> reader = sim::MxReaderEmulator::create();
    std::uint8_t serial = 1;
};

}  // namespace mx::test
