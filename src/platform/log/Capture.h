// Collects log lines while alive (tests). Several captures may be active at once; each gets
// every line written in its lifetime, from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.h"

namespace platform::log {

class Capture {
  public:
    enum class Echo { off, on };  // off: lines stay off stderr while this capture is alive

    explicit Capture(Echo echo = Echo::off);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // Formatted as formatRecord() does.
    std::vector<std::string> lines() const;
    // True when some line's message contains `fragment`.
    bool contains(std::string_view fragment) const;
    void clear();

  private:
    friend void write(Record record);
    Echo echo_;
    std::vector<Record> records_;  // guarded by the sink's lock
};

}  // namespace platform::log
