// Counts work in flight outside the main loop (queued tasks, posts to other loops, network
// exchanges). The run-until helper only jumps virtual time forward while nothing is in
// flight, so a reply that is on its way is never overtaken by its own time-out.
#pragma once

#include <atomic>

namespace platform {

class Activity {
  public:
    // Number of pieces of work in flight right now.
    static int busy();

    // Holds one unit of activity while alive. Anything that waits on the real world
    // (a socket, a process, a device thread) holds one.
    class Token {
      public:
        Token();
        ~Token();
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        void release();

      private:
        bool held_;
    };

    static void enter();
    static void leave();

    // Marks the counted unit the calling thread is running now (a queue task). While that
    // thread waits on the virtual clock, its unit does not count: time may move on to the
    // deadline it waits for, as it does for any other thread blocked on the clock.
    class Running {
      public:
        Running();
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    // Gives up the calling thread's running units while it blocks on the clock, and takes
    // them back when it wakes, before it acts on what woke it.
    class BlockedOnClock {
      public:
        BlockedOnClock();
        ~BlockedOnClock();
        BlockedOnClock(const BlockedOnClock&) = delete;
        BlockedOnClock& operator=(const BlockedOnClock&) = delete;

      private:
        int released_;
    };
};

}  // namespace platform
