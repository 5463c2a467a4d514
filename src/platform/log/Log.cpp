/*
 * Implements the one log sink: a never-freed Sink holds a mutex, the registered captures and the
 * minimum level for stderr. A Line gathers text, redacting payloads as they are streamed in, and
 * on destruction hands its record to write(). write() escapes control characters, then under the
 * sink lock copies the record into every capture and writes it to stderr if allowed. Captures add
 * and remove themselves under that same lock, and their records are read only while holding it.
 */
#include "platform/log/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/log/Capture.h"
#include "platform/log/Redact.h"

namespace platform::log {

namespace {

struct Sink {
    std::mutex mutex;
    std::vector<Capture*> captures;
    Level minimum = Level::info;
};

Sink& sink() {
    static Sink* s = new Sink;  // never destroyed: lines may be written during static tear-down
    return *s;
}

// A line must stay one line whatever its text came from: a peer's text could otherwise end it
// and write a forged line after it, or drive the terminal. CR, LF and tab become \r, \n and
// \t; other C0 controls, DEL and the C1 controls (U+0080 to U+009F) become \xNN or \u00NN.
void escapeControls(std::string& text) {
    auto special = [](unsigned char c, unsigned char next) {
        return c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F);
    };
    std::size_t i = 0;
    while (i < text.size() && !special(text[i], i + 1 < text.size() ? text[i + 1] : 0)) ++i;
    // Fast path: text without any special byte is left untouched, with no copy.
    if (i == text.size()) return;
    static const char kHex[] = "0123456789abcdef";
    std::string out(text, 0, i);
    for (; i < text.size(); ++i) {
        unsigned char c = text[i];
        unsigned char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (!special(c, next)) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == 0xC2) {
            out += "\\u00";
            out += kHex[next >> 4];
            out += kHex[next & 15];
            // Skips the second byte of the C1 pair, already written as hex.
            ++i;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            // E.g. escape (0x1B) becomes \x1b.
            out += kHex[c & 15];
        }
    }
    text = std::move(out);
}

}  // namespace

const char* levelName(Level level) {
    switch (level) {
        case Level::debug:
            return "debug";
        case Level::info:
            return "info";
        case Level::warning:
            return "warning";
        case Level::error:
            return "error";
    }
    // Reached only for a value outside the enum.
    return "?";
}

Payload bytes(ByteView data, Sensitivity kind) {
    // Raw bytes are kept in a string; isBytes tells operator<< to view them as bytes again for
    // redact().
    return Payload{true, kind, std::string(reinterpret_cast<const char*>(data.data()), data.size())};
}

Payload text(std::string_view value, Sensitivity kind) { return Payload{false, kind, std::string(value)}; }

std::string formatRecord(const Record& record) {
    return "[" + record.module + "] " + levelName(record.level) + ": " + record.message;
}

void write(Record record) {
    escapeControls(record.module);
    escapeControls(record.message);
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    // Captures get every record whatever the level; a single non-echoing capture keeps the line
    // off stderr even when another capture echoes.
    bool toStderr = record.level >= s.minimum;
    for (Capture* capture : s.captures) {
        capture->records_.push_back(record);
        if (capture->echo_ == Capture::Echo::off) toStderr = false;
    }
    if (toStderr) {
        std::string line = formatRecord(record);
        line.push_back('\n');
        // Written while holding the lock, so lines from different threads never interleave.
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void setMinimumLevel(Level level) {
    std::lock_guard lock(sink().mutex);
    sink().minimum = level;
}

Level minimumLevel() {
    std::lock_guard lock(sink().mutex);
    return sink().minimum;
}

Line::Line(Level level, std::string_view module) {
    record_.level = level;
    record_.module = std::string(module);
}

Line::~Line() { write(std::move(record_)); }

Line& Line::operator<<(std::string_view s) {
    record_.message.append(s);
    return *this;
}

Line& Line::operator<<(char c) {
    record_.message.push_back(c);
    return *this;
}

Line& Line::operator<<(bool b) { return *this << (b ? "true" : "false"); }

Line& Line::operator<<(double value) {
    char buffer[64];
    // Without a format, to_chars gives the shortest text that reads back as the same double, e.g.
    // 0.1 as "0.1".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    record_.message.append(buffer, result.ptr);
    return *this;
}

Line& Line::operator<<(const Payload& payload) {
    if (payload.isBytes) {
        auto data = reinterpret_cast<const std::uint8_t*>(payload.value.data());
        // Redacted on the way in, so the unmasked value never reaches the record.
        record_.message += redact(ByteView(data, payload.value.size()), payload.kind);
    } else {
        record_.message += redact(payload.value, payload.kind);
    }
    return *this;
}

// Capture

Capture::Capture(Echo echo) : echo_(echo) {
    std::lock_guard lock(sink().mutex);
    // Registering here and removing in the destructor means write() only ever touches live
    // captures.
    sink().captures.push_back(this);
}

Capture::~Capture() {
    std::lock_guard lock(sink().mutex);
    auto& list = sink().captures;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<Record> Capture::records() const {
    std::lock_guard lock(sink().mutex);
    return records_;
}

std::vector<std::string> Capture::lines() const {
    std::vector<std::string> out;
    // records() takes the lock and returns a copy, so formatting happens outside the lock.
    for (const Record& r : records()) out.push_back(formatRecord(r));
    return out;
}

bool Capture::contains(std::string_view fragment) const {
    std::lock_guard lock(sink().mutex);
    // Only the message is searched, not the module.
    return std::any_of(records_.begin(), records_.end(),
                       [&](const Record& r) { return r.message.find(fragment) != std::string::npos; });
}

void Capture::clear() {
    std::lock_guard lock(sink().mutex);
    records_.clear();
}

}  // namespace platform::log
