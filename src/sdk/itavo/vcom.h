// The audio-jack reader session: one per process. It sets up the audio session, follows
// the headset route, picks the modem pair of the communication mode, plays each command
// with its time-out, and reports every answer the recorder decoded to its one listener.
//
//   mode  commands                answers
//   0     Bell-202 with MAC       F2F          (the printer reader)
//   1, 2  4 kbaud                 4 kbaud      (2 reports time-outs and failures differently)
//   3     Bell-202 with MAC       Bell-202
//
// Threads that reach the listener: the main thread (route changes, `open`, the parser's
// re-posts, time-outs in mode 2 and of a KSN request), the caller's thread (no headset),
// the recorder's input thread (answers) and the time-out worker (time-outs otherwise).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioSession.h"
#include "sdk/itavo/AQPlayer.h"
#include "sdk/itavo/AQRecorder.h"
#include "sdk/itavo/AnswerParser.h"
#include "sdk/itavo/Bytes.h"
#include "sdk/itavo/SessionHooks.h"
#include "sdk/itavo/SessionState.h"
#include "sdk/itavo/VcomCommands.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

namespace itavo {

class SwiperStateChangedListener;

// Which demodulator delivered an answer (the delivery table has a column for each).
enum class ReceivePath { fourK, f2f, bell202 };

// The builder state, constructed before the command builders that keep a reference to it.
struct VcomState {
    SessionState sessionState_;
};

class vcom final : private VcomState, public SessionHooks, public VcomCommands {
  public:
    static constexpr const char* kSdkVersion = "voclib sdk ver 5.10 2015-02-09";

    // The session; the first call creates it and sets up the audio session.
    static vcom& getInstance();

    // Lifecycle and audio.
    void init();
    void open();
    void close();
    bool hasHeadset() const;
    void setEventListener(std::shared_ptr<SwiperStateChangedListener> listener);
    std::shared_ptr<SwiperStateChangedListener> eventListener() const override;
    void setDebug(int on) { itavoLog_ = on; }
    void setCustomer(int customer) { state().customer = customer; }
    void setMac(bool on) { mac_ = on; }
    std::string GetSDKVerson() const { return kSdkVersion; }

    void setCommmunicatinMode(int mode);
    int getCommunicationMode() const override { return cMode_; }
    void setMode(int sendMode, int recvMode);
    int getSendMode() const override { return player_.sendMode; }
    int getRecvMode() const { return recorder_.recvMode; }
    void setF2F4k(bool on);
    bool f2f4k() const { return itavo_f2f4k_; }

    void StartRec();
    void StopRec() override;
    void stopRecord() { StopRec(); }
    void stopPlayQueue() { player_.StopQueue(); }
    void pausePlayQueue() { player_.PauseQueue(); }
    void setVloumn(int percent);
    int getVloumn() const;
    void MicIn();
    void MicOut();

    // Command playback: 0 when started, −1 without a headset.
    int playCmd(const std::string& payloadHex) override;
    // Plays a copy of `samples` (the session owns the copy).
    void playVocBuf(const std::int16_t* samples, int count);

    // The recorder hands over each checked answer frame here (its input thread).
    void answerArrived(const Bytes& frame, ReceivePath path);

    // The last decoded answer frame.
    Bytes retdata() const;
    int retdatalen() const;
    // The pending time-out timer, if any.
    std::shared_ptr<platform::Timer> itTimer() const;
    // Time-out workers still running: each ends when its time-out has been reported, or
    // when an answer or a newer command cancels it.
    int timeoutWorkers() const { return timeoutWorkers_.load(); }
    // Cancels the pending time-out. Safe from any thread, any number of times: cancelling
    // a timer that fired or was cancelled already does nothing.
    void cancelTimer();

    AQPlayer& player() { return player_; }
    AQRecorder& recorder() { return recorder_; }
    std::uint64_t routeChanges() const { return routeChanges_; }

    // Back to the state after getInstance (tests): no listener, modes 0, recorder and
    // player stopped, no pending time-out, fresh builder state.
    void resetForTests();

  private:
    vcom();
    void setUpAudioSession();
    void routeChanged(platform::audio::RouteChangeReason reason);
    void startTimeout(int seconds);
    void updateStatus1(std::uint64_t generation);
    void deliver(ParseCode code, SwiperResult& res, ReceivePath path, const Bytes& frame);
    // With logging on, a MAC answer's MAC goes to "mac.plist" in the documents folder.
    void saveMacForDebugging(const std::string& macHex);
    void play(std::shared_ptr<const Samples> samples);

    AnswerParser parser_;
    AQPlayer player_;
    AQRecorder recorder_;

    std::atomic<int> itavoLog_{0};
    std::atomic<int> cMode_{0};
    std::atomic<bool> itavo_f2f4k_{false};
    std::atomic<bool> itavo_micin_{false};
    std::atomic<bool> mac_{true};
    std::atomic<std::uint64_t> routeChanges_{0};
    std::atomic<int> timeoutWorkers_{0};
    platform::audio::AudioSession::ListenerToken routeToken_ = 0;

    mutable std::mutex mutex_;  // listener, pending timer, last answer, current waveform
    std::weak_ptr<SwiperStateChangedListener> listener_;
    std::shared_ptr<platform::Timer> itTimer_;
    std::uint64_t timerGeneration_ = 0;           // counts time-outs armed and ended
    std::weak_ptr<platform::RunLoop> timerLoop_;  // the loop of the worker waiting for itTimer_
    Bytes retdata_;
    std::shared_ptr<const Samples> mbuf_;
    std::mutex encode_;  // the process-wide modulators render one command at a time
};

}  // namespace itavo
