// What the Itavo audio-jack adapters share: the one audio reader session (`vcom`) they drive
// and listen to, the reader-present test with its alert, the device-type limit of the bundle,
// stopping and closing the session, and leaving the session's listener slot when detached.
// The session reports on the main thread, its audio input thread or its time-out worker;
// the adapters keep no state that those threads could tear (flags are atomic).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "readers/CardData.h"
#include "readers/Pos.h"
#include "sdk/itavo/SwiperStateChangedListener.h"
#include "sdk/itavo/vcom.h"

namespace readers {

class ItavoAudioPos : public Pos,
                      public itavo::SwiperStateChangedListener,
                      public platform::ui::AlertViewDelegate,
                      public std::enable_shared_from_this<ItavoAudioPos> {
  public:
    static constexpr int kNoReaderAlertTag = 2000;
    static constexpr const char* kNoReaderTitle = "未检测到刷卡器";
    static constexpr const char* kNoReaderMessage = "请将手机刷卡器插入耳机孔，或点击“现在购买”";

    itavo::vcom* mVcom() const override { return vcom_.load(); }
    void connect() override {}
    void startWithData(const PosStartData& data) override { (void)readcard(1, data); }
    // Starts one card read; false (nothing sent) when no usable reader is plugged in.
    virtual bool readcard(int mode, const PosStartData& data) = 0;
    // The session sees a reader route: the device-type limit decides. Otherwise the no-reader
    // alert (on the main thread) and false.
    bool hasHeadset() override;
    // The same answer without the alert.
    bool readerInJack() override;
    // True unless the bundle holds "DeviceTypeLimit.plist" that reads as a dictionary.
    static bool checkDeviceType();
    void stop() override;
    void close() override;
    void detach() override;

    // Plug, waiting, detection and interruption reports only log.
    void onDevicePlugged() override;
    void onDeviceUnPlugged() override;
    void onWaitingForDevice() override;
    void onNoDeviceDetected() override;
    void onWaitingForCardSwipe() override;
    void onCardSwipeDetected() override;
    void onDecodingStart() override;
    void onInterrupted() override;

  protected:
    explicit ItavoAudioPos(std::shared_ptr<PosResponse> delegate) : Pos(std::move(delegate)) {}

    // Takes the session and becomes its listener: `setEventListener:` self, `open`,
    // `setDebug:` 1. The subclass then sets its modes.
    itavo::vcom& takeSession();
    // The log lines of `stop` and `close` (none for the mini adapter).
    virtual bool logsStopAndClose() const { return true; }

    // Tells the delegate the kind (nothing once detached).
    void sendDeviceType(int kind);
    // Hands a record (or none) to the delegate, logging it first.
    void report(std::shared_ptr<CardInfoModel> model);
    // The card data of the printer-style answer (tag "FD" or "FE"): logged without card data,
    // assembled and reported; an answer without track data reports no record.
    void reportPrinterCard(const PrinterCardValues& values, std::string_view tag, std::string plainNumber);
    // StopRec, the command, StartRec and the prompt line, as every read sends.
    template <typename Command>
    bool sendRead(Command command) {
        if (auto* v = mVcom()) v->StopRec();
        if (!hasHeadset()) return false;
        auto* v = mVcom();
        if (!v) return false;
        command(*v);
        v->StartRec();
        logLine("---------请刷卡---------");
        return true;
    }
    static void logLine(std::string_view line);

  private:
    bool isSessionListener(itavo::vcom& session) const;

    std::atomic<itavo::vcom*> vcom_{nullptr};
};

}  // namespace readers
