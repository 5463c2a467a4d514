// The one keypad input a module runs at a time, kept so that a cancel from any thread reaches it.
// The input is kept before its exchange starts, so a cancel finds it at once, and forgotten when it
// ends, so a later cancel does not stop whatever the device runs by then. A cancel takes the input
// out under the lock and aborts it outside, so a second cancel stops nothing.
#pragma once

#include <memory>
#include <mutex>

#include "sdk/mx/event/NVDeviceEvent.h"

namespace mx {

template <class Command>
class RunningInput {
  public:
    using CommandPtr = std::shared_ptr<Command>;

    // `command` is now the input that runs.
    void start(CommandPtr command) {
        std::lock_guard lock(mutex_);
        command_ = std::move(command);
    }

    // The input that runs, or none.
    CommandPtr get() const {
        std::lock_guard lock(mutex_);
        return command_;
    }

    // Drops `command` when it still is the input that runs (its input has ended).
    void forget(const CommandPtr& command) {
        std::lock_guard lock(mutex_);
        if (command && command_ == command) command_.reset();
    }

    // Aborts the input that runs, if any, and forgets it.
    void cancel() {
        CommandPtr command;
        {
            std::lock_guard lock(mutex_);
            command = std::move(command_);
            command_.reset();
        }
        if (command) command->abort();
    }

  private:
    mutable std::mutex mutex_;
    CommandPtr command_;
};

// The event maker of an input: forgets the input in its slot once it has ended, then makes the
// event with `maker`. It holds the slot and the command weakly, so it keeps neither alive.
template <class Command>
class EndingInputMaker : public NVEventMaker {
  public:
    EndingInputMaker(std::weak_ptr<RunningInput<Command>> slot, std::weak_ptr<Command> command,
                     std::shared_ptr<NVEventMaker> maker)
        : slot_(std::move(slot)), command_(std::move(command)), maker_(std::move(maker)) {}

    EventPtr makeEvent(const ResponsePtr& response) override {
        if (auto slot = slot_.lock()) slot->forget(command_.lock());
        return maker_->makeEvent(response);
    }

  private:
    std::weak_ptr<RunningInput<Command>> slot_;
    std::weak_ptr<Command> command_;
    std::shared_ptr<NVEventMaker> maker_;
};

}  // namespace mx
