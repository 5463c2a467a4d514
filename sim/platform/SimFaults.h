// Fault knobs of the simulators: what to do wrong with which requests, and replies held back
// until a delay on the platform clock passes or a test releases them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Clock.h"

namespace sim {

struct SimFaults {
    std::string onlyFor;                      // operation name; empty: every request
    std::optional<platform::Duration> delay;  // hold the reply this long on the platform clock
    int httpStatus = 200;
    std::string contentType = "text/html;charset=UTF-8";
    std::optional<std::string> body;  // sent instead of the reply envelope
    bool dropConnection = false;      // send the headers, then close mid-body

    static SimFaults delayed(platform::Duration d) {
        SimFaults f;
        f.delay = d;
        return f;
    }
    static SimFaults status(int code) {
        SimFaults f;
        f.httpStatus = code;
        return f;
    }
    static SimFaults contentTypeOf(std::string type) {
        SimFaults f;
        f.contentType = std::move(type);
        return f;
    }
    static SimFaults replacedBody(std::string text) {
        SimFaults f;
        f.body = std::move(text);
        return f;
    }
    static SimFaults dropped() {
        SimFaults f;
        f.dropConnection = true;
        return f;
    }
};

class FaultSwitch {
  public:
    void set(SimFaults faults);
    void clear();
    // The faults that apply to a request named `name` (operation or path), if any.
    std::optional<SimFaults> forRequest(const std::string& name) const;
    // Waits until `delay` has passed on the platform clock or releaseAll() is called; returns
    // at once while the simulator stops.
    void hold(platform::Duration delay);
    void releaseAll();
    // The requests waiting in hold() now.
    int holding() const;
    // Ends every hold and refuses new ones until resumeHolding(): a request that arrives
    // while the server stops must not keep its thread (and the stop) waiting.
    void stopHolding();
    void resumeHolding();

  private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    unsigned generation_ = 0;
    int holding_ = 0;
    bool stopping_ = false;
    std::optional<SimFaults> faults_;
};

}  // namespace sim
