// The BLE reader session's answer parser: the audio session's parser (same record, prologue
// and dispatch) with the rows where the BLE reader answers differently. Every answer first
// ends the running command's time-out. It never stops a recorder, reads the BLE session's own
// stored values, and answers to 09 1B, 09 22 and 09 23 go to the listener directly on the
// parser's thread.
#pragma once

#include <memory>

#include "sdk/itavo/AnswerParser.h"
#include "sdk/itavo/CommunicationCallBack.h"

namespace itavo {

// What the BLE parser needs of its session beyond the common hooks.
class BleSessionHooks : public SessionHooks {
  public:
    // −1 until set; 6 is this application's reader.
    virtual int getDeviceKind() const = 0;
    virtual bool logging() const = 0;
    virtual std::shared_ptr<CommunicationCallBack> communication() const = 0;
    // An answer arrived: the command's time-out ends; the session keeps the frame.
    virtual void answerArrived(ByteView frame) = 0;
};

class BleAnswerParser final : public AnswerParser {
  public:
    // The device kind of this application's reader.
    static constexpr int kOwnReader = 6;

    BleAnswerParser(BleSessionHooks& hooks, SessionState& state, VcomCommands& commands)
        : AnswerParser(hooks, state, commands), ble_(hooks) {
        parsesInQueueTasks_ = true;
    }

    ParseCode ParseResult(const std::uint8_t* buf, int bufLen, SwiperResult* res) override;

  protected:
    ParseCode parseClass02(Command command, Answer& a) override;
    ParseCode parseClass03(Command command, Answer& a) override;
    ParseCode parseClass09(Command command, Answer& a) override;

  private:
    ParseCode parseEmvRead(Answer& a);

    BleSessionHooks& ble_;
};

}  // namespace itavo
