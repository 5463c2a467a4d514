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
};

}  // namespace platform
