// The payment-company reader mode, registered as the external module "RUVOR_ME_EXTERNAL": values
// are kept inside the reader under numeric tags the caller chooses (an amount or number typed on
// the keypad, B104; the account and tracks of a swiped card, D106) and a later MAC (1A08) names
// those tags, the reader taking the values from its own storage.
//
// A tag travels as its one to three big-endian bytes (0x9F → 9F, 0xDF01 → DF 01); a tag of 0 or
// less goes as an empty field, and one above 0xFFFFFF as well, with "tag of number:%d,is to big."
// pushed. The MAC's tag list becomes BER-TLV: for each tag (in order) with exactly two numbers,
// the tag and a four-byte value, the low two bytes of each number big-endian.
//
// The inputs end in a keyboard event: success with the typed value, cancelled by the
// card-holder's cancel key or cancelLastInput (which reaches the reader), or failed with the
// error of a time-out, a lost link or a reader refusal. An input that has ended is forgotten, so
// a later cancel stops nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/mx/device/KeyboardCommands.h"
#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/NVSwipeResult.h"
#include "sdk/mx/device/NVWorkingKey.h"
#include "sdk/mx/device/PinInputCommands.h"
#include "sdk/mx/device/RunningInput.h"
#include "sdk/mx/event/DeviceEvents.h"

namespace mx {

// The events of a saved input: B104 answers read as an amount (typed digits / 100) or a number.
class RuvorKeyBoardInputDecimalEventMaker : public NVEventMaker {
  public:
    EventPtr makeEvent(const ResponsePtr& response) override;
};

class RuvorKeyBoardInputNumberEventMaker : public NVEventMaker {
  public:
    EventPtr makeEvent(const ResponsePtr& response) override;
};

class RuvorMX31ExternalImpl : public NVAbstractModule {
  public:
    // The host waits this much longer than an input's own time-out; a track read waits 15 s.
    static constexpr int kHostMargin = 3;
    static constexpr int kTrackReadSeconds = 15;

    using NVAbstractModule::NVAbstractModule;
    // Found only through the registry name.
    static std::optional<std::string> MODULE_NAME() { return std::nullopt; }

    // An amount typed on the keypad, kept under `saveTag`; returns at once, the listener
    // receives one amount event.
    void readAmtWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                             std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                             const ListenerPtr& listener, std::int32_t saveTag);
    // The same for a number.
    void readNumberWithDispType(std::int32_t dispType, const std::string& title, const std::string& content,
                                std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout,
                                const ListenerPtr& listener, std::int32_t saveTag);
    // A swiped card's account and encrypted tracks, kept under the four tags; waits at most 15 s.
    // None when no answer came ("response is null!" pushed); a result with only the reader's
    // status when it is not 0. With the RUVOR preset the tracks come as one block (trackDatas).
    std::shared_ptr<NVSwipeResult> readTrackWithReadModel(
        const std::vector<std::int32_t>& readModels, const std::optional<Bytes>& acctMask,
        std::int32_t securitPaddingType, const NVWorkingKey& wk, const std::string& encryptAlgorithm,
        const std::optional<Bytes>& seed, const std::optional<std::string>& flowId, std::int32_t acctTag,
        std::int32_t firstTrackTag, std::int32_t secondTrackTag, std::int32_t thirdTrackTag);
    // The reader's MAC over `input` and the values the tag list names; none on any failure.
    std::optional<Bytes> calcMac(const NVWorkingKey& wk, const Bytes& input, std::int32_t macAlgorithm,
                                 const std::map<std::int32_t, std::vector<std::int32_t>>& tagLists);
    // Stops the input that runs (the reader hears a cancel and reset); nothing when none runs.
    void cancelLastInput();

    // A tag's bytes (none for a tag the field cannot carry).
    static std::optional<Bytes> transferBytesWithTagInt(std::int32_t tag);
    // The tag list as TLV entries, each tag as transferBytesWithTagInt gives it (its 00 and FF
    // bytes kept), a length of 4 and the two numbers; lists of another size are left out.
    static Bytes transferBytesWithTlvDictionary(const std::map<std::int32_t, std::vector<std::int32_t>>& tagLists);

    // The input that runs, or none.
    std::shared_ptr<NVCmdInputDataAndSaveInDevice> lastInputCmd() const;
    void forgetInput(const std::shared_ptr<NVCmdInputDataAndSaveInDevice>& command);

  private:
    void input(std::int32_t mode, std::int32_t dispType, const std::string& title, const std::string& content,
               std::int32_t minLength, std::int32_t maxLength, std::int32_t timeout, const ListenerPtr& listener,
               std::int32_t saveTag, std::shared_ptr<NVEventMaker> maker);

    // Shared with the inputs' event makers, which forget an input once it has ended.
    std::shared_ptr<RunningInput<NVCmdInputDataAndSaveInDevice>> running_ =
        std::make_shared<RunningInput<NVCmdInputDataAndSaveInDevice>>();
};

}  // namespace mx
