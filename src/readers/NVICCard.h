// The adapter of the Nolvar MX-series reader on the audio jack (kind 16). It connects through
// the MX-series driver, and one read opens the reader's swiper and contact IC reader together
// with the one-shot card read (1102):
//   - a swiped card becomes an "FF00" record at once;
//   - a chip card starts the reader's EMV transaction for the order's amount (0 for a balance
//     enquiry); at its online request the reader's encrypted block becomes an "FC00" record.
//     The transaction is not taken further: the reader waits there until the adapter is
//     stopped or gives up by itself.
// A read that ends without card data (the reader's time-out, a cancel, a reader error, a
// contactless card, a chip transaction that ends before its online request) reports kind -1 to
// the delegate, once, unless a newer read has started meanwhile: the waiting screen learns that
// no card is coming.
//
// Threads: the connect (initializeAudioDriver) blocks its caller while the link opens (the
// reader manager runs it on the global queue). startWithData returns at once; the read blocks
// a global-queue worker for up to the reader's time-out and reports a swipe there, a chip
// card's record comes on the EMV controller's queue. stop, close and detach may come from any
// thread while a read waits.
//
// Detached (dropped or replaced by the reader manager), the adapter reports nothing more,
// leaves the plug forwarder's delegate slot and closes its link.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/text/Bytes.h"
#include "readers/GikoAudioHelper.h"
#include "readers/NolvarCardData.h"
#include "readers/Pos.h"
#include "readers/VA11Controller.h"
#include "sdk/mx/device/NVAbstractDeviceDriver.h"
#include "sdk/mx/emv/NVEmvControllerListener.h"
#include "sdk/mx/event/NVDeviceEvent.h"

namespace mx {
class NVSimpleEmvTransController;
class NVMX11SwipeResult;
}  // namespace mx

namespace readers {

class NVICCard final : public Pos,
                       public mx::NVDeviceEventListener,
                       public GikoAudioPortListener,
                       public mx::NVEmvControllerListener,
                       public std::enable_shared_from_this<NVICCard> {
  public:
    static constexpr int kKind = 16;
    static constexpr std::int32_t kReadTimeoutSeconds = 60;

    // Created through here only: the plug forwarder and the SDK's listeners need the shared
    // adapter. `driver`: the MX-series driver to connect with (a new one with its default
    // connectors when none).
    static std::shared_ptr<NVICCard> create(std::shared_ptr<PosResponse> delegate,
                                            std::shared_ptr<mx::NVDeviceDriver> driver = nullptr);
    ~NVICCard() override;

    // Connects over the audio jack and reports the kind (16, or −1 when no reader answered).
    bool initializeAudioDriver();
    // Whether a reader is in the jack.
    bool hasHeadset() override;
    // One card read from "transLogNo", "orderId" and the order's amount in fen.
    void startWithData(const PosStartData& data) override;
    // Cancels what the reader is doing.
    void stop() override;
    // Closes the link.
    void close() override;
    void connect() override {}
    void detach() override;
    int getDeviceType() const { return -1; }

    std::shared_ptr<mx::NVDeviceDriver> driver() const { return driver_; }
    std::shared_ptr<mx::NVDevice> device() const;
    const std::shared_ptr<GikoAudioHelper>& gikoAudioHelper() const { return gikoAudioHelper_; }
    const std::shared_ptr<VA11Controller>& va11Controller() const { return va11Controller_; }

    // The read's request values.
    static platform::Bytes timeBytes();  // now, "yyMMddHHmmss" packed as hex into 6 bytes

    // The record of a one-shot read's result: a swipe's "FF00" record; none for no data, a chip
    // card (see startWithData) or a contactless card.
    static std::optional<CardInfoModel> swipeRecord(const mx::NVMX11SwipeResult& result);
    // The "FC00" record of an online request; none when the block is missing or shorter than
    // its own layout.
    static std::optional<CardInfoModel> onlineRecord(const mx::NVEmvTransInfo& context);

    // NVDeviceEventListener: the link's closed and launch events change nothing.
    void onEvent(const mx::EventPtr&) override {}

    // GikoAudioPortListener: no effect beyond two log lines.
    void onAudioDevicePlugged() override {}
    void onAudioDeviceUnPlugged() override {}
    void onGikoWaitingForDevice() override {}
    void onGikoNoDeviceDetected() override {}
    void onGikoWaitingForCardSwipe() override;
    void onGikoCardSwipeDetected() override;
    void onGikoDecodingStart() override {}
    void onGikoError(int, const std::string&) override {}
    void onGikoInterrupted() override {}
    void onGikoTimeout() override {}
    void onGikoDecodeCompleted(const std::string&, const std::string&, const std::string&, int, int, int,
                               const std::string&, const std::string&, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&, bool,
                               const std::string&) override {}
    void onGikoDecodeDrror(int) override {}
    void onGikoMicInOut(int) override {}

    // NVEmvControllerListener: the online request reports the chip card's record; the rest
    // is not this adapter's.
    void onRequestSelectApplication(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestTransferConfirm(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestPinEntry(const Controller&, const std::any&, const mx::ErrorPtr&) override {}
    void onRequestOnline(const Controller& controller, const TransInfo& context, const mx::ErrorPtr& error) override;
    void onEmvFinished(bool, const TransInfo&, const mx::ErrorPtr&) override {}
    void onFallback(const TransInfo&, const mx::ErrorPtr&) override {}
    void onError(const Controller&, const mx::ErrorPtr&) override {}

  private:
    class Forwarder;

    NVICCard(std::shared_ptr<PosResponse> delegate, std::shared_ptr<mx::NVDeviceDriver> driver);
    void read(const PosStartData& data);
    void report(CardInfoModel model);
    // Read `read` has ended without card data: kind -1 to the delegate while it is the latest
    // read and still open.
    void endWithoutCard(std::uint64_t read);

    std::shared_ptr<mx::NVDeviceDriver> driver_;
    std::shared_ptr<GikoAudioHelper> gikoAudioHelper_;
    std::shared_ptr<VA11Controller> va11Controller_;
    // What the SDK holds in place of the adapter: it passes events on while the adapter lives.
    std::shared_ptr<Forwarder> forwarder_;

    mutable std::mutex mutex_;  // device_, controller_, reads_, readOpen_
    std::shared_ptr<mx::NVDevice> device_;
    std::shared_ptr<mx::NVSimpleEmvTransController> controller_;
    std::uint64_t reads_ = 0;  // reads started
    bool readOpen_ = false;    // the latest read has neither reported a card nor ended
};

// The pieces of an online request's block as the adapter and VA11Controller log them: card
// number masked, field 55 and the card cipher only by size.
void logNolvarIcBlock(const NolvarIcBlock& block, const std::string& cardSequenceNumber);

}  // namespace readers
