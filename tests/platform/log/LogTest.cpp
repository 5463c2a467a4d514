// The log sink: typed payloads are redacted, captures collect lines from any thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/Queue.h"
#include "platform/log/Capture.h"
#include "platform/log/Log.h"
#include "platform/log/Redact.h"

using namespace platform;
using namespace platform::log;

// Each input is masked character by character: all but the last four become asterisks, so input of
// four characters or fewer passes unchanged. The mixed case counts each CJK character as one, so
// "卡号12345" (seven characters) becomes three stars and "2345".
TEST(Redact, MaskCardNumberKeepsLengthAndLastFour) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"6222021234567890", "************7890"},
        {"12345", "*2345"},
        {"1234", "1234"},
        {"12", "12"},
        {"", ""},
        {"卡号12345", "***2345"},  // characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(maskCardNumber(c.in), c.out);
    }
}

TEST(Log, PayloadsAreRedactedInTheLine) {
    // The capture is created before logging so the line written next lands in it; it collects only
    // while it is alive, as the thread test below shows.
    Capture capture;
    const std::uint8_t raw[] = {0x0A, 0xFF, 0x10};
    const std::uint8_t pin[] = {0x06, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Each wrapper renders its own way: hex bytes in full, a card number masked to its last four,
    // a track reduced to its character count (16 + 1 + 20 = 37 here), and the PIN block and secret
    // replaced by fixed text. The int and bool print as 42 and true.
    info("reader") << "frame " << hex(raw) << " card " << cardNumber("6222021234567890") << " track "
                   << track("6222021234567890=25121010000012300000") << " pin " << bytes(pin, Sensitivity::pinBlock)
                   << " token " << secret("8d9f6a0c11") << " n=" << 42 << " ok=" << true;
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[reader] info: frame 0AFF10 card ************7890 track <track redacted, 37 chars> pin <PIN block "
              "redacted> token <secret redacted> n=42 ok=true");
    // Fragments of each redacted value are searched for anywhere in the capture, so even a partial
    // leak of the card, track, PIN block or secret fails the test.
    for (const char* leak : {"622202123456", "2512101", "1234FF", "8d9f6a0c11"}) {
        EXPECT_FALSE(capture.contains(leak)) << leak;
    }
}

TEST(Log, CaptureCollectsFromThreadsAndStopsWhenDropped) {
    auto capture = std::make_unique<Capture>();
    std::vector<platform::Thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each write 100 records into one capture; all 4 × 100 = 400 must arrive,
        // none lost to concurrent writes.
        threads.push_back(startThread("log-writer", [t] {
            for (int i = 0; i < 100; ++i) debug("worker") << t << ":" << i;
        }));
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(capture->records().size(), 400u);

    Capture outer;
    // The inner capture is destroyed before the warning is written. Only the outer capture,
    // created while the inner one still existed, may receive it.
    capture.reset();
    warning("after") << "only the outer capture";
    auto records = outer.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::warning);
    EXPECT_EQ(records[0].module, "after");
    outer.clear();
    EXPECT_TRUE(outer.records().empty());
}

TEST(Log, ControlCharactersAreEscapedSoEveryRecordStaysOneLine) {
    struct Case {
        const char* name;
        std::string message;
        const char* written;
    } cases[] = {
        {"a forged line after a line feed", "x\n[gateway] info: FORGED", "x\\n[gateway] info: FORGED"},
        {"CR LF and tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"escape, NUL and DEL", std::string("\x1b[2J\0\x7f", 6), "\\x1b[2J\\x00\\x7f"},
        {"C1 controls (next line, CSI)",
         "a\xC2\x85"
         "b\xC2\x9B"
         "c",
         "a\\u0085b\\u009bc"},
        {"other text stays", "交易成功 ¥12.00 \\n", "交易成功 ¥12.00 \\n"},
    };
    // Other text is not altered: non-ASCII text and a literal backslash followed by n stay as they
    // are, so existing backslashes are not doubled.
    for (const auto& c : cases) {
        Capture capture;
        // The module name also contains a line feed, so escaping covers the bracketed module as
        // well as the message.
        warning("gate\nway") << c.message;
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], std::string("[gate\\nway] warning: ") + c.written) << c.name;
    }
}
