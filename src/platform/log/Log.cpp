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
    return "?";
}

Payload bytes(ByteView data, Sensitivity kind) {
    return Payload{true, kind, std::string(reinterpret_cast<const char*>(data.data()), data.size())};
}

Payload text(std::string_view value, Sensitivity kind) { return Payload{false, kind, std::string(value)}; }

std::string formatRecord(const Record& record) {
    return "[" + record.module + "] " + levelName(record.level) + ": " + record.message;
}

void write(Record record) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    bool toStderr = record.level >= s.minimum;
    for (Capture* capture : s.captures) {
        capture->records_.push_back(record);
        if (capture->echo_ == Capture::Echo::off) toStderr = false;
    }
    if (toStderr) {
        std::string line = formatRecord(record);
        line.push_back('\n');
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
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    record_.message.append(buffer, result.ptr);
    return *this;
}

Line& Line::operator<<(const Payload& payload) {
    if (payload.isBytes) {
        auto data = reinterpret_cast<const std::uint8_t*>(payload.value.data());
        record_.message += redact(ByteView(data, payload.value.size()), payload.kind);
    } else {
        record_.message += redact(payload.value, payload.kind);
    }
    return *this;
}

// Capture

Capture::Capture(Echo echo) : echo_(echo) {
    std::lock_guard lock(sink().mutex);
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
    for (const Record& r : records()) out.push_back(formatRecord(r));
    return out;
}

bool Capture::contains(std::string_view fragment) const {
    std::lock_guard lock(sink().mutex);
    return std::any_of(records_.begin(), records_.end(),
                       [&](const Record& r) { return r.message.find(fragment) != std::string::npos; });
}

void Capture::clear() {
    std::lock_guard lock(sink().mutex);
    records_.clear();
}

}  // namespace platform::log
