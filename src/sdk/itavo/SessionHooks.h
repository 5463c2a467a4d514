// What the command builders and the answer parser need from the reader session that owns
// them: playing a payload, stopping the recorder, the session's modes and its listener.
#pragma once

#include <memory>
#include <string>

namespace itavo {

class SwiperStateChangedListener;

class SessionHooks {
  public:
    virtual ~SessionHooks() = default;

    // Plays one payload (lower-case hex text). 0 when started, −1 when it was not sent.
    virtual int playCmd(const std::string& payloadHex) = 0;
    // Stops the recorder that captures the reader's answers.
    virtual void StopRec() = 0;
    // 0: F2F or 4 kbaud sending; otherwise Bell-202.
    virtual int getSendMode() const = 0;
    // 0 to 3 (see the session); 1 and 2 differ in how results are reported.
    virtual int getCommunicationMode() const = 0;
    // The listener, or none.
    virtual std::shared_ptr<SwiperStateChangedListener> eventListener() const = 0;
};

}  // namespace itavo
