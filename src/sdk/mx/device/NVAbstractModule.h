// The module base: where every module operation's command goes to the reader, and the one place
// that decides what liveness, time-outs, a user's cancel and error answers make of it.
//
// Synchronous invoke: a dead device gives none at once (nothing sent, the error slot untouched);
// otherwise the command goes through the device's executor (with the time-out when it is above
// 0) and
//   - a success answer is returned;
//   - a cancel of an ordinary command gives none and NVDeviceInvokeCanceledError (-9001);
//   - a cancel of an abortable command returns the cancel answer itself (no error);
//   - any other answer gives none and its error: NVProcessTimeoutError (-101, or 7 from the
//     reader), NVDeviceInvokeError (the reader's answer code), NVDeviceOutofLineError (-102),
//     NVDeviceRTError (-106, an answer that does not parse) or the pack error (-103) of a
//     command that cannot be sent.
// Asynchronous invoke: a dead device does nothing; otherwise the exchange runs on the global
// queue and the listener receives, on its own thread, the event the maker builds of the answer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/mx/device/NVModule.h"
#include "sdk/mx/event/NVDeviceEvent.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVDeviceResponse.h"

namespace mx {

class NVAbstractModule : public NVModule {
  public:
    // The module keeps its device for its whole life; none makes a module whose invokes all fail
    // the liveness check.
    explicit NVAbstractModule(std::shared_ptr<NVAbstractDevice> owner) : owner_(std::move(owner)) {}

    bool isStandardModule() const override { return false; }
    std::int32_t standardModuleType() const override { return -1; }
    std::optional<std::string> exModuleType() const override { return std::nullopt; }
    std::shared_ptr<NVAbstractDevice> owner() const override { return owner_; }
    // The type's name for a standard module, else the external module's name.
    std::string description() const override;

    // A time-out in seconds as the link takes it: the whole part, 0 (the link's own limit) for
    // none or a value that is not positive, capped at the largest the link takes.
    static int wholeSeconds(double timeout);
    // The host's wait for a reader time-out of `timeout` seconds: `margin` more, without
    // overflowing at the top.
    static int hostWait(std::int32_t timeout, int margin);

    ResponsePtr invoke(const CommandPtr& cmd) { return invoke(cmd, -1, nullptr); }
    ResponsePtr invoke(const CommandPtr& cmd, int timeout) { return invoke(cmd, timeout, nullptr); }
    // `error` (may be null) receives the error of a failed exchange.
    ResponsePtr invoke(const CommandPtr& cmd, int timeout, ErrorPtr* error);
    void invoke(const CommandPtr& cmd, const ListenerPtr& listener, std::shared_ptr<NVEventMaker> eventMaker);
    void invoke(const CommandPtr& cmd, int timeout, const ListenerPtr& listener,
                std::shared_ptr<NVEventMaker> eventMaker);

  private:
    std::shared_ptr<NVAbstractDevice> owner_;
};

// The abort controller of an abortable command a module started: aborting the command cancels
// that command's own request, so the reader hears of it (a cancel-and-reset) while it still runs
// it, and the waiting caller gets the cancel answer. Whatever the device runs besides, or after
// the command's answer, goes on. It holds the command weakly (the command holds it).
class NVDeviceAbortController : public NVAbortable {
  public:
    NVDeviceAbortController(std::weak_ptr<NVAbstractDevice> device, std::weak_ptr<NVDeviceCommand> command)
        : device_(std::move(device)), command_(std::move(command)) {}
    void abort() override;

  private:
    std::weak_ptr<NVAbstractDevice> device_;
    std::weak_ptr<NVDeviceCommand> command_;
};

}  // namespace mx
