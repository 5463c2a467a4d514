// A callback once per screen frame (60 a second) on the run loop it was added to, driven by
// the platform clock; it runs until invalidated and keeps its callback (and what that holds)
// alive while it runs.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Clock.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

namespace platform::ui {

class DisplayLink {
  public:
    static constexpr Duration kFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);

    static std::shared_ptr<DisplayLink> create(std::function<void()> callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Starts the frames on `loop` (again after an invalidate: a new link is made instead).
    void addToRunLoop(RunLoop& loop);
    void invalidate();
    bool isRunning() const;
    // Frames delivered so far.
    long frames() const { return frames_; }

  private:
    explicit DisplayLink(std::function<void()> callback) : callback_(std::move(callback)) {}

    std::function<void()> callback_;
    std::shared_ptr<Timer> timer_;
    long frames_ = 0;
    bool invalidated_ = false;
};

}  // namespace platform::ui
