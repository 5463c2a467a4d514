// Counts work in flight outside the main loop (queued tasks, posts to other loops, network
// exchanges). The run-until helper only jumps virtual time forward while nothing is in
// flight, so a reply that is on its way is never overtaken by its own time-out.
#pragma once

#include <atomic>
#include <cstdint>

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

    // How many pieces of work have ended so far; it only grows. Whoever checks for something
    // another thread's work brings reads it first: if it is unchanged afterwards, no work ended
    // in between that could have brought it.
    static std::uint64_t ended();
    // Counts what the calling thread did since it last looked as work that ended (a main thread
    // that drives virtual time, between its own tasks).
    static void markEnded();

    // Marks a counted unit the calling thread runs now (a queue task) for as long as it lives.
    class Running {
      public:
        Running();
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };
    // The counted units the calling thread runs now, less those a WaitingOnClock set aside.
    static int runningHere();
    // Sets `units` aside while the calling thread blocks on a clock that follows the threads, and
    // takes them back when it wakes. Setting aside ends nothing.
    static void setAside(int units);
    static void takeBack(int units);

    // Declares that the counted work the calling thread runs (a queue task) only waits on the
    // clock while the scope lasts: it stops counting, so virtual time can reach what it waits
    // for. Whatever it waits for must hold the clock until the thread counts again: a timer
    // of its own loop whose callback calls resumeCurrent(), or a task posted to its loop (a
    // post counts until it has run) that does.
    class WaitingOnClock {
      public:
        WaitingOnClock();
        ~WaitingOnClock();
        WaitingOnClock(const WaitingOnClock&) = delete;
        WaitingOnClock& operator=(const WaitingOnClock&) = delete;
        // The calling thread's work counts again from now on (nothing if it is not waiting).
        static void resumeCurrent();

      private:
        WaitingOnClock* outer_;
        bool resumed_ = false;
    };
};

}  // namespace platform
