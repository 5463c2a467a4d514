// Event makers: turn the response of an asynchronous module command into the typed event its
// listener receives. A response of the command's own answer class gives the success (or, for
// a cancel key, the user-cancelled) event; an error response gives a failed event carrying its
// error; anything else (a cancel response, a processing notice, no response) a user-cancelled one.
#pragma once

#include <memory>

#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/event/DeviceEvents.h"

namespace mx {

// PIN entry: a success event with the PIN length, block and key serial number unless the
// entry ended with the cancel key.
class NVPinInputEventMaker : public NVEventMaker {
  public:
    EventPtr makeEvent(const ResponsePtr& response) override;
};

class NVKeyBoardInputStringEventMaker : public NVEventMaker {
  public:
    EventPtr makeEvent(const ResponsePtr& response) override;
};

class NVKeyBoardInputAmountDecimalEventMaker : public NVEventMaker {
  public:
    EventPtr makeEvent(const ResponsePtr& response) override;
};

class NVKeyBoardInputNumberEventMaker : public NVEventMaker {
  public:
    EventPtr makeEvent(const ResponsePtr& response) override;
};

// Opening the card reader: records the kinds that answered on the module, then reports them.
class NVOpenCardReaderEventMaker : public NVEventMaker {
  public:
    explicit NVOpenCardReaderEventMaker(std::shared_ptr<NVMXCardReader> cardReader)
        : cardReader_(std::move(cardReader)) {}
    EventPtr makeEvent(const ResponsePtr& response) override;
    const std::shared_ptr<NVMXCardReader>& cardReader() const { return cardReader_; }

  private:
    std::shared_ptr<NVMXCardReader> cardReader_;
};

}  // namespace mx
