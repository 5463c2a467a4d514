// The emulated reader's keypad commands (B101 to B104): one key (B101 at once, B102 within the
// command's time-out), and keypad inputs (B103; B104 also keeps the typed value in the tag store
// under the command's tag) that show their title and content on the display when one is
// installed.
//
// The card-holder is scripted: type("1234", MxKeyEnd::enter) is what is typed, for the input
// that waits or, when none does, for the next one. An input ends with the enter key (0D) and the
// typed characters (cut to its maximum length, sent in GB18030, the reader's own encoding) or
// with the cancel key (06) and nothing typed. A key read answers the first typed character's
// code, or the end key's when nothing was typed. A request that waits answers "07" at its
// time-out; a cancel and reset drops it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "sim/readers/mx/MxDisplayReader.h"
#include "sim/readers/mx/MxReaderEmulator.h"
#include "sim/readers/mx/MxSecurityReader.h"
#include "sim/readers/mx/MxTagStore.h"
#include "sim/readers/mx/MxWaitingRequest.h"

namespace sim {

class MxKeypadReader : public std::enable_shared_from_this<MxKeypadReader> {
  public:
    static std::shared_ptr<MxKeypadReader> install(const std::shared_ptr<MxReaderEmulator>& reader,
                                                   std::shared_ptr<MxTagStore> tags,
                                                   std::shared_ptr<MxDisplayReader> display = nullptr);

    void type(std::string typed, MxKeyEnd end);
    bool isWaiting() const { return waiting_->isWaiting(); }
    bool waitForInput(bool waiting = true, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return waiting_->waitFor(waiting, limit);
    }
    // Ends a waiting read or input without an answer (a cancel and reset).
    void reset();
    // The inputs received (B103 and B104), including one that waits.
    std::size_t inputs() const;

  private:
    struct Typed {
        std::string text;
        MxKeyEnd end;
    };

    MxKeypadReader(std::shared_ptr<MxTagStore> tags, std::shared_ptr<MxDisplayReader> display)
        : tags_(std::move(tags)), display_(std::move(display)) {}
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    MxReply request(const MxRequest& request);
    // The answer of `request` to what was typed (the tag store kept the value of a B104).
    MxReply answer(const MxRequest& request, Typed typed);

    std::weak_ptr<MxReaderEmulator> reader_;
    std::shared_ptr<MxTagStore> tags_;
    std::shared_ptr<MxDisplayReader> display_;
    mutable std::mutex mutex_;
    std::deque<Typed> typed_;
    std::size_t inputs_ = 0;
    std::shared_ptr<MxWaitingRequest> waiting_ = std::make_shared<MxWaitingRequest>();
};

}  // namespace sim
