// The card-reader module (module type 14): opens the reader's swiper and contact IC reader for
// one card, reports which took it, runs the one-shot card read (1102) and remembers the reader
// kinds of the last open or read (lastReaderTypes), which the EMV controller consults. Those
// kinds and the last asynchronous open (lastCmd) are written from the caller's thread and, by
// the event maker of an asynchronous open, from a background thread, so they are guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/NVSwipeResult.h"
#include "sdk/mx/device/NVWorkingKey.h"

namespace mx {

class NVMXCardReader : public NVAbstractModule, public std::enable_shared_from_this<NVMXCardReader> {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleCardReader; }

    // Always [4].
    std::vector<std::int32_t> supportCardReaderModule() const;
    // Sends the check (E101); the answer says nothing of use, so the result is always no.
    bool checkCardReader();
    // A raw command for the card (E105, card type 0); the answer is not reported.
    void communicateCardReaderWithHexCmd(std::string_view hexCmd);

    // Opens the readers for one card and waits up to the time-out plus 3 seconds: the reader
    // kind that took it ([4], [5], [6]), or [] when nothing answered (dead device, time-out, an
    // error, a cancel). Also leaves the kinds in lastReaderTypes (none for []).
    std::vector<std::int32_t> openCardReaderWithCardReaderModuleTypes(const std::vector<std::int32_t>& types,
                                                                      std::int32_t timeout);
    std::vector<std::int32_t> openCardReaderWithCardReaderModuleTypes(const std::vector<std::int32_t>& types,
                                                                      std::string_view screenShow,
                                                                      std::int32_t timeout);
    // The same without waiting: the listener receives an NVOpenCardReaderEvent. The command is
    // kept as lastCmd until cancelCardRead.
    void openCardReaderWithCardReaderModuleTypes(const std::vector<std::int32_t>& types, std::int32_t timeout,
                                                 const ListenerPtr& listener);
    void openCardReaderWithCardReaderModuleTypes(const std::vector<std::int32_t>& types, std::string_view screenShow,
                                                 std::int32_t timeout, const ListenerPtr& listener);
    // Stops the last asynchronous open: the reader is told (cancel and reset) and the listener
    // gets a cancelled event. Nothing happens when no asynchronous open was started.
    void cancelCardRead();
    // Closes the readers (D102); the answer is not reported.
    void closeCardReader();

    // The one-shot read (1102) of the listed reader kinds and tracks with the preset and working
    // key, the time, random and appended bytes, waiting up to the time-out plus 3 seconds. Never
    // none: result type 0 with the card data, 6 when the reader did not answer in time, 7 for
    // every other failure (and for the answer mask 0x11). lastReaderTypes holds the kinds of the
    // answer afterwards (none after a failure).
    std::shared_ptr<NVMX11SwipeResult> openCardReader(const std::vector<std::int32_t>& types,
                                                      const std::vector<std::int32_t>& readModels, std::uint8_t panType,
                                                      std::string_view encryptAlgorithm, const NVWorkingKey& wk,
                                                      Bytes time, Bytes random, Bytes appendData, std::int32_t timeout);

    // The reader kinds that answered the last open or read, or none (from the start of each one
    // until its answer, and after a failed one).
    std::optional<std::vector<std::int32_t>> lastReaderTypes() const;
    void setLastReaderTypes(std::optional<std::vector<std::int32_t>> types);

    // The command of the last asynchronous open, or none.
    CommandPtr lastCmd() const;
    void setLastCmd(CommandPtr command);

  private:
    std::vector<std::int32_t> openAndWait(const std::shared_ptr<NVCmdOpenCardReader>& command);
    void openAsync(const std::shared_ptr<NVCmdOpenCardReader>& command, const ListenerPtr& listener);

    mutable std::mutex mutex_;
    std::optional<std::vector<std::int32_t>> lastReaderTypes_;
    CommandPtr lastCmd_;
};

}  // namespace mx
