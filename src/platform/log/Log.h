// The one log sink. Modules tag their lines; bytes and sensitive values go in as typed
// payloads so the sink formats and redacts them in one place (card numbers masked, tracks,
// PIN blocks and secrets never written). Lines go to stderr unless a test captures them.
//
//     log::info("gateway") << "reply " << code << " for " << log::cardNumber(pan);
//
// The line is written when the temporary ends, at the end of the statement.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/Bytes.h"

namespace platform::log {

enum class Level { debug, info, warning, error };
const char* levelName(Level level);

// How a payload may appear in a line.
enum class Sensitivity {
    plain,       // shown as it is (bytes as upper-case hex)
    cardNumber,  // all but the last four characters masked with "*"
    track,       // never shown; only its length
    pinBlock,    // never shown
    secret,      // tokens, passwords, keys: never shown
};

// A value the sink renders itself (see redact() in Redact.h).
struct Payload {
    bool isBytes = false;
    Sensitivity kind = Sensitivity::plain;
    std::string value;  // the text, or the raw bytes when isBytes
};

Payload bytes(ByteView data, Sensitivity kind = Sensitivity::plain);
inline Payload hex(ByteView data) { return bytes(data, Sensitivity::plain); }
Payload text(std::string_view value, Sensitivity kind);
inline Payload cardNumber(std::string_view value) { return text(value, Sensitivity::cardNumber); }
inline Payload track(std::string_view value) { return text(value, Sensitivity::track); }
inline Payload pinBlock(std::string_view value) { return text(value, Sensitivity::pinBlock); }
inline Payload secret(std::string_view value) { return text(value, Sensitivity::secret); }

// One finished line.
struct Record {
    Level level = Level::info;
    std::string module;
    std::string message;
};

// "[module] level: message", the form written to stderr and returned by Capture::lines().
std::string formatRecord(const Record& record);

// Hands a finished record to the active captures and, unless one of them holds lines
// back, to stderr. Control characters in the module and message are escaped first ("\n" for a
// line feed, "\x1b" for escape), so every record is one line whatever text it carries. Safe
// from any thread.
void write(Record record);

// Lines below this level are not written to stderr (captures still get them). Default: info.
void setMinimumLevel(Level level);
Level minimumLevel();

// Builds one line; writes it when destroyed.
class Line {
  public:
    Line(Level level, std::string_view module);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    Line& operator<<(std::string_view s);
    Line& operator<<(const char* s) { return *this << std::string_view(s ? s : "(null)"); }
    Line& operator<<(const std::string& s) { return *this << std::string_view(s); }
    Line& operator<<(char c);
    Line& operator<<(bool b);
    template <std::integral T>
    Line& operator<<(T value) {
        record_.message += std::to_string(value);
        return *this;
    }
    Line& operator<<(double value);
    Line& operator<<(const Payload& payload);

  private:
    Record record_;
};

inline Line debug(std::string_view module) { return Line(Level::debug, module); }
inline Line info(std::string_view module) { return Line(Level::info, module); }
inline Line warning(std::string_view module) { return Line(Level::warning, module); }
inline Line error(std::string_view module) { return Line(Level::error, module); }

}  // namespace platform::log
